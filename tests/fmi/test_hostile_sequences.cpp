// Call sequences and arguments that a hostile or careless host produces and
// that once hung or broke a unit: any int where the interface names an
// enumeration, Model Exchange calls on a co-simulation instance, a time
// moved far ahead while running by a set-up, an initialisation refused
// while running, a start time beyond the clocks' resolution, and numbers
// that no int32 holds where a model reads one. Each
// returns promptly with a status, and the instance runs on where it may.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "description_reader.hpp"
#include "fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A C host may pass any int for fmi2Type and fmi2StatusKind: the values
// outside the enumerations are refused, not undefined.
TEST(HostileSequences, IntsOutsideTheEnumerationsAreRefused) {
  Unit unit(testhost::unitPath("Corvel"));
  const std::string guid = testhost::unitGuid(unit);
  Host host;
  for (const int type : {2, -1, 1000}) {
    EXPECT_EQ(unit.fmi2Instantiate("x", static_cast<fmi2Type>(type), guid.c_str(), nullptr,
                                   &host.callbacks, fmi2False, fmi2False),
              nullptr)
        << type;
  }
  Instance i(unit, host, fmi2CoSimulation, guid);
  ASSERT_NE(i.c, nullptr);
  for (const int kind : {-1, 4, 1000}) {
    const auto k = static_cast<fmi2StatusKind>(kind);
    fmi2Status status = fmi2OK;
    double real = 0;
    int integer = 0;
    fmi2String text = nullptr;
    EXPECT_EQ(unit.fmi2GetStatus(i.c, k, &status), fmi2Discard) << kind;
    EXPECT_EQ(unit.fmi2GetRealStatus(i.c, k, &real), fmi2Discard) << kind;
    EXPECT_EQ(unit.fmi2GetIntegerStatus(i.c, k, &integer), fmi2Discard) << kind;
    EXPECT_EQ(unit.fmi2GetBooleanStatus(i.c, k, &integer), fmi2Discard) << kind;
    EXPECT_EQ(unit.fmi2GetStringStatus(i.c, k, &text), fmi2Discard) << kind;
  }
  EXPECT_TRUE(host.saw("fmiStatusKind 1000 unknown", fmi2Discard)) << host.all();
}

// The Model Exchange calls that move the time, the states or the event
// mode are refused on a co-simulation instance, whose time and states are
// its integrator's: each says why with fmi2Error and changes nothing, so
// that the run goes on bit for bit as one that never got them. (A time set
// back on a running instance once made the host's next step refused.)
TEST(HostileSequences, ModelExchangeCallsAreRefusedOnACoSimulationInstance) {
  double states[64] = {};
  fmi2EventInfo eventInfo{};
  fmi2Boolean enterEvent = fmi2False, endRun = fmi2False;
  struct Call {
    const char* name;
    fmi2Status (*run)(const Unit&, fmi2Component, double*, fmi2EventInfo*, fmi2Boolean*,
                      fmi2Boolean*);
  };
  const Call calls[] = {
      {"fmi2SetTime", [](const Unit& u, fmi2Component c, double*, fmi2EventInfo*, fmi2Boolean*,
                         fmi2Boolean*) { return u.fmi2SetTime(c, 0.05); }},
      {"fmi2SetContinuousStates",
       [](const Unit& u, fmi2Component c, double* x, fmi2EventInfo*, fmi2Boolean*, fmi2Boolean*) {
         return u.fmi2SetContinuousStates(c, x, 1);
       }},
      {"fmi2EnterEventMode", [](const Unit& u, fmi2Component c, double*, fmi2EventInfo*,
                                fmi2Boolean*, fmi2Boolean*) { return u.fmi2EnterEventMode(c); }},
      {"fmi2NewDiscreteStates",
       [](const Unit& u, fmi2Component c, double*, fmi2EventInfo* info, fmi2Boolean*,
          fmi2Boolean*) { return u.fmi2NewDiscreteStates(c, info); }},
      {"fmi2EnterContinuousTimeMode",
       [](const Unit& u, fmi2Component c, double*, fmi2EventInfo*, fmi2Boolean*, fmi2Boolean*) {
         return u.fmi2EnterContinuousTimeMode(c);
       }},
      {"fmi2CompletedIntegratorStep",
       [](const Unit& u, fmi2Component c, double*, fmi2EventInfo*, fmi2Boolean* enter,
          fmi2Boolean* terminate) {
         return u.fmi2CompletedIntegratorStep(c, fmi2True, enter, terminate);
       }},
  };
  for (const char* name :
       {"Corvel", "Dantry", "Elmsway", "Fennick", "Garrow", "Hollin", "Istrel"}) {
    SCOPED_TRACE(name);
    Unit unit(testhost::unitPath(name));
    const std::string guid = testhost::unitGuid(unit);
    auto run = [&](bool detour) {
      Host host;
      Instance i(unit, host, fmi2CoSimulation, guid);
      std::vector<double> outputs;
      EXPECT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
      EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
      EXPECT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
      for (int n = 0; n < 20; ++n) {
        if (detour && (n == 0 || n == 7)) {
          for (const Call& call : calls) {
            host.messages.clear();
            EXPECT_EQ(call.run(unit, i.c, states, &eventInfo, &enterEvent, &endRun), fmi2Error)
                << call.name;
            EXPECT_TRUE(
                host.saw(std::string(call.name) + ": only available for fmuType fmi2ModelExchange",
                         fmi2Error))
                << host.all();
          }
        }
        EXPECT_EQ(unit.fmi2DoStep(i.c, n * 0.25, 0.25, fmi2True), fmi2OK) << host.all();
        outputs.push_back(i.real(testhost::outputRef(0)));
        outputs.push_back(i.real(testhost::timeRef));
      }
      return outputs;
    };
    const std::vector<double> plain = run(false);
    EXPECT_EQ(run(true), plain);
  }
}

// A host that sets the experiment up again while running moves the time far
// ahead: the next step handles the clocks' overdue ticks where the time now
// is, instead of going back to them and stepping through a million events.
TEST(HostileSequences, TimeMovedAheadWhileRunningStepsFromThere) {
  for (const char* name : {"Elmsway", "Corvel"}) {
    SCOPED_TRACE(name);
    Unit unit(testhost::unitPath(name));
    const std::string guid = testhost::unitGuid(unit);
    Host host;
    Instance i(unit, host, fmi2CoSimulation, guid);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 1, fmi2True), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 1e6, 0, 0), fmi2OK);
    const auto start = std::chrono::steady_clock::now();
    const fmi2Status status = unit.fmi2DoStep(i.c, 1e6, 1, fmi2True);
    EXPECT_LT(secondsSince(start), 10);
    EXPECT_LE(status, fmi2Discard) << host.all();
    double reached = 0;
    if (status == fmi2OK) {
      EXPECT_EQ(unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
      EXPECT_EQ(reached, 1e6 + 1);
    }
  }
}

// Where the host moves a running co-simulation, and whether the unit's
// events can be served there: far from zero the square waves of Corvel and
// Dantry switch within the resolution of the time (a 1 Hz wave at 1e15 s),
// as do their clocks and Elmsway's period mean at 1e300 s, and the event
// step there is refused with the model error that names the variable.
// Elmsway goes to -1e15 s and to -1e300 s, where its mean has not started,
// and back.
struct FarTime {
  const char* unit;
  double away;
  bool served;
};

// Either the event step at the far time is refused, promptly and naming the
// variable, or the instance comes back from there to `back` as asked.
void expectServedOrRefused(const FarTime& k, Unit& unit, Instance& i, Host& host, fmi2Status there,
                           double back, fmi2Status backStatus) {
  if (!k.served) {
    EXPECT_EQ(there, fmi2Error) << host.all();
    EXPECT_TRUE(host.saw(" puts events ", fmi2Error)) << host.all();
    EXPECT_TRUE(host.saw("cannot be served one at a time", fmi2Error)) << host.all();
    return;
  }
  EXPECT_LE(there, fmi2Discard) << host.all();
  EXPECT_EQ(backStatus, fmi2OK) << host.all();
  double reached = 0;
  EXPECT_EQ(unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
  EXPECT_EQ(reached, back);
}

// A running co-simulation set up again, back and forth (far away, then to
// 0): its integrator starts over where the time now is, instead of
// integrating across the whole span it left behind.
TEST(HostileSequences, RunningInstanceSetUpAgainStepsFromItsNewTime) {
  const FarTime cases[] = {
      {"Corvel", -1e4, true},   {"Corvel", -1e15, false},  {"Corvel", 1e300, false},
      {"Dantry", -1e4, true},   {"Dantry", -1e15, false},  {"Dantry", 1e300, false},
      {"Elmsway", -1e15, true}, {"Elmsway", 1e300, false},
  };
  for (const FarTime& k : cases) {
    SCOPED_TRACE(std::string(k.unit) + " at " + std::to_string(k.away));
    Unit& unit = testhost::unitNamed(k.unit);
    Host host;
    Instance i(unit, host, fmi2CoSimulation, testhost::guidOf(k.unit));
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 2.5, fmi2True), fmi2OK) << host.all();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, k.away, 0, 0), fmi2OK);
    const fmi2Status there = unit.fmi2DoStep(i.c, k.away, 0, fmi2True);
    fmi2Status back = fmi2Error;
    if (there <= fmi2Discard) {
      ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
      back = unit.fmi2DoStep(i.c, 0, 2.5, fmi2True);
    }
    EXPECT_LT(secondsSince(start), 10);
    expectServedOrRefused(k, unit, i, host, there, 2.5, back);
  }
}

// fmi2EnterInitializationMode on an instance that is not in its
// instantiated mode is refused and changes nothing: a running instance keeps
// its time and steps on from it, and one that its model terminated stays
// terminated.
TEST(HostileSequences, RefusedInitialisationChangesNothing) {
  {
    Unit unit(testhost::unitPath("Corvel"));
    const std::string guid = testhost::unitGuid(unit);
    Host host;
    Instance i(unit, host, fmi2CoSimulation, guid);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 1, fmi2True), fmi2OK) << host.all();
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
    EXPECT_TRUE(host.saw("model cannot be initialized in current state(6)", fmi2Error))
        << host.all();
    double reached = 0;
    EXPECT_EQ(unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(unit.fmi2DoStep(i.c, 1, 0.5, fmi2True), fmi2OK) << host.all();
  }
  namespace fx = velkor::fixture;
  Unit unit(testhost::unitPath("Fixture"));
  const std::string guid = testhost::unitGuid(unit);
  Host host;
  Instance i(unit, host, fmi2CoSimulation, guid);
  ASSERT_EQ(i.setReal(testhost::parameterRef(fx::ScenarioNumber), fx::Terminate), fmi2OK);
  ASSERT_EQ(i.setReal(testhost::parameterRef(fx::P1), 0.5), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 0.25, fmi2True), fmi2OK) << host.all();
  // Set up again at 1, past the model's end: the event update there ends it.
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 1, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2DoStep(i.c, 1, 0, fmi2True), fmi2Discard) << host.all();
  ASSERT_TRUE(host.saw("simulation terminated by model")) << host.all();
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  host.messages.clear();
  EXPECT_EQ(unit.fmi2DoStep(i.c, 1, 0.5, fmi2True), fmi2Error);
  EXPECT_TRUE(host.saw("fmi2DoStep: model is terminated", fmi2Error)) << host.all();
}

// At a start time of 1e15 a clock of 0.1 s cannot count its ticks any more,
// and at 1e300 none can: initialisation, steps and the terminal section
// return, in both interfaces. Each status is one FMI 2.0 allows there:
// fmi2OK or fmi2Warning when the call did its work, fmi2Error (fmi2Discard
// for a step) with its reason in the log when it did not, never fmi2Pending
// (no step runs asynchronously) nor fmi2Fatal; after a refusal the host, as
// the standard has it, calls nothing more but fmi2FreeInstance. The same
// holds when the start is set after initialisation began.
TEST(HostileSequences, StartBeyondEveryClocksResolutionReturns) {
  for (const char* name :
       {"Corvel", "Dantry", "Elmsway", "Fennick", "Garrow", "Hollin", "Istrel"}) {
    SCOPED_TRACE(name);
    Unit unit(testhost::unitPath(name));
    const std::string guid = testhost::unitGuid(unit);
    for (const double startTime : {1e15, 1e300}) {
      for (const bool late : {false, true}) {
        for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
          SCOPED_TRACE(std::to_string(startTime) + (late ? " late " : " ") +
                       (type == fmi2CoSimulation ? "CoSimulation" : "ModelExchange"));
          Host host;
          Instance i(unit, host, type, guid);
          const auto start = std::chrono::steady_clock::now();
          // Each call's status, as the host checks it: false when the host
          // must stop.
          const auto accepted = [&](const char* call, fmi2Status s, bool step) {
            const bool refused = s == fmi2Error || (step && s == fmi2Discard);
            EXPECT_TRUE(s == fmi2OK || s == fmi2Warning || refused) << call << ": " << s;
            if (refused) {
              EXPECT_GT(host.countAtLeast(s), 0u) << call << "\n" << host.all();
            }
            return s == fmi2OK || s == fmi2Warning;
          };
          const auto enter = [&] {
            return accepted("fmi2EnterInitializationMode", unit.fmi2EnterInitializationMode(i.c),
                            false);
          };
          const bool initialised =
              (!late || enter()) &&
              accepted("fmi2SetupExperiment", unit.fmi2SetupExperiment(i.c, 0, 0, startTime, 0, 0),
                       false) &&
              (late || enter()) &&
              accepted("fmi2ExitInitializationMode", unit.fmi2ExitInitializationMode(i.c), false);
          bool running = initialised;
          for (int n = 0; n < 3 && running && type == fmi2CoSimulation; ++n)
            running = accepted("fmi2DoStep",
                               unit.fmi2DoStep(i.c, startTime + n * 0.25, 0.25, fmi2True), true);
          if (running) accepted("fmi2Terminate", unit.fmi2Terminate(i.c), false);
          EXPECT_LT(secondsSince(start), 10);
        }
      }
    }
  }
}

// The references of the parameters whose names end in `suffix`, from the
// unit's staged model description.
std::vector<fmi2ValueReference> parametersNamed(const std::string& unit,
                                                const std::string& suffix) {
  std::vector<fmi2ValueReference> found;
  for (const descriptiontest::Described& v : descriptiontest::describedUnit(unit).variables)
    if (v.causality == "parameter" && v.name.size() >= suffix.size() &&
        v.name.compare(v.name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(v.reference);
  return found;
}

// A Boolean parameter set through fmi2SetReal to a number that no int32
// holds reaches the filter design as a flag, not as an undefined
// conversion.
TEST(HostileSequences, BooleanParameterBeyondInt32IsAFlag) {
  for (const char* name : {"Hollin", "Fennick", "Elmsway"}) {
    SCOPED_TRACE(name);
    Unit unit(testhost::unitPath(name));
    const std::string guid = testhost::unitGuid(unit);
    const std::vector<fmi2ValueReference> flags = parametersNamed(name, "HPF.normalized");
    ASSERT_FALSE(flags.empty());
    for (const double v : {std::numeric_limits<double>::max(), -1e300}) {
      Host host;
      Instance i(unit, host, fmi2CoSimulation, guid);
      for (const fmi2ValueReference vr : flags) ASSERT_EQ(i.setReal(vr, v), fmi2OK);
      ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
      EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
      EXPECT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
      EXPECT_EQ(unit.fmi2DoStep(i.c, 0, 0.5, fmi2True), fmi2OK) << host.all();
    }
  }
}

// The fixture reads its scenario, a demand and its count of logged lambdas
// as whole numbers: numbers beyond int32 name no scenario, and a count set
// by the host before initialisation writes no slot outside the log.
TEST(HostileSequences, FixtureNumbersBeyondInt32NameNothing) {
  namespace fx = velkor::fixture;
  Unit unit(testhost::unitPath("Fixture"));
  const std::string guid = testhost::unitGuid(unit);
  for (const double v : {1e300, -1e300, 2147483648.0}) {
    SCOPED_TRACE(v);
    Host host;
    Instance i(unit, host, fmi2CoSimulation, guid);
    ASSERT_EQ(i.setReal(testhost::parameterRef(fx::ScenarioNumber), v), fmi2OK);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
    EXPECT_EQ(unit.fmi2DoStep(i.c, 0, 0.5, fmi2True), fmi2OK) << host.all();
  }
  for (const double count : {-2.0, -1e9, 1e300}) {
    SCOPED_TRACE(count);
    Host host;
    Instance i(unit, host, fmi2ModelExchange, guid);
    ASSERT_EQ(i.setReal(testhost::parameterRef(fx::ScenarioNumber), fx::HomotopyByCode), fmi2OK);
    ASSERT_EQ(i.setReal(testhost::auxiliaryRef(fx::LambdaCount), count), fmi2OK);
    const double before = i.real(testhost::auxiliaryRef(fx::Rounded));
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    EXPECT_EQ(i.real(testhost::auxiliaryRef(fx::Rounded)), before);
  }
}

}  // namespace

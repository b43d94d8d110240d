// Numbers that are not finite, through the C interface of all seven units in
// both interfaces. A host may not hand one in: every parameter and input
// that the model description lists refuses NaN and the infinities with
// fmi2Error and a message naming it, and the unit then runs on exactly as
// if the call had not been made. An evaluation that overflows from finite
// values is a failure that names the variable, and no value that is not a
// finite number is ever read with fmi2OK.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "description_reader.hpp"
#include "fixture/fixture.hpp"
#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using descriptiontest::Described;
using descriptiontest::Description;
using testhost::Host;
using testhost::Inf;
using testhost::Instance;
using testhost::Nan;
using testhost::Unit;

constexpr double CommunicationStep = 0.125;
constexpr double EulerStep = 1.0 / 64;

// One instance driven as a host drives it, in either interface: set-up,
// initialisation, then steps of CommunicationStep with a varying objective
// as the input. A Model Exchange host integrates the states by Euler steps
// and stops at every announced time event. Every value read is checked:
// one that is not finite and came with fmi2OK is recorded as a fault.
struct Drive {
  Unit& unit;
  const Description& description;
  fmi2Type type;
  Host host;
  Instance i;
  lifecycle::Shape shape;
  std::vector<fmi2ValueReference> outputs;
  fmi2ValueReference input = 0;
  std::vector<double> record;   // the outputs after every step
  std::string silentNonFinite;  // reads that gave a non-finite value with fmi2OK
  std::string failedCall;       // the first call that returned more than fmi2Warning
  fmi2Status failedStatus = fmi2OK;
  fmi2EventInfo info{};
  double t = 0;

  Drive(Unit& u, const std::string& guid, const Description& d, fmi2Type interfaceType,
        lifecycle::Shape s)
      : unit(u), description(d), type(interfaceType), i(u, host, interfaceType, guid), shape(s) {
    for (const Described& v : d.variables) {
      if (v.causality == "output") outputs.push_back(v.reference);
      if (v.causality == "input") input = v.reference;
    }
  }

  bool failed() const { return !failedCall.empty(); }
  bool ok(fmi2Status status, const char* call) {
    if (status > fmi2Warning && !failed()) {
      failedCall = call;
      failedStatus = status;
    }
    return !failed();
  }
  void checkRead(fmi2Status status, const double* values, std::size_t n, const char* call) {
    if (status != fmi2OK) return;
    for (std::size_t k = 0; k < n; ++k)
      if (!std::isfinite(values[k]))
        silentNonFinite += std::string(call) + " gave " + std::to_string(values[k]) + "\n";
  }

  void start() {
    if (!ok(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), "SetupExperiment") ||
        !ok(unit.fmi2EnterInitializationMode(i.c), "EnterInitializationMode") ||
        !ok(unit.fmi2ExitInitializationMode(i.c), "ExitInitializationMode"))
      return;
    if (type == fmi2ModelExchange) {
      iterate();
      ok(unit.fmi2EnterContinuousTimeMode(i.c), "EnterContinuousTimeMode");
    }
    read();
  }

  void iterate() {
    info = fmi2EventInfo{};
    info.newDiscreteStatesNeeded = fmi2True;
    for (int n = 0; n < 50 && info.newDiscreteStatesNeeded && !failed(); ++n)
      ok(unit.fmi2NewDiscreteStates(i.c, &info), "NewDiscreteStates");
  }

  void read() {
    std::vector<double> y(outputs.size());
    const fmi2Status status = unit.fmi2GetReal(i.c, outputs.data(), outputs.size(), y.data());
    checkRead(status, y.data(), y.size(), "GetReal");
    if (ok(status, "GetReal")) record.insert(record.end(), y.begin(), y.end());
  }

  // The Model Exchange host's integration from t to `target`.
  void integrateTo(double target) {
    std::vector<double> x(shape.nx), dx(shape.nx), z(shape.nz);
    while (t < target && !failed()) {
      double next = std::min(target, t + EulerStep);
      const bool event = info.nextEventTimeDefined && info.nextEventTime <= next;
      if (event) next = info.nextEventTime;
      if (shape.nx > 0) {
        unit.fmi2GetContinuousStates(i.c, x.data(), x.size());
        const fmi2Status status = unit.fmi2GetDerivatives(i.c, dx.data(), dx.size());
        checkRead(status, dx.data(), dx.size(), "GetDerivatives");
        if (!ok(status, "GetDerivatives")) return;
        for (std::size_t k = 0; k < x.size(); ++k) x[k] += (next - t) * dx[k];
      }
      if (!ok(unit.fmi2SetTime(i.c, next), "SetTime")) return;
      t = next;
      if (shape.nx > 0 && !ok(unit.fmi2SetContinuousStates(i.c, x.data(), x.size()), "SetStates"))
        return;
      if (shape.nz > 0) {
        const fmi2Status status = unit.fmi2GetEventIndicators(i.c, z.data(), z.size());
        checkRead(status, z.data(), z.size(), "GetEventIndicators");
        if (!ok(status, "GetEventIndicators")) return;
      }
      fmi2Boolean enter = fmi2False, terminate = fmi2False;
      unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate);
      if (event || enter) {
        if (!ok(unit.fmi2EnterEventMode(i.c), "EnterEventMode")) return;
        iterate();
        if (!failed()) ok(unit.fmi2EnterContinuousTimeMode(i.c), "EnterContinuousTimeMode");
      }
    }
  }

  // Step n: the objective of a plant with its minimum at 1, seen through a
  // varying offset, then one communication step.
  void step(int n) {
    if (failed()) return;
    const double objective = 0.25 + 0.125 * std::sin(0.5 * n);
    if (!ok(unit.fmi2SetReal(i.c, &input, 1, &objective), "SetReal")) return;
    if (type == fmi2CoSimulation) {
      if (!ok(unit.fmi2DoStep(i.c, t, CommunicationStep, fmi2True), "DoStep")) return;
      t += CommunicationStep;
    } else {
      integrateTo((n + 1) * CommunicationStep);
    }
    if (!failed()) read();
  }

  // After a failure: whatever a host still reads must not come with fmi2OK
  // when it is not a finite number.
  void readAfterFailure() {
    std::vector<double> y(outputs.size()), values(std::max(shape.nx, shape.nz));
    checkRead(unit.fmi2GetReal(i.c, outputs.data(), outputs.size(), y.data()), y.data(), y.size(),
              "GetReal after the failure");
    if (type != fmi2ModelExchange) return;
    checkRead(unit.fmi2GetDerivatives(i.c, values.data(), shape.nx), values.data(), shape.nx,
              "GetDerivatives after the failure");
    checkRead(unit.fmi2GetEventIndicators(i.c, values.data(), shape.nz), values.data(), shape.nz,
              "GetEventIndicators after the failure");
  }
};

struct UnitUnderTest {
  std::string name;
  Unit& unit;
  std::string guid;
  Description description;
  lifecycle::Shape shape;

  explicit UnitUnderTest(const std::string& n)
      : name(n),
        unit(testhost::unitNamed(n)),
        guid(testhost::guidOf(n)),
        description(descriptiontest::describedUnit(n)),
        shape(lifecycle::learnShape(unit, guid)) {}
};

const char* interfaceName(fmi2Type type) {
  return type == fmi2ModelExchange ? "Model Exchange" : "Co-Simulation";
}

constexpr int Steps = 16;
constexpr int SetMidRun = 8;  // the step before which a value is set during the run

class NotFiniteNumbers : public ::testing::TestWithParam<std::string> {};

// Every Real parameter and input, set to NaN, +inf and -inf before the
// initialisation and again in the middle of the run: each call is refused
// with fmi2Error and a message that names the variable, and the run's
// outputs equal, bit for bit, those of a run without the calls.
TEST_P(NotFiniteNumbers, EveryParameterAndInputRefusesThemAndTheRunGoesOn) {
  const UnitUnderTest u(GetParam());
  for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    SCOPED_TRACE(interfaceName(type));
    Drive plain(u.unit, u.guid, u.description, type, u.shape);
    plain.start();
    for (int n = 0; n < Steps; ++n) plain.step(n);
    ASSERT_FALSE(plain.failed()) << plain.failedCall << "\n" << plain.host.all();
    ASSERT_EQ(plain.record.size(), (Steps + 1) * plain.outputs.size());

    int refused = 0;
    for (const Described& v : u.description.variables) {
      if ((v.causality != "parameter" && v.causality != "input") || v.type != "Real") continue;
      for (const double bad : {Nan, Inf, -Inf}) {
        SCOPED_TRACE(v.name + " = " + std::to_string(bad));
        Drive d(u.unit, u.guid, u.description, type, u.shape);
        EXPECT_EQ(d.unit.fmi2SetReal(d.i.c, &v.reference, 1, &bad), fmi2Error);
        d.start();
        for (int n = 0; n < Steps; ++n) {
          if (n == SetMidRun) {
            EXPECT_EQ(d.unit.fmi2SetReal(d.i.c, &v.reference, 1, &bad), fmi2Error);
          }
          d.step(n);
        }
        EXPECT_EQ(d.record, plain.record) << d.failedCall << "\n" << d.host.all();
        std::size_t naming = 0;
        for (const testhost::Message& m : d.host.messages)
          naming += m.status == fmi2Error && m.text.find(" " + v.name + " ") != std::string::npos;
        EXPECT_EQ(naming, 2u) << d.host.all();
        ++refused;
      }
    }
    EXPECT_GT(refused, 3 * 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, NotFiniteNumbers, ::testing::ValuesIn(lifecycle::controllers()));

// A request with several values refuses all of them when one is not finite:
// the finite values before it are not stored either.
TEST(NonFiniteRequests, SeveralValuesAreRefusedBeforeAnyIsStored) {
  const UnitUnderTest u("Hollin");
  const Described* gain = u.description.find("integratorGain");
  const Described* input = u.description.find("u");
  ASSERT_TRUE(gain && input);
  Host host;
  Instance i(u.unit, host, fmi2CoSimulation, u.guid);
  const double before[2] = {i.real(gain->reference), i.real(input->reference)};
  const fmi2ValueReference vr[2] = {gain->reference, input->reference};
  const double values[2] = {before[0] + 1, Nan};
  EXPECT_EQ(u.unit.fmi2SetReal(i.c, vr, 2, values), fmi2Error);
  EXPECT_TRUE(host.saw(" u ", fmi2Error)) << host.all();
  EXPECT_EQ(i.real(gain->reference), before[0]);
  EXPECT_EQ(i.real(input->reference), before[1]);
}

// The experiment: a start time, or a defined stop time, that is not a finite
// number is refused with fmi2Error and records nothing; a tolerance that
// cannot be used is dropped with a warning, and the run is the run without
// one.
TEST(NonFiniteExperiment, TimesAreRefusedAndUnusableTolerancesDropped) {
  const UnitUnderTest u("Hollin");
  const fmi2ValueReference y = u.description.find("y")->reference;
  auto run = [&](Host& host, fmi2Boolean toleranceDefined, double tolerance) {
    Instance i(u.unit, host, fmi2CoSimulation, u.guid);
    std::vector<double> outputs;
    if (u.unit.fmi2SetupExperiment(i.c, toleranceDefined, tolerance, 0, fmi2False, 0) >
            fmi2Warning ||
        u.unit.fmi2EnterInitializationMode(i.c) != fmi2OK ||
        u.unit.fmi2ExitInitializationMode(i.c) != fmi2OK)
      return outputs;
    for (int n = 0; n < 8; ++n) {
      const double objective = 0.25 + 0.125 * n;
      i.setReal(u.description.find("u")->reference, objective);
      if (u.unit.fmi2DoStep(i.c, n * CommunicationStep, CommunicationStep, fmi2True) != fmi2OK)
        break;
      outputs.push_back(i.real(y));
    }
    return outputs;
  };
  Host plainHost;
  const std::vector<double> plain = run(plainHost, fmi2False, 0);
  ASSERT_EQ(plain.size(), 8u) << plainHost.all();
  for (const double tolerance : {Inf, -Inf, Nan, 0.0, -1.0}) {
    SCOPED_TRACE(tolerance);
    Host host;
    EXPECT_EQ(run(host, fmi2True, tolerance), plain) << host.all();
    EXPECT_TRUE(host.saw("cannot be used, setting toleranceDefined to fmi2False", fmi2Warning))
        << host.all();
  }

  struct Times {
    double start;
    fmi2Boolean stopDefined;
    double stop;
    const char* named;
  };
  for (const Times& bad :
       {Times{Nan, fmi2False, 0, "startTime"}, Times{Inf, fmi2True, Inf, "startTime"},
        Times{-Inf, fmi2False, 0, "startTime"}, Times{0, fmi2True, Nan, "stopTime"},
        Times{0, fmi2True, Inf, "stopTime"}}) {
    SCOPED_TRACE(bad.named);
    for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      Host host;
      Instance i(u.unit, host, type, u.guid);
      // The experiment set up before stays: start time 2, stop time 3.
      ASSERT_EQ(u.unit.fmi2SetupExperiment(i.c, fmi2False, 0, 2, fmi2True, 3), fmi2OK);
      EXPECT_EQ(u.unit.fmi2SetupExperiment(i.c, fmi2False, 0, bad.start, bad.stopDefined, bad.stop),
                fmi2Error);
      EXPECT_TRUE(host.saw(std::string(bad.named) + " = ", fmi2Error)) << host.all();
      ASSERT_EQ(u.unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
      ASSERT_EQ(u.unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
      EXPECT_EQ(i.real(testhost::timeRef), 2.0);
      if (type == fmi2CoSimulation) {
        EXPECT_EQ(u.unit.fmi2DoStep(i.c, 2, 1, fmi2True), fmi2OK) << host.all();
        EXPECT_NE(u.unit.fmi2DoStep(i.c, 3, 0.5, fmi2True), fmi2OK) << "past the stop time";
        EXPECT_EQ(i.real(testhost::timeRef), 3.0);
      }
    }
  }
}

// The other calls that take numbers from the host: a slope of an input, a
// state and a time that are not finite are refused with fmi2Error, nothing
// of the call is applied, and the run goes on as without the call.
TEST(NonFiniteArguments, SlopesStatesAndTimesAreRefused) {
  const UnitUnderTest u("Elmsway");
  const fmi2ValueReference input = u.description.find("u")->reference;
  const fmi2ValueReference y = u.description.find("QV_1.y")->reference;

  auto coSimulation = [&](bool hostile) {
    Host host;
    Instance i(u.unit, host, fmi2CoSimulation, u.guid);
    std::vector<double> outputs;
    EXPECT_EQ(u.unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    EXPECT_EQ(u.unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    EXPECT_EQ(u.unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    const fmi2Integer order = 1;
    for (int n = 0; n < 8; ++n) {
      const double slope = 0.5;
      EXPECT_EQ(u.unit.fmi2SetRealInputDerivatives(i.c, &input, 1, &order, &slope), fmi2OK);
      if (hostile) {
        for (const double bad : {Nan, Inf, -Inf})
          EXPECT_EQ(u.unit.fmi2SetRealInputDerivatives(i.c, &input, 1, &order, &bad), fmi2Error);
        EXPECT_EQ(u.unit.fmi2SetTime(i.c, Nan), fmi2Error);
      }
      EXPECT_EQ(u.unit.fmi2DoStep(i.c, n * CommunicationStep, CommunicationStep, fmi2True), fmi2OK)
          << host.all();
      outputs.push_back(i.real(y));
    }
    if (hostile) {
      EXPECT_TRUE(host.saw("the slope of u may not", fmi2Error)) << host.all();
    }
    return outputs;
  };
  EXPECT_EQ(coSimulation(true), coSimulation(false));

  // Model Exchange: the states and the time stay as they were.
  Host host;
  Instance i(u.unit, host, fmi2ModelExchange, u.guid);
  ASSERT_EQ(u.unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(u.unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  ASSERT_EQ(u.unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  testhost::iterateEvent(i);
  ASSERT_EQ(u.unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  ASSERT_EQ(u.unit.fmi2SetTime(i.c, 0.25), fmi2OK);
  const std::size_t nx = u.shape.nx;
  ASSERT_GT(nx, 2u);
  std::vector<double> x(nx), dx(nx);
  ASSERT_EQ(u.unit.fmi2GetContinuousStates(i.c, x.data(), nx), fmi2OK);
  ASSERT_EQ(u.unit.fmi2GetDerivatives(i.c, dx.data(), nx), fmi2OK);
  for (const double bad : {Nan, Inf, -Inf}) {
    std::vector<double> hostile = x;
    for (double& v : hostile) v += 1;
    hostile[2] = bad;
    EXPECT_EQ(u.unit.fmi2SetContinuousStates(i.c, hostile.data(), nx), fmi2Error);
    EXPECT_EQ(u.unit.fmi2SetTime(i.c, bad), fmi2Error);
  }
  std::vector<double> after(nx), dxAfter(nx);
  EXPECT_EQ(u.unit.fmi2GetContinuousStates(i.c, after.data(), nx), fmi2OK);
  EXPECT_EQ(u.unit.fmi2GetDerivatives(i.c, dxAfter.data(), nx), fmi2OK);
  EXPECT_EQ(after, x);
  EXPECT_EQ(dxAfter, dx);
  EXPECT_EQ(i.real(testhost::timeRef), 0.25);
  const Described* third = nullptr;
  for (const Described& v : u.description.variables)
    if (v.reference == testhost::stateRef(2)) third = &v;
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(host.saw(third->name + " may not be set to", fmi2Error)) << host.all();
  EXPECT_TRUE(host.saw("time = nan is not a finite number", fmi2Error)) << host.all();
}

// Parameters that are not swept to 1e300: a probe frequency or a sample
// period that large makes the events come faster than any step can serve,
// which is a failure of its own (not an overflow).
bool sweptToExtremes(const Described& v) {
  return v.causality == "parameter" && v.type == "Real" &&
         v.name.find("requency") == std::string::npos && v.name.find("eriod") == std::string::npos;
}

// The first message that names a failure at fmi2Discard.
std::string discardText(const Host& host) {
  for (const testhost::Message& m : host.messages)
    if (m.status == fmi2Discard) return m.text;
  return {};
}

// Every parameter at 1e300 before the initialisation, and at -1e300 in the
// middle of the run: whatever the run does (it may go on, its checks may
// refuse the value, its evaluation may overflow), no value that is not a
// finite number is read with fmi2OK, during the run or after it failed, and
// a run that ends in fmi2Discard says which variable overflowed.
TEST_P(NotFiniteNumbers, ExtremeParametersNeverGiveNonFiniteValuesWithOK) {
  const UnitUnderTest u(GetParam());
  int overflows = 0;
  for (const Described& v : u.description.variables) {
    if (!sweptToExtremes(v)) continue;
    for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      for (const bool midRun : {false, true}) {
        const double big = midRun ? -1e300 : 1e300;
        SCOPED_TRACE(v.name + (midRun ? " = -1e300 during the run in " : " = 1e300 in ") +
                     interfaceName(type));
        Drive d(u.unit, u.guid, u.description, type, u.shape);
        if (!midRun) d.unit.fmi2SetReal(d.i.c, &v.reference, 1, &big);
        d.start();
        for (int n = 0; n < Steps; ++n) {
          if (midRun && n == 4) d.unit.fmi2SetReal(d.i.c, &v.reference, 1, &big);
          d.step(n);
        }
        d.readAfterFailure();
        EXPECT_EQ(d.silentNonFinite, "") << d.host.all();
        // A Discard may also come from the model's own checks (a
        // reading of derivatives that an error in the equations stopped).
        const std::string text = discardText(d.host);
        if (d.failedStatus != fmi2Discard || text.find("not a finite number") == std::string::npos)
          continue;
        ++overflows;
        bool named = text.find("event indicator ") != std::string::npos;
        for (const Described& w : u.description.variables)
          named = named || text.find(" " + w.name + " = ") != std::string::npos;
        EXPECT_TRUE(named) << text;
      }
    }
  }
  // Every unit but the bounded Corvel and Dantry overflows somewhere.
  if (u.name != "Corvel" && u.name != "Dantry") {
    EXPECT_GT(overflows, 0);
  }
}

// Overflows from finite values that both interfaces meet at the same time:
// the call that meets it returns fmi2Discard with a message naming the
// variable, the unit asks for the run to end, and what a host reads
// afterwards is refused as not valid. Corvel and Dantry bound their
// set-point and its steps, and have no gain that overflows them.
struct Overflow {
  const char* unit;
  std::vector<std::pair<const char*, double>> parameters;  // set in the middle of the run
  // What the failure may name: the continuous units overflow first in a
  // derivative or in their output, as the integrator's path reaches it.
  std::vector<std::string> named;
};

TEST(Overflows, BothInterfacesDiscardNamingTheVariable) {
  const Overflow cases[] = {
      {"Istrel", {{"holdGain", 1e300}}, {"y"}},
      {"Garrow", {{"holdGain", 1e300}}, {"event indicator 0"}},
      {"Hollin", {{"hpfGain", 1e300}, {"integratorGain", 1e300}}, {"der(Integrator.y)"}},
      {"Fennick", {{"hpfGain", 1e300}, {"integratorGain", 1e300}}, {"y", "der(Integrator.y)"}},
      {"Elmsway",
       {{"QV_1.hpfGain", 1e300}, {"integratorGain1", 1e300}},
       {"QV_1.y", "der(QV_1.Integrator.y)"}},
  };
  for (const Overflow& c : cases) {
    SCOPED_TRACE(c.unit);
    const UnitUnderTest u(c.unit);
    std::vector<double> failedStep;
    for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      SCOPED_TRACE(interfaceName(type));
      Drive d(u.unit, u.guid, u.description, type, u.shape);
      d.start();
      for (int n = 0; n < Steps; ++n) {
        if (n == 4) {
          for (const auto& [name, value] : c.parameters) {
            const Described* p = u.description.find(name);
            ASSERT_NE(p, nullptr) << name;
            ASSERT_EQ(d.unit.fmi2SetReal(d.i.c, &p->reference, 1, &value), fmi2OK);
          }
        }
        d.step(n);
      }
      EXPECT_EQ(d.failedStatus, fmi2Discard) << d.failedCall << "\n" << d.host.all();
      const std::string text = discardText(d.host);
      bool named = false;
      for (const std::string& name : c.named)
        named = named || text.find(" " + name + " = ") != std::string::npos;
      EXPECT_TRUE(named) << d.host.all();
      d.readAfterFailure();
      EXPECT_EQ(d.silentNonFinite, "");
      failedStep.push_back(std::floor(d.t / CommunicationStep));
    }
    // Both meet the overflow in the same communication step.
    ASSERT_EQ(failedStep.size(), 2u);
    EXPECT_EQ(failedStep[0], failedStep[1]);
  }
}

// The terminal section evaluates the model once more and checks nothing it
// computed: derivatives it leaves that are not finite numbers (the
// fixture's der(x) = -x + 2v + 3u at v = 1e308) are refused when read
// afterwards, naming the variable, not read with fmi2OK.
TEST(Overflows, DerivativesLeftByTheTerminalSectionAreNotReadAsValid) {
  namespace fx = velkor::fixture;
  Unit& unit = testhost::unitNamed("Fixture");
  Host host;
  Instance i(unit, host, fmi2ModelExchange, testhost::guidOf("Fixture"));
  ASSERT_EQ(i.setReal(testhost::parameterRef(fx::ScenarioNumber), fx::Linearised), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  testhost::iterateEvent(i);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
  const double x[2] = {1, 1e308};
  ASSERT_EQ(unit.fmi2SetContinuousStates(i.c, x, 2), fmi2OK);
  ASSERT_EQ(unit.fmi2Terminate(i.c), fmi2OK) << host.all();
  double derivatives[2] = {0, 0};
  EXPECT_EQ(unit.fmi2GetDerivatives(i.c, derivatives, 2), fmi2Discard) << host.all();
  EXPECT_TRUE(host.saw("fmi2GetDerivatives: der(x) = inf is not a finite number", fmi2Discard))
      << host.all();
}

}  // namespace

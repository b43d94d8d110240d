// A call that leaves undone what the host asked for returns fmi2Error, says
// why through the logger, and leaves the instance as it was: every
// controller, in both interfaces, is driven through a run in which a hostile
// host makes each refused call of a table, before initialisation and in the
// middle of the run, and the run goes on bit for bit as one that never got
// them. The host's own arrays and state pointers are not written either.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using testhost::Host;
using testhost::Inf;
using testhost::Instance;
using testhost::Nan;
using testhost::reference;
using testhost::Unit;

// Every run is set up with this as its defined stop time, and its loop ends there. The
// Co-Simulation table also derives from it a step of 10 * 2.0 = 20, which overshoots the end from
// wherever the run stands.
constexpr double StopTime = 2.0;
// Values the host's arrays hold before a refused call, which must stay.
constexpr double Untouched = -12345.5;

// References that a unit has no variable for, or may not set.
constexpr fmi2ValueReference NoCategory = reference(0, 7, 0);
// The last argument is the index: 0xFFFF is 65535, which has to stay above the number of outputs
// of every unit tested.
constexpr fmi2ValueReference BeyondOutputs = reference(1, 4, 0xFFFF);
// The second argument lands at bit 24, so this is 14 * 16777216 = 234881024, the number the table
// expects in the message. NoCategory gives 7 * 16777216 = 117440512 in the same way. Changing a
// reference means changing the expected texts too.
constexpr fmi2ValueReference ReadOnlyParameter = reference(0, 14, 0);

// What the refused call is given: the instance, the time it stands at, and
// the unit's shape.
struct Context {
  Unit& u;
  fmi2Component c;
  // The steps in the tables are offsets from this time, so one table serves both points of the
  // run. It is 0 for the calls made before initialisation.
  double t;
  const lifecycle::Shape& shape;
};

// One refused call: it returns fmi2Error, and a message with fmi2Error
// names the refusal.
struct Refusal {
  // Only printed when an expectation fails; it plays no part in the check.
  const char* what;
  // A fragment of the expected text, not the whole message, so it has to be specific enough to
  // tell this refusal from another.
  const char* message;
  // Returns the status of the refused call alone. Helper calls and checks on the host's arrays
  // happen inside it and report through their own expectations.
  std::function<fmi2Status(const Context&)> call;
};

// All slots are checked, including those of valid references standing before the bad one. With
// {outputRef(0), NoCategory} the output could be read, yet its slot must still hold -12345.5: a
// request is refused as a whole.
fmi2Status getRealUntouched(const Context& k, std::vector<fmi2ValueReference> refs) {
  std::vector<double> values(refs.size(), Untouched);
  const fmi2Status status = k.u.fmi2GetReal(k.c, refs.data(), refs.size(), values.data());
  for (double v : values) EXPECT_EQ(v, Untouched);
  return status;
}

fmi2Status getIntegerUntouched(const Context& k, std::vector<fmi2ValueReference> refs) {
  std::vector<fmi2Integer> values(refs.size(), -7);
  const fmi2Status status = k.u.fmi2GetInteger(k.c, refs.data(), refs.size(), values.data());
  for (fmi2Integer v : values) EXPECT_EQ(v, -7);
  return status;
}

// Only the number of references is passed on, so `values` needs at least as many entries as
// `refs`.
fmi2Status setReal(const Context& k, std::vector<fmi2ValueReference> refs,
                   std::vector<double> values) {
  return k.u.fmi2SetReal(k.c, refs.data(), refs.size(), values.data());
}

// A slope of 3 for one variable, of the given order.
fmi2Status setSlope(const Context& k, fmi2ValueReference vr, fmi2Integer order) {
  const double slope = 3;
  return k.u.fmi2SetRealInputDerivatives(k.c, &vr, 1, &order, &slope);
}

// A state pointer that a refused call must leave null.
fmi2Status deserialiseGarbage(const Context& k) {
  const std::vector<fmi2Byte> garbage(64, 'x');
  // Starts as null so that any pointer the unit stored here would show up in the check below.
  fmi2FMUstate state = nullptr;
  const fmi2Status status =
      k.u.fmi2DeSerializeFMUstate(k.c, garbage.data(), garbage.size(), &state);
  EXPECT_EQ(state, nullptr);
  return status;
}

// A state serialised into a buffer one byte short: nothing is written.
fmi2Status serialiseShort(const Context& k) {
  fmi2FMUstate state = nullptr;
  if (k.u.fmi2GetFMUstate(k.c, &state) != fmi2OK) return fmi2OK;  // fails the test
  std::size_t size = 0;
  EXPECT_EQ(k.u.fmi2SerializedFMUstateSize(k.c, state, &size), fmi2OK);
  // The buffer has the full size although the call is told one byte less, so even a complete image
  // would stay within the vector.
  std::vector<fmi2Byte> bytes(size, 'q');
  const fmi2Status status = k.u.fmi2SerializeFMUstate(k.c, state, bytes.data(), size - 1);
  // The state was obtained only for this case, so it is released here, after the status of the
  // refused call has been kept.
  k.u.fmi2FreeFMUstate(k.c, &state);
  return status;
}

// The refusals of both interfaces, in any mode after instantiation.
std::vector<Refusal> commonRefusals() {
  return {
      {"get of a reference of no category", "cannot get #r117440512#",
       [](const Context& k) {
         return getRealUntouched(k, {testhost::outputRef(0), NoCategory});
       }},
      {"get beyond the outputs", "cannot get",
       [](const Context& k) { return getRealUntouched(k, {BeyondOutputs}); }},
      {"integer get of no category", "cannot get #i117440512#",
       [](const Context& k) { return getIntegerUntouched(k, {NoCategory}); }},
      {"set of a read-only parameter after a settable input", "may not change #r234881024#",
       [](const Context& k) {
         // The settable input comes first on purpose. Had the unit stored 7.5 before reaching the
         // read-only parameter, the step that follows would compute with 7.5 instead of the run's
         // sine, and the records would differ. The other sets that begin with inputRef(0) work the
         // same way.
         return setReal(k, {testhost::inputRef(0), ReadOnlyParameter}, {7.5, 1.0});
       }},
      {"set of an output while running", "may not change",
       [](const Context& k) {
         return setReal(k, {testhost::inputRef(0), testhost::outputRef(0)}, {7.5, 1.0});
       }},
      {"set of no category", "cannot set #r117440512#",
       [](const Context& k) {
         return setReal(k, {testhost::inputRef(0), NoCategory}, {7.5, 1});
       }},
      {"string get of a number", "cannot get #s",
       [](const Context& k) {
         // The reference is valid for a Real variable; what is refused is asking for it as a
         // string. The "#s" in the expected text marks the type asked for.
         const fmi2ValueReference vr = testhost::outputRef(0);
         fmi2String text = nullptr;
         const fmi2Status status = k.u.fmi2GetString(k.c, &vr, 1, &text);
         EXPECT_EQ(text, nullptr);
         return status;
       }},
      {"string set of a number", "cannot set #s",
       [](const Context& k) {
         const fmi2ValueReference vr = testhost::inputRef(0);
         const fmi2String text = "x";
         return k.u.fmi2SetString(k.c, &vr, 1, &text);
       }},
      {"set of a null state", "fmi2SetFMUstate: FMUstate == NULL",
       [](const Context& k) { return k.u.fmi2SetFMUstate(k.c, nullptr); }},
      {"get into no pointer", "fmi2GetFMUstate: FMUstate == NULL",
       [](const Context& k) { return k.u.fmi2GetFMUstate(k.c, nullptr); }},
      {"image that is none", "fmi2DeSerializeFMUstate: parcel_load failed", deserialiseGarbage},
      {"image into a buffer too small", "fmi2SerializeFMUstate: parcel_dump failed",
       serialiseShort},
      {"initialisation while running", "model cannot be initialized in current state",
       [](const Context& k) { return k.u.fmi2EnterInitializationMode(k.c); }},
      {"exit of an initialisation that is over", "may only called in initialization mode",
       [](const Context& k) { return k.u.fmi2ExitInitializationMode(k.c); }},
      {"directional derivative with an output as known", "may not change",
       [](const Context& k) {
         const fmi2ValueReference unknown = testhost::outputRef(0);
         const fmi2ValueReference known = testhost::outputRef(0);
         const double seed = 1;
         double dv = Untouched;
         return k.u.fmi2GetDirectionalDerivative(k.c, &unknown, 1, &known, 1, &seed, &dv);
       }},
  };
}

std::vector<Refusal> coSimulationRefusals() {
  std::vector<Refusal> r = commonRefusals();
  // Builds the call for one bad step. The offset and the size are captured by value because the
  // closure is run long after this function has returned. At time 0.05, step(0.5, 0.1) asks for a
  // step from 0.55, where the size is fine and only the starting point is wrong.
  auto step = [](double offset, double h) {
    return [offset, h](const Context& k) { return k.u.fmi2DoStep(k.c, k.t + offset, h, fmi2True); };
  };
  const std::vector<Refusal> own = {
      {"step from another point", "currentCommunicationPoint = ", step(0.5, 0.1)},
      {"step from a point that is no number", "invalid step", step(Nan, 0.1)},
      {"step of NaN", "invalid step", step(0, Nan)},
      {"step of infinity", "invalid step", step(0, Inf)},
      {"negative step", "invalid step", step(0, -0.1)},
      {"step past the stop time", "trying to compute past tStop", step(0, 10 * StopTime)},
      {"model exchange call", "fmi2SetTime: only available for fmuType fmi2ModelExchange",
       [](const Context& k) { return k.u.fmi2SetTime(k.c, k.t / 2); }},
      {"input slope of order 2", "derivative order 2 is not supported",
       [](const Context& k) { return setSlope(k, testhost::inputRef(0), 2); }},
      {"slope of an output", "variable is not input",
       [](const Context& k) { return setSlope(k, testhost::outputRef(0), 1); }},
      {"output derivative of order 0", "derivative order 0 is not allowed",
       [](const Context& k) {
         const fmi2ValueReference vr = testhost::outputRef(0);
         const fmi2Integer order = 0;
         double d = Untouched;
         const fmi2Status status = k.u.fmi2GetRealOutputDerivatives(k.c, &vr, 1, &order, &d);
         EXPECT_EQ(d, Untouched);
         return status;
       }},
  };
  r.insert(r.end(), own.begin(), own.end());
  return r;
}

std::vector<Refusal> modelExchangeRefusals(const lifecycle::Shape& shape) {
  std::vector<Refusal> r = commonRefusals();
  // These cases assume that the instance stands in continuous time mode, which is where run() has
  // it whenever it goes through this table.
  const std::vector<Refusal> own = {
      {"co-simulation step", "fmi2DoStep: only available for fmuType fmi2CoSimulation",
       [](const Context& k) { return k.u.fmi2DoStep(k.c, k.t, 0.1, fmi2True); }},
      {"input slope", "only available for fmuType fmi2CoSimulation",
       [](const Context& k) { return setSlope(k, testhost::inputRef(0), 1); }},
      {"continuous time mode entered again", "may only be called when exited event mode",
       [](const Context& k) { return k.u.fmi2EnterContinuousTimeMode(k.c); }},
  };
  r.insert(r.end(), own.begin(), own.end());
  if (shape.nx > 0)
    r.push_back({"event iteration in continuous time", "may only be called in event mode",
                 [](const Context& k) {
                   fmi2EventInfo info{};
                   return k.u.fmi2NewDiscreteStates(k.c, &info);
                 }});
  return r;
}

// Before initialisation: reads and steps that have nothing to work on.
std::vector<Refusal> refusalsBeforeInitialisation(fmi2Type type) {
  // Used on a fresh instance, before the experiment is set up. Two cases hold for both interfaces,
  // and the type adds the one call that would advance or evaluate the model.
  std::vector<Refusal> r = {
      {"get before initialisation", "Not allowed before call of fmi2EnterInitializationMode",
       [](const Context& k) { return getRealUntouched(k, {testhost::outputRef(0)}); }},
      {"exit before initialisation", "may only called in initialization mode",
       [](const Context& k) { return k.u.fmi2ExitInitializationMode(k.c); }},
  };
  if (type == fmi2CoSimulation)
    r.push_back({"step before initialisation", "Initialization must be finished",
                 [](const Context& k) { return k.u.fmi2DoStep(k.c, 0, 0.1, fmi2True); }});
  else
    r.push_back({"derivatives before initialisation", "fmi2EnterInitializationMode must be called",
                 [](const Context& k) {
                   // Room for 64 values, which bounds the number of states a unit may have for
                   // this case.
                   double d[64];
                   return k.u.fmi2GetDerivatives(k.c, d, k.shape.nx);
                 }});
  return r;
}

void expectRefused(Host& host, const Refusal& r, const Context& k) {
  // Several refusals share a text, such as "may not change" or "invalid step". Without the
  // clearing, a message left by an earlier case could satisfy the check for this one.
  host.messages.clear();
  EXPECT_EQ(r.call(k), fmi2Error) << r.what << "\n" << host.all();
  EXPECT_TRUE(host.saw(r.message, fmi2Error)) << r.what << "\n" << host.all();
}

// A run with an input that changes at every step, recording time, outputs
// (and states) after each step; with `hostile`, every refusal is made before
// initialisation and at two points of the run.
std::vector<double> run(Unit& unit, const std::string& guid, const lifecycle::Shape& shape,
                        fmi2Type type, bool hostile) {
  // Declared before the instance that is given it, so it is destroyed after it.
  Host host;
  Instance i(unit, host, type, guid);
  std::vector<double> record;
  // An empty record makes the test fail, since the plain run must hold more than 40 numbers and
  // the hostile one must equal it.
  if (!i.c) return record;
  // Does nothing in the plain run, so the two runs make the same calls apart from the refused
  // ones, and any difference in the records comes from those.
  auto attack = [&](const std::vector<Refusal>& refusals, double t) {
    if (!hostile) return;
    const Context k{unit, i.c, t, shape};
    for (const Refusal& r : refusals) expectRefused(host, r, k);
  };
  auto keep = [&](double t) {
    record.push_back(t);
    for (unsigned n = 0; n < shape.ny; ++n) record.push_back(i.real(testhost::outputRef(n)));
    // In Co-Simulation the states are not read and these entries stay zero. They are recorded all
    // the same, equally in both runs.
    std::vector<double> x(shape.nx);
    if (type == fmi2ModelExchange) {
      EXPECT_EQ(unit.fmi2GetContinuousStates(i.c, x.data(), shape.nx), fmi2OK);
    }
    record.insert(record.end(), x.begin(), x.end());
  };
  attack(refusalsBeforeInitialisation(type), 0);
  EXPECT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2True, StopTime), fmi2OK);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  EXPECT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  const std::vector<Refusal> refusals =
      type == fmi2CoSimulation ? coSimulationRefusals() : modelExchangeRefusals(shape);
  fmi2EventInfo info{};
  if (type == fmi2ModelExchange) {
    // The event iteration has to finish before continuous time mode may be entered. Its result
    // also carries the first time event, which limits the first step below.
    info = testhost::iterateEvent(i);
    EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  }
  const double h = 0.05;
  std::vector<double> x(shape.nx), dx(shape.nx);
  double now = 0;
  // The half step absorbs rounding in `now`: the limit is 2.0 - 0.025 = 1.975, so a run in full
  // steps goes on from 1.95 and stops at 2.0 after 40 steps. The bound of 1000 ends a Model
  // Exchange run whose time events keep cutting the steps short.
  for (int n = 0; n < 1000 && now < StopTime - h / 2; ++n) {
    EXPECT_EQ(i.setReal(testhost::inputRef(0), std::sin(3 * now)), fmi2OK);
    // Made after the input is set and before the step, so that anything a refused call changed
    // would enter the step and show in the record. In Co-Simulation the two points are at times
    // 0.05 and 0.85.
    if (n == 1 || n == 17) attack(refusals, now);
    if (type == fmi2CoSimulation) {
      EXPECT_EQ(unit.fmi2DoStep(i.c, now, h, fmi2True), fmi2OK) << host.all();
      // Computed from the step number rather than summed, so rounding errors do not pile up over
      // the run.
      now = (n + 1) * h;
      keep(now);
      continue;
    }
    // A Model Exchange host's Euler step, shortened to a time event, and an
    // event iteration after every step.
    double next = now + h;
    // With now = 0.1 and an event announced for 0.12, the step ends at 0.12 instead of 0.15.
    if (info.nextEventTimeDefined && info.nextEventTime < next) next = info.nextEventTime;
    unit.fmi2GetContinuousStates(i.c, x.data(), shape.nx);
    // Derivatives belong to the start of the step, so they are read before the time moves on. The
    // update below likewise needs the old `now` to get the length of the step.
    unit.fmi2GetDerivatives(i.c, dx.data(), shape.nx);
    for (std::size_t k = 0; k < shape.nx; ++k) x[k] += (next - now) * dx[k];
    now = next;
    EXPECT_EQ(unit.fmi2SetTime(i.c, now), fmi2OK);
    unit.fmi2SetContinuousStates(i.c, x.data(), shape.nx);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate);
    EXPECT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
    // Replaces the announced time event, which the next round uses to limit its step. Returning to
    // continuous time mode afterwards restores the mode that the next step and the table of
    // refusals rely on.
    info = testhost::iterateEvent(i);
    EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
    keep(now);
  }
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  return record;
}

TEST(Refusals, ChangeNothingInAnyUnitOrInterface) {
  for (const std::string& name : lifecycle::controllers()) {
    SCOPED_TRACE(name);
    Unit& unit = testhost::unitNamed(name);
    const std::string guid = testhost::unitGuid(unit);
    const lifecycle::Shape shape = lifecycle::learnShape(unit, guid);
    // The tables use outputRef(0) freely, and without an output a Co-Simulation record would show
    // nothing the unit computed.
    ASSERT_GT(shape.ny, 0u);
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      SCOPED_TRACE(type == fmi2ModelExchange ? "Model Exchange" : "Co-Simulation");
      const std::vector<double> plain = run(unit, guid, shape, type, false);
      // Keeps two runs that broke off early from passing as equal. A full run makes at least 40
      // steps and records a time and one or more outputs for each, so at least 80 numbers.
      ASSERT_GT(plain.size(), 40u);
      // Compared exactly, with no tolerance: the same calls on the same unit have to give the same
      // numbers, so the slightest trace of a refused call counts as a failure.
      EXPECT_EQ(run(unit, guid, shape, type, true), plain);
    }
  }
}

}  // namespace

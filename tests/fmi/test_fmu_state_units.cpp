// Restored states of every unit, set from memory and from an image, into
// instances that were elsewhere in a run of their own (with an input slope
// given and output derivatives measured there): the outputs, output
// derivatives and input slopes afterwards are those of the restored point,
// as an instance that ran there without any restore has them, bit for bit.
// States cross between the interfaces both ways. The integrator statistics
// at terminate add up to the work each instance did, measured by instances
// that did only part of it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lifecycle.hpp"
#include "test_serialisation_host.hpp"

namespace {

using serialisation::Image;
using serialisation::Session;
using testhost::inputRef;
using testhost::outputRef;

using Trace = std::vector<double>;

constexpr double Step = 0.125;
constexpr int StepsToPoint = 24;  // the point where states are taken, t = 3
constexpr int OwnSteps = 10;      // a target's run of its own before the restore
constexpr int StepsAfter = 12;
constexpr int SlopeStep = 3;  // the step after the restore that the host gives an input slope
constexpr double Slope = 0.4;
constexpr double StaleSlope = 3.0;  // given by a target on its own run, before the restore

double input(double t) { return std::sin(0.7 * t) + 0.3 * t; }
double otherInput(double t) { return std::cos(1.3 * t) - 0.2 * t; }

std::vector<fmi2ValueReference> outputsOf(std::size_t ny) {
  std::vector<fmi2ValueReference> vr;
  for (unsigned k = 0; k < ny; ++k) vr.push_back(outputRef(k));
  return vr;
}

// The output derivatives of first order as a host asks for them.
struct Derivatives {
  fmi2Status status = fmi2Fatal;
  Trace values;
};
Derivatives outputDerivatives(Session& s, std::size_t ny) {
  const std::vector<fmi2ValueReference> vr = outputsOf(ny);
  const std::vector<fmi2Integer> order(ny, 1);
  Derivatives d;
  d.values.assign(ny, NAN);
  d.status = s.u.fmi2GetRealOutputDerivatives(s.c, vr.data(), ny, order.data(), d.values.data());
  return d;
}

// Right after a restore without the outputs of an earlier time the output
// derivatives have no interval to be estimated over (rather than one that
// reaches into the instance's own run).
void expectNoInterval(Session& s, std::size_t ny) {
  s.host.messages.clear();
  const Derivatives d = outputDerivatives(s, ny);
  EXPECT_EQ(d.status, fmi2Warning);
  EXPECT_TRUE(s.host.saw("time interval for estimate is 0.000000")) << s.host.all();
  EXPECT_EQ(d.values, Trace(ny, 0.0));
}

void coSimulationStep(Session& s, double (*u)(double)) {
  ASSERT_EQ(s.set(inputRef(0), u(s.time())), fmi2OK) << s.host.all();
  ASSERT_EQ(s.step(Step), fmi2OK) << s.host.all();
}

void runOwn(Session& s, double (*u)(double), int steps) {
  for (int n = 0; n < steps; ++n) coSimulationStep(s, u);
}

// A target's run of its own: other inputs, and an input slope given for a
// step that the restore then takes away.
void ownRunWithSlope(Session& s) {
  s.start();
  runOwn(s, otherInput, OwnSteps);
  const fmi2ValueReference vr = inputRef(0);
  const fmi2Integer order = 1;
  ASSERT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &vr, 1, &order, &StaleSlope), fmi2OK)
      << s.host.all();
}

// The run after the point: outputs and their derivatives after every step;
// one step ramps its input.
Trace continueRun(Session& s, std::size_t ny) {
  Trace trace;
  const fmi2ValueReference vr = inputRef(0);
  const fmi2Integer order = 1;
  for (int n = 0; n < StepsAfter; ++n) {
    EXPECT_EQ(s.set(vr, input(s.time())), fmi2OK);
    if (n == SlopeStep) {
      EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &vr, 1, &order, &Slope), fmi2OK)
          << s.host.all();
    }
    EXPECT_EQ(s.step(Step), fmi2OK) << s.host.all();
    trace.push_back(s.time());
    for (unsigned k = 0; k < ny; ++k) trace.push_back(s.get(outputRef(k)));
    const Derivatives d = outputDerivatives(s, ny);
    EXPECT_EQ(d.status, fmi2OK) << s.host.all();
    trace.insert(trace.end(), d.values.begin(), d.values.end());
  }
  return trace;
}

// The integrator statistics that terminate reports.
struct Work {
  long external = 0, internal = 0, rhs = 0;
  Work operator+(const Work& o) const {
    return {external + o.external, internal + o.internal, rhs + o.rhs};
  }
  Work operator-(const Work& o) const {
    return {external - o.external, internal - o.internal, rhs - o.rhs};
  }
  bool operator==(const Work&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Work& w) {
  return out << "{external " << w.external << ", internal " << w.internal << ", rhs " << w.rhs
             << "}";
}
struct Statistics {
  Work kept, rejected;
};

long figure(const std::string& block, const std::string& label) {
  const std::size_t at = block.find(label);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << label << "\" in " << block;
    return -1;
  }
  return std::stol(block.substr(block.find(':', at) + 1));
}
Work workIn(const std::string& block) {
  return {figure(block, "Number of external steps"), figure(block, "Number of internal steps"),
          figure(block, "Number of f function evaluations")};
}

Statistics terminate(Session& s) {
  s.host.messages.clear();
  EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2OK) << s.host.all();
  Statistics st;
  int blocks = 0;
  for (const testhost::Message& m : s.host.messages) {
    if (m.text.rfind("Sundials CVode Statistics", 0) == 0) st.kept = workIn(m.text), ++blocks;
    if (m.text.rfind("Rejected count", 0) == 0) st.rejected = workIn(m.text), ++blocks;
  }
  EXPECT_EQ(blocks, 2) << s.host.all();
  return st;
}

// The work of a co-simulation run of `steps` steps with input `u`, alone.
Work workOf(const std::string& unit, double (*u)(double), int steps) {
  Session s(unit, fmi2CoSimulation, true);
  s.start();
  runOwn(s, u, steps);
  const Statistics st = terminate(s);
  EXPECT_EQ(st.rejected, Work{});
  return st.kept;
}

// A Model Exchange host: explicit Euler steps of Step, shortened to meet
// announced time events, an event wherever an indicator changed sign.
struct ExchangeRun {
  Session& s;
  lifecycle::Shape shape;
  double t = 0;
  fmi2EventInfo info{};

  void iterate() {
    info = fmi2EventInfo{};
    info.newDiscreteStatesNeeded = fmi2True;
    for (int n = 0; n < 50 && info.newDiscreteStatesNeeded; ++n)
      ASSERT_LE(s.u.fmi2NewDiscreteStates(s.c, &info), fmi2Warning) << s.host.all();
  }
  // From event mode (after initialisation or entered by the host) on to
  // continuous time.
  void eventThenContinuous() {
    iterate();
    ASSERT_EQ(s.u.fmi2EnterContinuousTimeMode(s.c), fmi2OK) << s.host.all();
  }
  void start() {
    s.start();
    eventThenContinuous();
  }
  // A host that takes up a restored point asks for its events afresh.
  void takeUp() {
    t = s.get(testhost::timeRef);
    ASSERT_EQ(s.u.fmi2EnterEventMode(s.c), fmi2OK) << s.host.all();
    eventThenContinuous();
  }
  void step(double (*u)(double)) {
    ASSERT_EQ(s.set(inputRef(0), u(t)), fmi2OK) << s.host.all();
    double next = t + Step;
    const bool timeEvent = info.nextEventTimeDefined && info.nextEventTime <= next;
    if (timeEvent) next = info.nextEventTime;
    std::vector<double> x(shape.nx), dx(shape.nx), before(shape.nz), after(shape.nz);
    ASSERT_EQ(s.u.fmi2GetEventIndicators(s.c, before.data(), shape.nz), fmi2OK);
    ASSERT_EQ(s.u.fmi2GetContinuousStates(s.c, x.data(), shape.nx), fmi2OK);
    ASSERT_EQ(s.u.fmi2GetDerivatives(s.c, dx.data(), shape.nx), fmi2OK) << s.host.all();
    for (std::size_t k = 0; k < shape.nx; ++k) x[k] += (next - t) * dx[k];
    t = next;
    ASSERT_EQ(s.u.fmi2SetTime(s.c, t), fmi2OK);
    ASSERT_EQ(s.u.fmi2SetContinuousStates(s.c, x.data(), shape.nx), fmi2OK);
    ASSERT_EQ(s.u.fmi2GetEventIndicators(s.c, after.data(), shape.nz), fmi2OK);
    bool stateEvent = false;
    for (std::size_t k = 0; k < shape.nz; ++k) stateEvent |= (after[k] > 0) != (before[k] > 0);
    fmi2Boolean enter = 0, terminate = 0;
    ASSERT_EQ(s.u.fmi2CompletedIntegratorStep(s.c, fmi2True, &enter, &terminate), fmi2OK);
    if (timeEvent || stateEvent || enter) {
      ASSERT_EQ(s.u.fmi2EnterEventMode(s.c), fmi2OK) << s.host.all();
      eventThenContinuous();
    }
  }
  // Time, outputs and states after every step.
  Trace run(double (*u)(double), int steps) {
    Trace trace;
    for (int n = 0; n < steps; ++n) {
      step(u);
      trace.push_back(t);
      for (unsigned k = 0; k < shape.ny; ++k) trace.push_back(s.get(outputRef(k)));
      std::vector<double> x(shape.nx);
      EXPECT_EQ(s.u.fmi2GetContinuousStates(s.c, x.data(), shape.nx), fmi2OK);
      trace.insert(trace.end(), x.begin(), x.end());
    }
    return trace;
  }
};

void restoreInMemory(Session& target, fmi2FMUstate state) {
  ASSERT_EQ(target.u.fmi2SetFMUstate(target.c, state), fmi2OK) << target.host.all();
}

class RestoredStates : public testing::TestWithParam<std::string> {
 protected:
  const std::string& unit() const { return GetParam(); }
  lifecycle::Shape shape() const {
    return lifecycle::learnShape(testhost::unitNamed(unit()), testhost::guidOf(unit()));
  }
};

// Co-simulation to co-simulation: the restored run is the uninterrupted one.
// A state in memory brings the output derivatives of its point; an image
// cannot, and the derivatives ask for a step first instead of giving those
// of the target's own run. The stale slope applies to neither. A state of
// another instance keeps none of the target's work: all of it is rejected;
// an image tells nothing of what it undoes, and the work goes on counting.
TEST_P(RestoredStates, CoSimulationStatesGiveTheUninterruptedRun) {
  const std::size_t ny = shape().ny;
  Session point(unit(), fmi2CoSimulation, true);
  point.start();
  runOwn(point, input, StepsToPoint);
  fmi2FMUstate state = point.take();
  const Image image = point.image(state);
  const Work toPoint = terminate(point).kept;

  Session reference(unit(), fmi2CoSimulation, true);
  reference.start();
  runOwn(reference, input, StepsToPoint);
  const Derivatives atPoint = outputDerivatives(reference, ny);
  EXPECT_EQ(atPoint.status, fmi2OK) << reference.host.all();
  const Trace expected = continueRun(reference, ny);
  const Statistics whole = terminate(reference);
  EXPECT_EQ(whole.rejected, Work{});
  const Work afterPoint = whole.kept - toPoint;
  const Work own = workOf(unit(), otherInput, OwnSteps);

  Session fromMemory(unit(), fmi2CoSimulation, true);
  ownRunWithSlope(fromMemory);
  restoreInMemory(fromMemory, state);
  const Derivatives memoryAtPoint = outputDerivatives(fromMemory, ny);
  EXPECT_EQ(memoryAtPoint.status, fmi2OK);
  EXPECT_EQ(memoryAtPoint.values, atPoint.values);
  EXPECT_EQ(continueRun(fromMemory, ny), expected);
  const Statistics memory = terminate(fromMemory);
  EXPECT_EQ(memory.kept, afterPoint);
  EXPECT_EQ(memory.rejected, own);

  Session fromImage(unit(), fmi2CoSimulation, true);
  ownRunWithSlope(fromImage);
  fromImage.restore(image);
  expectNoInterval(fromImage, ny);
  EXPECT_EQ(continueRun(fromImage, ny), expected);
  const Statistics read = terminate(fromImage);
  EXPECT_EQ(read.kept, own + afterPoint);
  EXPECT_EQ(read.rejected, Work{});
  point.release(state);
}

// Model Exchange to co-simulation: a state in memory holds no integrator
// data, like an image, and both go on alike with the target's integrator
// restarted at the restored point.
TEST_P(RestoredStates, ModelExchangeStatesStepInCoSimulation) {
  const lifecycle::Shape sh = shape();
  // A state brings its logging switch: the statistics are logged with it.
  Session source(unit(), fmi2ModelExchange, true);
  ExchangeRun exchange{source, sh};
  exchange.start();
  exchange.run(input, StepsToPoint);
  const double point = exchange.t;
  fmi2FMUstate state = source.take();
  const Image image = source.image(state);
  const Work own = workOf(unit(), otherInput, OwnSteps);

  Session fromMemory(unit(), fmi2CoSimulation, true);
  ownRunWithSlope(fromMemory);
  restoreInMemory(fromMemory, state);
  EXPECT_EQ(fromMemory.time(), point);
  expectNoInterval(fromMemory, sh.ny);
  const Trace memoryRun = continueRun(fromMemory, sh.ny);
  const Statistics memory = terminate(fromMemory);

  Session fromImage(unit(), fmi2CoSimulation, true);
  ownRunWithSlope(fromImage);
  fromImage.restore(image);
  expectNoInterval(fromImage, sh.ny);
  EXPECT_EQ(continueRun(fromImage, sh.ny), memoryRun);
  const Statistics read = terminate(fromImage);

  EXPECT_EQ(memory.kept, read.kept);
  EXPECT_EQ(memory.rejected, Work{});
  EXPECT_EQ(read.rejected, Work{});
  EXPECT_GE(memory.kept.external, own.external + StepsAfter);
  source.release(state);
}

// Co-simulation to Model Exchange: the instance takes the point's outputs
// and goes on under its host from there, alike from memory and from an
// image.
TEST_P(RestoredStates, CoSimulationStatesRunUnderModelExchange) {
  const lifecycle::Shape sh = shape();
  Session point(unit(), fmi2CoSimulation);
  point.start();
  runOwn(point, input, StepsToPoint);
  Trace outputs;
  for (unsigned k = 0; k < sh.ny; ++k) outputs.push_back(point.get(outputRef(k)));
  fmi2FMUstate state = point.take();
  const Image image = point.image(state);

  auto continueUnderExchange = [&](auto restore) {
    Session target(unit(), fmi2ModelExchange);
    ExchangeRun exchange{target, sh};
    exchange.start();
    exchange.run(otherInput, OwnSteps);
    restore(target);
    Trace taken;
    for (unsigned k = 0; k < sh.ny; ++k) taken.push_back(target.get(outputRef(k)));
    EXPECT_EQ(taken, outputs);
    exchange.takeUp();
    EXPECT_EQ(exchange.t, point.time());
    return exchange.run(input, StepsAfter);
  };
  const Trace memoryRun =
      continueUnderExchange([&](Session& target) { restoreInMemory(target, state); });
  const Trace imageRun = continueUnderExchange([&](Session& target) { target.restore(image); });
  EXPECT_EQ(memoryRun, imageRun);
  EXPECT_EQ(memoryRun.size(), StepsAfter * (1 + sh.ny + sh.nx));
  point.release(state);
}

INSTANTIATE_TEST_SUITE_P(Units, RestoredStates, testing::ValuesIn(lifecycle::controllers()),
                         [](const testing::TestParamInfo<std::string>& unit) {
                           return unit.param;
                         });

}  // namespace

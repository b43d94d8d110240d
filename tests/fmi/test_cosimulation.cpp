// Co-simulation through the built units, as a host drives them: stepping
// across sample ticks, time events and state events, the restarts after
// changes, input and output derivatives, hostile step sizes, co-simulation
// calls on the wrong instance, long runs without warnings, and failures
// inside the integrator's callbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture_references.hpp"
#include "host.hpp"

namespace {

using testhost::Allocator;
using testhost::Host;
using testhost::Unit;

using testhost::reference;

// Corvel: its input (the measured objective) and its controller output.
constexpr fmi2ValueReference corvelInput = reference(0, 5, 0);
constexpr fmi2ValueReference corvelOutput = reference(1, 4, 2);

// One instance and its host.
struct Session {
  Unit& u;
  Host host;
  fmi2Component c = nullptr;

  explicit Session(const std::string& name, fmi2Type type = fmi2CoSimulation, bool logging = true)
      : u(testhost::unitNamed(name)) {
    c = u.fmi2Instantiate("cs", type, testhost::guidOf(name).c_str(), nullptr, &host.callbacks, 0,
                          logging ? 1 : 0);
    if (!c) throw std::runtime_error("instantiation failed");
  }
  ~Session() {
    if (c) u.fmi2FreeInstance(c);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  fmi2Status set(fmi2ValueReference vr, double value) { return u.fmi2SetReal(c, &vr, 1, &value); }
  double get(fmi2ValueReference vr) {
    double value = NAN;
    EXPECT_EQ(u.fmi2GetReal(c, &vr, 1, &value), fmi2OK);
    return value;
  }
  double time() {
    double t = NAN;
    EXPECT_EQ(u.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &t), fmi2OK);
    return t;
  }
  void setup(double stopTime = 0, bool stopTimeDefined = false, double startTime = 0) {
    ASSERT_EQ(u.fmi2SetupExperiment(c, 0, 0, startTime, stopTimeDefined, stopTime), fmi2OK);
  }
  void start() {
    setup();
    ASSERT_EQ(u.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK);
  }
  fmi2Status step(double h) { return u.fmi2DoStep(c, time(), h, fmi2True); }
  // Steps of h until `until` (within a fraction of h).
  void run(double until, double h) {
    while (time() < until - h / 4) ASSERT_EQ(step(h), fmi2OK) << host.all();
  }
};

// The fixture with one scenario and its parameters, instantiated for
// co-simulation and not yet initialised.
struct Parameters {
  double scenario = velkor::fixture::Events;
  double p1 = 1.0;
  double interval = 0.125;
  double eventTime = 0.5;
  double level = 1.0;
};

void configure(Session& s, const Parameters& p) {
  ASSERT_EQ(s.set(fx::scenario, p.scenario), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, p.p1), fmi2OK);
  ASSERT_EQ(s.set(fx::interval, p.interval), fmi2OK);
  ASSERT_EQ(s.set(fx::eventTime, p.eventTime), fmi2OK);
  ASSERT_EQ(s.set(fx::level, p.level), fmi2OK);
}

// x' = -x from 1, v' = p1 from 0: the integrator keeps to the solution, and
// every tick and time event that falls on a step end is handled in the step
// that ends there. The clock ticks at 0, T, 2T, ...
TEST(CoSimulation, StepsFollowTheEquationsAndHandleEventsAtStepEnds) {
  Session s("Fixture");
  configure(s, {.p1 = 2.0, .interval = 0.125, .eventTime = 0.5});
  s.start();
  EXPECT_EQ(s.get(fx::ticks), 1);
  for (int n = 1; n <= 16; ++n) {
    const bool beforeEvent = s.time() < 0.5;
    EXPECT_EQ(s.get(fx::y2), beforeEvent ? 0.0 : 1.0);
    ASSERT_EQ(s.step(0.125), fmi2OK) << s.host.all();
    const double t = 0.125 * n;
    EXPECT_EQ(s.time(), t);
    EXPECT_EQ(s.get(fx::ticks), n + 1) << "tick at the end of step " << n;
    EXPECT_EQ(s.get(fx::y2), t >= 0.5 ? 1.0 : 0.0);
    EXPECT_NEAR(s.get(fx::x), std::exp(-t), 1e-4);
    EXPECT_NEAR(s.get(fx::v), 2.0 * t, 1e-9);
  }
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

TEST(CoSimulation, TicksInsideAStepAreHandledOnTheWay) {
  Session s("Fixture");
  configure(s, {.interval = 0.1, .eventTime = 0.35});
  s.start();
  ASSERT_EQ(s.step(0.25), fmi2OK);
  EXPECT_EQ(s.get(fx::ticks), 3);  // 0, 0.1 and 0.2
  EXPECT_EQ(s.get(fx::y2), 0.0);
  ASSERT_EQ(s.step(0.25), fmi2OK);
  EXPECT_EQ(s.get(fx::ticks), 6);  // then 0.3, 0.4 and 0.5
  EXPECT_EQ(s.get(fx::y2), 1.0);   // the time event at 0.35
  EXPECT_NEAR(s.get(fx::x), std::exp(-0.5), 1e-4);
}

// The relation p1 > time turns false at t = p1 inside a step: a root of the
// event indicators, found by the integrator, handled there, and the step
// still ends where the host asked.
TEST(CoSimulation, StateEventInsideAStep) {
  Session s("Fixture");
  configure(s, {.scenario = velkor::fixture::Limiter, .p1 = 0.35});
  s.start();
  s.run(0.3, 0.1);
  EXPECT_EQ(s.get(fx::y), 1.0);
  ASSERT_EQ(s.step(0.1), fmi2OK) << s.host.all();
  EXPECT_NEAR(s.time(), 0.4, 1e-15);
  EXPECT_EQ(s.get(fx::y), 0.0);
  EXPECT_NEAR(s.get(fx::x), std::exp(-0.4), 1e-4);
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

// A state set during initialisation mode is where the integration starts:
// the integrator takes up the states that leaving initialisation computed.
TEST(CoSimulation, IntegrationStartsFromTheStatesOfTheExitOfInitialisation) {
  Session s("Fixture");
  configure(s, {});
  s.setup();
  ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
  ASSERT_EQ(s.set(fx::x, 4.0), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 3.0), fmi2OK);
  ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
  ASSERT_EQ(s.step(0.5), fmi2OK);
  EXPECT_NEAR(s.get(fx::x), 4.0 * std::exp(-0.5), 4e-4);
  EXPECT_NEAR(s.get(fx::v), 1.5, 1e-9);
}

// A state or parameter set between steps reaches the next step, also when a
// getter evaluated the model in between, and also through an empty step.
TEST(CoSimulation, ChangesBetweenStepsReachTheNextStep) {
  struct Case {
    const char* what;
    bool getterBetween;
    bool emptyStepBetween;
  };
  for (const Case& k : {Case{"set, step", false, false}, Case{"set, get, step", true, false},
                        Case{"set, empty step, step", false, true}}) {
    SCOPED_TRACE(k.what);
    Session s("Fixture");
    configure(s, {.interval = 100, .eventTime = 100});
    s.start();
    s.run(1.0, 0.25);
    ASSERT_EQ(s.set(fx::x, 2.0), fmi2OK);
    ASSERT_EQ(s.set(fx::p1, 5.0), fmi2OK);
    if (k.getterBetween) {
      EXPECT_EQ(s.get(fx::y), 0.0);
    }
    if (k.emptyStepBetween) {
      ASSERT_EQ(s.step(0), fmi2OK);
    }
    ASSERT_EQ(s.step(0.5), fmi2OK);
    EXPECT_NEAR(s.get(fx::x), 2.0 * std::exp(-0.5), 2e-4);
    EXPECT_NEAR(s.get(fx::v), 1.0 + 5.0 * 0.5, 1e-9);
  }
}

TEST(CoSimulation, EmptyStepKeepsTheTime) {
  Session s("Fixture");
  configure(s, {});
  s.start();
  s.run(0.25, 0.125);
  s.host.messages.clear();
  ASSERT_EQ(s.step(0), fmi2OK);
  EXPECT_EQ(s.time(), 0.25);
  EXPECT_FALSE(s.host.saw("fmi2DoStep", fmi2OK)) << "no completion message";
}

// An input ramp given by its slope crosses the level inside the step: the
// integrator finds the crossing on the extrapolated input.
TEST(CoSimulation, InputSlopesDriveTheStep) {
  for (const double slope : {0.0, 10.0}) {
    SCOPED_TRACE(slope);
    Session s("Fixture");
    configure(s, {.interval = 100, .eventTime = 100, .level = 0.55});
    s.start();
    const fmi2ValueReference u = fx::u;
    const fmi2Integer order = 1;
    ASSERT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &order, &slope), fmi2OK);
    ASSERT_EQ(s.step(0.25), fmi2OK) << s.host.all();
    EXPECT_EQ(s.get(fx::y), slope > 0 ? 1.0 : 0.0);
    // The ramp lived for that step only.
    const double held = s.get(fx::u);
    ASSERT_EQ(s.step(0.25), fmi2OK);
    EXPECT_EQ(s.get(fx::u), held);
  }
}

// An input ramp runs from the time and the value the input had when its
// slope was set: at the end of a step of h the input is u0 + slope * h,
// here from a start at t = 1 and a value set before the integrator
// existed. A crossing of the relation u > level on the way (the input
// starts far enough below the level for the relation to see it) is an
// event, and from there the input holds the value it had at the crossing.
TEST(CoSimulation, AnInputRampRunsFromWhereItWasSetUntilAnEvent) {
  const double u0 = 0.1, slope = 1.0, h = 0.25;
  struct Case {
    double level;
    double uAtEnd;
  };
  for (const Case& k : {Case{100, u0 + slope * h}, Case{0.3, 0.3}}) {
    SCOPED_TRACE(k.level);
    Session s("Fixture");
    configure(s, {.interval = 100, .eventTime = 100, .level = k.level});
    ASSERT_EQ(s.set(fx::u, u0), fmi2OK);
    s.start();
    s.run(1.0, 0.5);
    const fmi2ValueReference u = fx::u;
    const fmi2Integer order = 1;
    ASSERT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &order, &slope), fmi2OK);
    ASSERT_EQ(s.step(h), fmi2OK) << s.host.all();
    EXPECT_NEAR(s.get(fx::u), k.uAtEnd, 1e-9);
    EXPECT_EQ(s.get(fx::y), k.level < u0 + slope * h ? 1.0 : 0.0);
  }
}

TEST(CoSimulation, InputDerivativeRefusals) {
  Session s("Fixture");
  configure(s, {});
  const fmi2ValueReference u = fx::u;
  const fmi2Integer first = 1;
  const double slope = 1.0;
  EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &first, &slope), fmi2Error);
  EXPECT_TRUE(s.host.saw("fmi2EnterInitializationMode must be called before calling", fmi2Error));
  s.start();
  struct Case {
    fmi2ValueReference vr;
    fmi2Integer order;
    std::size_t nvr;
    const char* message;
  };
  for (const Case& k :
       {Case{fx::u, 2, 1, "derivative order 2 is not supported"},
        Case{fx::y, 1, 1, "variable is not input"}, Case{reference(0, 5, 7), 1, 1, "out of range"},
        Case{fx::u, 1, 2, "invalid nvr = 2 (number of inputs = 1)"},
        Case{fx::u, 1, 0, "invalid nvr = 0"}}) {
    SCOPED_TRACE(k.message);
    s.host.messages.clear();
    const fmi2ValueReference vr[2] = {k.vr, k.vr};
    const fmi2Integer order[2] = {k.order, k.order};
    const double value[2] = {1.0, 1.0};
    EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, vr, k.nvr, order, value), fmi2Error);
    EXPECT_TRUE(s.host.saw(k.message, fmi2Error)) << s.host.all();
  }
  EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, nullptr, &slope), fmi2Error);
  // None of them switched a ramp on.
  ASSERT_EQ(s.step(0.25), fmi2OK);
  EXPECT_EQ(s.get(fx::u), 0.0);
  ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &first, &slope), fmi2Error);
}

// First-order output derivatives are backward differences over the last
// integration interval: y2 jumps from 0 to 1 at the time event 0.5, which
// ends the step [0.25, 0.5].
TEST(CoSimulation, OutputDerivativesAreBackwardDifferences) {
  Session s("Fixture");
  configure(s, {.interval = 100, .eventTime = 0.5});
  s.start();
  const fmi2ValueReference vr[2] = {fx::y2, fx::y2};
  const fmi2Integer orders[2] = {1, 2};
  double d[2] = {NAN, NAN};
  // Before the first step the interval is empty.
  ASSERT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, vr, 2, orders, d), fmi2Warning);
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], 0.0);
  EXPECT_TRUE(s.host.saw("time interval for estimate is 0.000000, returning 0", fmi2Warning));
  s.run(0.25, 0.25);
  ASSERT_EQ(s.step(0.25), fmi2OK);
  ASSERT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, vr, 2, orders, d), fmi2OK);
  EXPECT_DOUBLE_EQ(d[0], (1.0 - 0.0) / 0.25);
  EXPECT_EQ(d[1], 0.0);
  ASSERT_EQ(s.step(0.25), fmi2OK);
  ASSERT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, vr, 1, orders, d), fmi2OK);
  EXPECT_EQ(d[0], 0.0);

  struct Case {
    fmi2ValueReference vr;
    fmi2Integer order;
    std::size_t nvr;
    const char* message;
  };
  for (const Case& k :
       {Case{fx::y2, 0, 1, "derivative order 0 is not allowed"},
        Case{fx::u, 1, 1, "variable is not output"}, Case{reference(1, 4, 9), 1, 1, "out of range"},
        Case{fx::y2, 1, 3, "invalid nvr = 3 (number of outputs = 2)"}}) {
    SCOPED_TRACE(k.message);
    s.host.messages.clear();
    const fmi2ValueReference refs[3] = {k.vr, k.vr, k.vr};
    const fmi2Integer order[3] = {k.order, k.order, k.order};
    double out[3] = {};
    EXPECT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, refs, k.nvr, order, out), fmi2Error);
    EXPECT_TRUE(s.host.saw(k.message, fmi2Error)) << s.host.all();
  }
}

// A run that starts late has nothing to estimate from before its first
// step: the interval is empty, not the distance back to time 0. The
// relation u > level holds from the start, so the output is 1 throughout.
TEST(CoSimulation, OutputDerivativesOfALateStartBeginWithAnEmptyInterval) {
  Session s("Fixture");
  configure(s, {.interval = 100, .eventTime = 100, .level = -1});
  s.setup(0, false, 2.0);
  const fmi2ValueReference vr = fx::y;
  const fmi2Integer order = 1;
  double d = NAN;
  auto expectEmptyInterval = [&] {
    ASSERT_EQ(s.get(fx::y), 1.0);
    s.host.messages.clear();
    d = NAN;
    ASSERT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, &vr, 1, &order, &d), fmi2Warning);
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(s.host.saw("time interval for estimate is 0.000000, returning 0", fmi2Warning));
  };
  ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
  expectEmptyInterval();
  ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
  expectEmptyInterval();
  ASSERT_EQ(s.step(0.5), fmi2OK);
  ASSERT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, &vr, 1, &order, &d), fmi2OK);
  EXPECT_EQ(d, 0.0);  // constant over the step
}

// Step sizes and communication points that no integration can take: a
// message, fmi2Warning, and the instance steps on as if nothing happened.
TEST(CoSimulation, HostileStepsChangeNothing) {
  Session reference("Fixture");
  configure(reference, {});
  reference.start();
  reference.run(0.5, 0.125);

  Session s("Fixture");
  configure(s, {});
  s.start();
  s.run(0.25, 0.125);
  struct Case {
    double tc;  // offset from the current time, or NaN
    double h;
    const char* message;
  };
  for (const Case& k :
       {Case{0, NAN, "invalid step"}, Case{0, INFINITY, "invalid step"},
        Case{0, -INFINITY, "invalid step"}, Case{0, -0.125, "invalid step"},
        Case{NAN, 0.125, "invalid step"}, Case{1e-3, 0.125, "currentCommunicationPoint = "}}) {
    SCOPED_TRACE(k.h);
    s.host.messages.clear();
    const double tc = std::isnan(k.tc) ? NAN : s.time() + k.tc;
    EXPECT_EQ(s.u.fmi2DoStep(s.c, tc, k.h, fmi2True), fmi2Error);
    EXPECT_TRUE(s.host.saw(k.message, fmi2Error)) << s.host.all();
    EXPECT_EQ(s.time(), 0.25);
  }
  s.run(0.5, 0.125);
  EXPECT_EQ(s.get(fx::x), reference.get(fx::x));
  EXPECT_EQ(s.get(fx::ticks), reference.get(fx::ticks));
}

// A communication point within eps(t) = (|t| + 1) * 2^-50 of the current
// time stands for it, and the step then ends at tc + h; one just beyond is
// refused and changes nothing.
TEST(CoSimulation, CommunicationPointsWithinTheTimeToleranceAreTaken) {
  const double t = 0.25, h = 0.125, eps = (t + 1) * 0x1p-50;
  struct Case {
    double offset;
    fmi2Status status;
  };
  for (const Case& k : {Case{0.9 * eps, fmi2OK}, Case{-0.9 * eps, fmi2OK},
                        Case{1.1 * eps, fmi2Error}, Case{-1.1 * eps, fmi2Error}}) {
    SCOPED_TRACE(k.offset / eps);
    Session s("Fixture");
    configure(s, {});
    s.start();
    s.run(t, h);
    ASSERT_EQ(s.time(), t);
    const double tc = t + k.offset;
    EXPECT_EQ(s.u.fmi2DoStep(s.c, tc, h, fmi2True), k.status) << s.host.all();
    EXPECT_EQ(s.time(), k.status == fmi2OK ? tc + h : t);
  }
}

// The integrator's relative tolerance: 1e-5 unless the host gives one; a
// given tolerance of 0 or less is 1e-5 as well. x' = -x from 1 is exp(-t).
TEST(CoSimulation, ToleranceOfTheIntegrator) {
  auto xAtOne = [](fmi2Boolean defined, double tolerance) {
    Session s("Fixture");
    configure(s, {});
    EXPECT_EQ(s.u.fmi2SetupExperiment(s.c, defined, tolerance, 0, 0, 0), fmi2OK);
    EXPECT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
    EXPECT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
    s.run(1.0, 0.25);
    return s.get(fx::x);
  };
  const double byDefault = xAtOne(fmi2False, 0);
  EXPECT_NEAR(byDefault, std::exp(-1.0), 1e-4);
  struct Case {
    fmi2Boolean defined;
    double tolerance;
  };
  for (const Case& k :
       {Case{fmi2False, 1e-2}, Case{fmi2True, 0.0}, Case{fmi2True, -1.0}, Case{fmi2True, 1e-5}}) {
    SCOPED_TRACE(k.tolerance);
    EXPECT_EQ(xAtOne(k.defined, k.tolerance), byDefault);
  }
  const double loose = xAtOne(fmi2True, 1e-2);
  EXPECT_NE(loose, byDefault);
  EXPECT_NEAR(loose, std::exp(-1.0), 1e-1);
}

// The Jacobians that the statistics at terminate report, and the model
// evaluations that the fixture counted while they were formed.
struct JacobianCount {
  long jacobians = -1;
  double evaluations = -1;
};
JacobianCount terminateAndCountJacobians(Session& s) {
  EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  const std::string mark = "Number of Jacobian-evaluations (direct)  : ";
  JacobianCount count;
  for (const testhost::Message& m : s.host.messages)
    if (const std::size_t at = m.text.find(mark); at != std::string::npos)
      count.jacobians = std::stol(m.text.substr(at + mark.size()));
  count.evaluations = s.get(testhost::auxiliaryRef(fx::JacobianEvaluations));
  return count;
}

// The fixture's two states form one column group: each Jacobian that CVODE
// forms costs one evaluation of the model, not one per state, and the
// statistics count each Jacobian once, also across restarts that follow
// each other without integration between them (steps of size 0).
TEST(CoSimulation, EachJacobianCostsOneEvaluationPerGroupAndCountsOnce) {
  Session s("Fixture");
  configure(s, {});
  s.start();
  s.run(1.0, 0.25);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(s.step(0), fmi2OK) << s.host.all();
  const JacobianCount count = terminateAndCountJacobians(s);
  ASSERT_GT(count.jacobians, 0) << s.host.all();
  EXPECT_EQ(count.evaluations, static_cast<double>(count.jacobians));
}

// At rest on the edge of the model's domain (x relaxes to p1, and x > p1 is
// a model error), x stays where it is and every Jacobian is formed from
// inside the domain. At x = 0 the grouped evaluation fails, and the plain
// columns follow: x's column after one retry with the increment -inc/5, v's
// at once, four evaluations per Jacobian. A negative state is perturbed
// downwards, away from an edge above it: at x = -0.5 the grouped
// evaluation succeeds, one evaluation per Jacobian.
TEST(CoSimulation, AJacobianAtTheEdgeOfTheDomainIsFormedInsideIt) {
  struct Case {
    double edge;
    double evaluationsPerJacobian;
  };
  for (const Case& k : {Case{0.0, 4}, Case{-0.5, 1}}) {
    SCOPED_TRACE(k.edge);
    Session s("Fixture");
    configure(s, {.scenario = velkor::fixture::DomainEdge, .p1 = k.edge});
    ASSERT_EQ(s.set(fx::x, k.edge), fmi2OK);
    s.start();
    s.run(1.0, 0.25);
    EXPECT_EQ(s.get(fx::x), k.edge);
    const JacobianCount count = terminateAndCountJacobians(s);
    ASSERT_GT(count.jacobians, 0) << s.host.all();
    EXPECT_EQ(count.evaluations, k.evaluationsPerJacobian * static_cast<double>(count.jacobians))
        << s.host.all();
  }
}

TEST(CoSimulation, StepsOutsideTheSteppingMode) {
  Session s("Fixture");
  configure(s, {});
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0, 0.1, fmi2True), fmi2Error);
  s.setup();
  ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0, 0.1, fmi2True), fmi2Error);
  EXPECT_TRUE(s.host.saw("Initialization must be finished before calling fmiDoStep", fmi2Error));
  ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
  ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0, 0.1, fmi2True), fmi2Error);
  EXPECT_TRUE(s.host.saw("model is terminated", fmi2Error));
  EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2Warning);
  EXPECT_TRUE(s.host.saw("already terminated, ignoring call", fmi2Warning));
}

// An instance that was never initialised has no terminal section to run:
// terminate evaluates nothing.
TEST(CoSimulation, TerminateBeforeInitialisationRunsNoTerminalSection) {
  Session s("Fixture");
  configure(s, {});
  ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK) << s.host.all();
  EXPECT_EQ(s.get(fx::evaluations), 0.0);
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

// With a stop time of 1, a step end within 2 * eps(1) of it is cut back to
// it; one beyond is refused.
TEST(CoSimulation, StopTime) {
  Session s("Fixture");
  configure(s, {});
  s.setup(1.0, true);
  ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
  ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
  s.run(0.5, 0.25);
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0.5, 0.5 + 1e-12, fmi2True), fmi2Error);
  EXPECT_TRUE(s.host.saw("trying to compute past tStop", fmi2Error));
  EXPECT_EQ(s.time(), 0.5);
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0.5, 0.5 + 2e-15, fmi2True), fmi2OK);
  EXPECT_EQ(s.time(), 1.0);
  EXPECT_TRUE(s.host.saw("Reducing communicationStepSize", fmi2OK));

  // The bound is that of the stop time, however far from it the step
  // starts: a step from 0 may end 1e-12 past a stop time of 1000, within
  // 2 * eps(1000) = 1.8e-12.
  Session far("Fixture");
  configure(far, {.interval = 100, .eventTime = 100});
  far.setup(1000.0, true);
  ASSERT_EQ(far.u.fmi2EnterInitializationMode(far.c), fmi2OK);
  ASSERT_EQ(far.u.fmi2ExitInitializationMode(far.c), fmi2OK);
  EXPECT_EQ(far.u.fmi2DoStep(far.c, 0, 1000 + 1e-12, fmi2True), fmi2OK) << far.host.all();
  EXPECT_EQ(far.time(), 1000.0);
}

// The co-simulation calls on a Model Exchange instance: refused, nothing
// changes.
TEST(CoSimulation, ModelExchangeInstanceRefusesCoSimulationCalls) {
  Session s("Fixture", fmi2ModelExchange);
  configure(s, {});
  s.setup();
  ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
  ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
  const fmi2ValueReference u = fx::u, y = fx::y;
  const fmi2Integer order = 1;
  double value = 1.0;
  fmi2Status status = fmi2OK;
  fmi2Boolean flag = 0;
  int integer = 0;
  fmi2String text = nullptr;
  const std::vector<fmi2Status> results = {
      s.u.fmi2DoStep(s.c, 0, 0.1, fmi2True),
      s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &order, &value),
      s.u.fmi2GetRealOutputDerivatives(s.c, &y, 1, &order, &value),
      s.u.fmi2CancelStep(s.c),
      s.u.fmi2GetStatus(s.c, fmi2DoStepStatus, &status),
      s.u.fmi2GetRealStatus(s.c, fmi2LastSuccessfulTime, &value),
      s.u.fmi2GetIntegerStatus(s.c, fmi2DoStepStatus, &integer),
      s.u.fmi2GetBooleanStatus(s.c, fmi2Terminated, &flag),
      s.u.fmi2GetStringStatus(s.c, fmi2DoStepStatus, &text),
  };
  for (fmi2Status r : results) EXPECT_EQ(r, fmi2Error);
  std::size_t refusals = 0;
  for (const auto& m : s.host.messages)
    refusals += m.text.find("only available for fmuType fmi2CoSimulation") != std::string::npos;
  EXPECT_EQ(refusals, results.size());
  EXPECT_EQ(value, 1.0);
}

TEST(CoSimulation, StatusQueries) {
  Session s("Fixture");
  configure(s, {.scenario = velkor::fixture::Terminate, .p1 = 10.0});
  s.start();
  s.run(0.5, 0.25);
  fmi2Status status = fmi2OK;
  fmi2Boolean terminated = 1;
  EXPECT_EQ(s.u.fmi2CancelStep(s.c), fmi2Discard);
  EXPECT_EQ(s.u.fmi2GetStatus(s.c, fmi2DoStepStatus, &status), fmi2Discard);
  EXPECT_EQ(s.u.fmi2GetBooleanStatus(s.c, fmi2Terminated, &terminated), fmi2OK);
  EXPECT_EQ(terminated, 0);
  EXPECT_EQ(s.u.fmi2GetBooleanStatus(s.c, fmi2DoStepStatus, &terminated), fmi2Discard);
  EXPECT_EQ(s.u.fmi2GetRealStatus(s.c, fmi2LastSuccessfulTime, nullptr), fmi2Error);
  // The model asks to terminate at the event update of an empty step.
  ASSERT_EQ(s.set(fx::p1, 0.4), fmi2OK);
  EXPECT_EQ(s.step(0), fmi2Discard);
  EXPECT_TRUE(s.host.saw("simulation terminated by model", fmi2Discard));
  EXPECT_EQ(s.u.fmi2GetBooleanStatus(s.c, fmi2Terminated, &terminated), fmi2OK);
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(s.step(0.25), fmi2Error);
  EXPECT_TRUE(s.host.saw("model is terminated", fmi2Error));
}

// A failure inside a callback of the running integrator terminates the
// instance; the integrator is released only after it has returned.
TEST(CoSimulation, FailureInsideTheIntegratorEndsTheInstanceCleanly) {
  const long before = Allocator::live;
  for (const double scenario :
       {double(velkor::fixture::Terminate), double(velkor::fixture::ModelErrorAt)}) {
    SCOPED_TRACE(scenario);
    {
      Session s("Fixture");
      configure(s, {.scenario = scenario, .p1 = 0.55});
      s.start();
      s.run(0.5, 0.25);
      EXPECT_EQ(s.step(0.25), fmi2Error) << s.host.all();
      EXPECT_TRUE(s.host.saw("integration_step failed", fmi2Error)) << s.host.all();
      // The integrator went (statistics printed) after CVODE had returned
      // with its own account of the failure.
      std::size_t failure = 0, statistics = 0;
      for (std::size_t i = 0; i < s.host.messages.size(); ++i) {
        const std::string& text = s.host.messages[i].text;
        if (!failure && text.find("CVODE: CVode failed with") != std::string::npos) failure = i + 1;
        if (!statistics && text.find("Sundials CVode Statistics") != std::string::npos)
          statistics = i + 1;
      }
      EXPECT_GT(failure, 0u) << s.host.all();
      EXPECT_GT(statistics, failure) << s.host.all();
      EXPECT_EQ(s.step(0.25), fmi2Error);
      EXPECT_TRUE(s.host.saw("model is terminated", fmi2Error));
      EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2Warning);
    }
    EXPECT_EQ(Allocator::live, before);
  }
}

// Long runs at a step size that does not divide the ticks exactly: tiny
// remainders are integrated with an explicit first step, quietly, and
// nothing at fmi2Warning or above reaches the host.
TEST(CoSimulation, LongRunsStayQuiet) {
  {
    Session s("Corvel");
    s.start();
    for (int n = 0; n < 5000; ++n) {
      const double y = s.get(corvelOutput);
      ASSERT_EQ(s.set(corvelInput, -(y - 3) * (y - 3)), fmi2OK);
      ASSERT_EQ(s.step(0.1), fmi2OK) << s.host.all();
    }
    EXPECT_NEAR(s.time(), 500.0, 1e-9);
    EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u);
    ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
    EXPECT_TRUE(s.host.saw("Grouping used                            : no"));
    EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u);
  }
  {
    Session s("Fixture");
    configure(s, {.interval = 0.1, .eventTime = 7.3});
    s.start();
    for (int n = 0; n < 1000; ++n) {
      ASSERT_EQ(s.set(fx::u, std::sin(0.05 * n) * 2), fmi2OK);
      ASSERT_EQ(s.step(0.1), fmi2OK) << s.host.all();
    }
    EXPECT_NEAR(s.get(fx::ticks), 1001, 1);  // the last tick may fall just past the end
    EXPECT_NEAR(s.get(fx::x), std::exp(-100.0), 1e-5);
    ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
    EXPECT_TRUE(s.host.saw("Grouping used                            : yes"));
    EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
  }
}

// The internal steps of a run, from the statistics printed at terminate.
long internalSteps(Session& s) {
  s.host.messages.clear();
  EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  const std::string mark = "Number of internal steps                 : ";
  for (const auto& m : s.host.messages) {
    const auto at = m.text.find(mark);
    if (at != std::string::npos) return std::stol(m.text.substr(at + mark.size()));
  }
  ADD_FAILURE() << "no statistics";
  return -1;
}

// A step of one ulp right after a restart is too short for the integrator
// to choose its first step: the step sets one explicitly, for that call
// only, and says so quietly.
TEST(CoSimulation, ATargetTooCloseToStartIsReachedWithAnExplicitFirstStep) {
  long steps[2] = {};
  for (const bool tiny : {false, true}) {
    Session s("Fixture");
    configure(s, {.interval = 0.125, .eventTime = 100});
    s.start();
    s.run(0.5, 0.125);  // a tick at 0.5 restarts the integrator there
    if (tiny) {
      const double h = std::nextafter(0.5, 1.0) - 0.5;
      ASSERT_EQ(s.step(h), fmi2OK) << s.host.all();
      EXPECT_TRUE(s.host.saw("Internal step too small at t = 0.500000", fmi2OK)) << s.host.all();
      EXPECT_EQ(s.time(), 0.5 + h);
    }
    s.run(2.5, 0.125);
    EXPECT_NEAR(s.get(fx::x), std::exp(-2.5), 1e-4);
    EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
    steps[tiny] = internalSteps(s);
  }
  // Growing back from the one short step costs a few dozen internal steps;
  // the 16 restarts after it choose their own first steps again. Kept for
  // them, an explicit step of one ulp would cost each of them several more.
  EXPECT_LE(steps[1], steps[0] + 50);
}

// A host point that misses a tick by a rounding error (steps of 0.1 added
// up reach 0.6 one ulp below the tick 6 * 0.1) shows the tick in the step
// that ends there, and the integrator goes on from the host's point: a next
// step of one ulp, which ends on the tick's time, is taken as any other.
TEST(CoSimulation, AfterATickJustPastItsEndTheNextStepStartsAtTheHostsPoint) {
  Session s("Fixture");
  configure(s, {.interval = 0.1, .eventTime = 100});
  s.start();
  double t = 0;
  for (int k = 0; k < 6; ++k, t += 0.1) ASSERT_EQ(s.u.fmi2DoStep(s.c, t, 0.1, fmi2True), fmi2OK);
  ASSERT_LT(t, 6 * 0.1);
  EXPECT_EQ(s.get(fx::ticks), 7);  // at 0 and the six after it
  const double ulp = std::nextafter(t, 1.0) - t;
  ASSERT_EQ(s.u.fmi2DoStep(s.c, t, ulp, fmi2True), fmi2OK) << s.host.all();
  EXPECT_EQ(s.time(), t + ulp);
  EXPECT_EQ(s.get(fx::ticks), 7);
  s.run(1.0, 0.1);
  EXPECT_NEAR(s.get(fx::x), std::exp(-s.time()), 2e-4);
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

// The end of an input ramp is a change like any other: the step after it
// restarts the integrator, which then builds its steps up again. The input
// reaches no state and the level is out of reach, so without that restart
// the two runs would integrate alike.
TEST(CoSimulation, TheEndOfAnInputRampRestartsTheNextStep) {
  long steps[2] = {};
  for (const bool ramp : {false, true}) {
    Session s("Fixture");
    configure(s, {.interval = 100, .eventTime = 100, .level = 100});
    s.start();
    if (ramp) {
      const fmi2ValueReference u = fx::u;
      const fmi2Integer order = 1;
      const double slope = 1.0;
      ASSERT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &order, &slope), fmi2OK);
    }
    ASSERT_EQ(s.step(0.5), fmi2OK);
    ASSERT_EQ(s.step(0.5), fmi2OK);
    EXPECT_NEAR(s.get(fx::x), std::exp(-1.0), 1e-4);
    steps[ramp] = internalSteps(s);
  }
  EXPECT_GT(steps[1], steps[0]);
}

// The integrator's set-up runs out of the host's memory at each of its
// allocations in turn: initialisation fails with fmi2Fatal, says why and
// leaves nothing allocated. Once the integrator stands but for its input
// and output arrays, its statistics are printed on the way out.
TEST(CoSimulation, SetUpOutOfMemoryFailsCleanly) {
  const long baseline = Allocator::live;
  bool entered = false;
  int withStatistics = 0, withoutStatistics = 0;
  for (long n = 1; !entered && n < 50; ++n) {
    SCOPED_TRACE(n);
    {
      Session s("Fixture");
      configure(s, {});
      s.setup();
      Allocator::reset(n);
      const fmi2Status status = s.u.fmi2EnterInitializationMode(s.c);
      Allocator::reset();
      entered = status == fmi2OK;
      if (!entered) {
        EXPECT_EQ(status, fmi2Fatal) << s.host.all();
        EXPECT_TRUE(s.host.saw("memory allocation failed", fmi2Error)) << s.host.all();
        ++(s.host.saw("Sundials CVode Statistics") ? withStatistics : withoutStatistics);
        EXPECT_EQ(s.u.fmi2DoStep(s.c, 0, 0.1, fmi2True), fmi2Error);
      }
    }
    EXPECT_EQ(Allocator::live, baseline);
  }
  EXPECT_TRUE(entered);
  EXPECT_EQ(withStatistics, 3);  // slopes, base values, saved outputs
  EXPECT_GE(withoutStatistics, 1);
}

// A model that asks the integrator to stop after its current internal step
// gets an event update there, inside the communication step, which then
// goes on to its end.
TEST(CoSimulation, StepStopRequestEndsTheInternalStepWithAnEvent) {
  Session s("Fixture");
  configure(s, {.scenario = velkor::fixture::StepStop, .p1 = 0.45});
  s.start();
  ASSERT_EQ(s.step(1.0), fmi2OK) << s.host.all();
  EXPECT_EQ(s.time(), 1.0);
  EXPECT_EQ(s.get(fx::stopRequested), 2.0);
  const double stopped = s.get(fx::stopTime);
  EXPECT_GE(stopped, 0.45);
  EXPECT_LT(stopped, 1.0);
  EXPECT_NEAR(s.get(fx::x), std::exp(-1.0), 2e-4);
  EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
}

// A model that integrates itself: no integrator, one event update per point
// of its fixed grid, the time left at the last grid point reached, and the
// calls that need the integrator refused.
TEST(CoSimulation, InlineIntegrationStepsOnTheModelsGrid) {
  Session s("Fixture");
  configure(s, {.scenario = velkor::fixture::Inline, .p1 = 0.1});
  s.start();
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.0, 0.25, fmi2True), fmi2OK) << s.host.all();
  EXPECT_DOUBLE_EQ(s.time(), 0.2);
  EXPECT_EQ(s.get(fx::x), std::exp(-s.time()));
  // Within one and a half grid steps of the time, a communication point is
  // accepted.
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.25, 0.25, fmi2True), fmi2OK) << s.host.all();
  EXPECT_DOUBLE_EQ(s.time(), 0.5);
  EXPECT_EQ(s.get(fx::x), std::exp(-s.time()));
  EXPECT_EQ(s.u.fmi2DoStep(s.c, 0.9, 0.1, fmi2True), fmi2Error);
  const fmi2ValueReference u = fx::u, y = fx::y;
  const fmi2Integer order = 1;
  double value = 1.0;
  EXPECT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &u, 1, &order, &value), fmi2Error);
  EXPECT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, &y, 1, &order, &value), fmi2Error);
  EXPECT_TRUE(s.host.saw("is not suported with inline integration", fmi2Error));
  // A state of it restores without an integrator.
  fmi2FMUstate state = nullptr;
  ASSERT_EQ(s.u.fmi2GetFMUstate(s.c, &state), fmi2OK);
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.5, 0.5, fmi2True), fmi2OK);
  ASSERT_EQ(s.u.fmi2SetFMUstate(s.c, state), fmi2OK);
  EXPECT_DOUBLE_EQ(s.time(), 0.5);
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.5, 0.3, fmi2True), fmi2OK);
  EXPECT_DOUBLE_EQ(s.time(), 0.8);
  // A step that reaches no grid point leaves the time where it is, and the
  // next step goes on from the grid point after it; its communication
  // point, 1.2 grid steps off the time, is within the slack.
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.8, 0.05, fmi2True), fmi2OK) << s.host.all();
  EXPECT_DOUBLE_EQ(s.time(), 0.8);
  ASSERT_EQ(s.u.fmi2DoStep(s.c, 0.92, 0.03, fmi2True), fmi2OK) << s.host.all();
  EXPECT_DOUBLE_EQ(s.time(), 0.9);
  EXPECT_EQ(s.get(fx::x), std::exp(-s.time()));
  ASSERT_EQ(s.u.fmi2FreeFMUstate(s.c, &state), fmi2OK);
  ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  EXPECT_FALSE(s.host.saw("Sundials CVode Statistics"));

  // A grid of step 0 would never reach the end of a step.
  Session still("Fixture");
  configure(still, {.scenario = velkor::fixture::Inline, .p1 = 0.0});
  still.start();
  EXPECT_EQ(still.u.fmi2DoStep(still.c, 0.0, 0.25, fmi2True), fmi2Error);
  EXPECT_TRUE(still.host.saw("fixed step size 0 of inline integration is not positive", fmi2Error));
  EXPECT_EQ(still.time(), 0.0);
  EXPECT_EQ(still.u.fmi2DoStep(still.c, 0.0, 0.25, fmi2True), fmi2Error);
  EXPECT_TRUE(still.host.saw("model is terminated", fmi2Error));
}

TEST(CoSimulation, StepFinishedCallbackIsNotUsed) {
  Host host;
  host.callbacks.stepFinished = [](fmi2ComponentEnvironment, fmi2Status) { FAIL(); };
  Unit& u = testhost::unitNamed("Fixture");
  fmi2Component c = u.fmi2Instantiate("cs", fmi2CoSimulation, testhost::guidOf("Fixture").c_str(),
                                      nullptr, &host.callbacks, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(host.saw("asynchronous fmiDoStep is not supported", fmi2Warning));
  u.fmi2FreeInstance(c);
}

}  // namespace

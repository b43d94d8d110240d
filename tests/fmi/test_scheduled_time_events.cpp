// A time event that the event update of a state event schedules: in
// co-simulation it is handled at its own time even when it falls inside the
// communication step that found the state event, and a Model Exchange host
// that stops where the model asks sees it at the same time.
//
// The fixture's decaying state x = exp(-t) from 1 crosses the level at
// t = -ln(level); the event there asks for a time event p1 later, which the
// model records when it is reached.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture_references.hpp"
#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;

constexpr fmi2ValueReference crossed = testhost::auxiliaryRef(fx::Crossed);
constexpr fmi2ValueReference crossingTime = testhost::auxiliaryRef(fx::CrossingTime);
constexpr fmi2ValueReference timerTime = testhost::auxiliaryRef(fx::TimerTime);

constexpr std::size_t indicatorCount = 2 * fx::RelationCount;

// The time tolerance of the step logic: (|t| + 1) * 2^-50.
double timeTolerance(double t) { return (std::fabs(t) + 1) * std::ldexp(1.0, -50); }

struct Case {
  double level;
  double p1;
  std::vector<double> stepEnds;  // communication points after the start at 0
};

void configure(Instance& i, const Case& k) {
  ASSERT_EQ(i.setReal(fx::scenario, fx::TimerAfterCrossing), fmi2OK);
  ASSERT_EQ(i.setReal(fx::p1, k.p1), fmi2OK);
  ASSERT_EQ(i.setReal(fx::level, k.level), fmi2OK);
}

// A tight integration tolerance (co-simulation's own) brings the
// integrator's crossing close to the exact one.
void initialise(Instance& i, bool coSimulation) {
  ASSERT_EQ(i.unit.fmi2SetupExperiment(i.c, coSimulation, 1e-9, 0, 0, 0), fmi2OK);
  ASSERT_EQ(i.unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  ASSERT_EQ(i.unit.fmi2ExitInitializationMode(i.c), fmi2OK);
}

// What the model recorded of the two events.
struct Observed {
  double crossing = NAN;
  double timer = NAN;
};

Observed observe(Instance& i) {
  EXPECT_EQ(i.real(crossed), 1.0);
  EXPECT_EQ(i.real(fx::y2), 1.0);
  return {i.real(crossingTime), i.real(timerTime)};
}

// Co-simulation with the given communication steps; the time event lies in
// the last one.
Observed coSimulate(const Case& k, Host& host) {
  Instance i(testhost::unitNamed("Fixture"), host, fmi2CoSimulation, testhost::guidOf("Fixture"));
  configure(i, k);
  initialise(i, true);
  double t = 0;
  for (const double end : k.stepEnds) {
    EXPECT_EQ(i.unit.fmi2DoStep(i.c, t, end - t, fmi2True), fmi2OK) << host.all();
    t = end;
    double reached = NAN;
    EXPECT_EQ(i.unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
    EXPECT_EQ(reached, end);
    EXPECT_NEAR(i.real(fx::x), std::exp(-end), 1e-6);
    if (end != k.stepEnds.back()) {
      EXPECT_EQ(i.real(fx::y2), 0.0) << "timer before its time";
    }
  }
  return observe(i);
}

// Model Exchange as a host with the exact solution would run it: steps of
// 1/64 shortened to the announced event time, and a root of the event
// indicators located by bisection, the event taken at the end of the bracket
// where the indicators have changed.
Observed exchange(const Case& k, Host& host, double& announced) {
  Instance i(testhost::unitNamed("Fixture"), host, fmi2ModelExchange, testhost::guidOf("Fixture"));
  configure(i, k);
  initialise(i, false);
  testhost::Unit& u = i.unit;
  auto moveTo = [&](double t) {
    const double x[fx::StateCount] = {std::exp(-t), k.p1 * t};
    EXPECT_EQ(u.fmi2SetTime(i.c, t), fmi2OK);
    EXPECT_EQ(u.fmi2SetContinuousStates(i.c, x, fx::StateCount), fmi2OK);
  };
  std::vector<double> z(indicatorCount), zBefore(indicatorCount);
  auto changed = [&]() {
    EXPECT_EQ(u.fmi2GetEventIndicators(i.c, z.data(), indicatorCount), fmi2OK);
    for (std::size_t n = 0; n < indicatorCount; ++n)
      if ((z[n] > 0) != (zBefore[n] > 0)) return true;
    return false;
  };
  fmi2EventInfo info = testhost::iterateEvent(i);
  EXPECT_EQ(u.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  EXPECT_EQ(u.fmi2GetEventIndicators(i.c, zBefore.data(), indicatorCount), fmi2OK);
  const double end = k.stepEnds.back();
  announced = NAN;
  for (double t = 0; t < end;) {
    double next = std::fmin(t + 1.0 / 64, end);
    bool event = info.nextEventTimeDefined && info.nextEventTime <= next;
    if (event) next = info.nextEventTime;
    moveTo(next);
    if (changed()) {
      double below = t;
      for (int n = 0; n < 100 && next - below > timeTolerance(next); ++n) {
        const double mid = below + (next - below) / 2;
        moveTo(mid);
        if (changed())
          next = mid;
        else
          below = mid;
      }
      moveTo(next);
      event = true;
    }
    fmi2Boolean enter = 0, terminate = 0;
    EXPECT_EQ(u.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate), fmi2OK);
    if (event || enter) {
      const bool first = i.real(crossed) == 0;
      EXPECT_EQ(u.fmi2EnterEventMode(i.c), fmi2OK);
      info = testhost::iterateEvent(i);
      if (first && i.real(crossed) == 1 && info.nextEventTimeDefined)
        announced = info.nextEventTime;
      EXPECT_EQ(u.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
      EXPECT_EQ(u.fmi2GetEventIndicators(i.c, zBefore.data(), indicatorCount), fmi2OK);
    } else {
      zBefore = z;
    }
    t = next;
  }
  return observe(i);
}

// One long step across both events, and two steps with the time event in
// the second: the state event is found where x meets the level, the time
// event p1 later is handled at its own time, not at the end of the step, and
// the step still ends where the host asked.
TEST(ScheduledTimeEvents, HandledAtTheirTimeInsideAStepAsInModelExchange) {
  const Case cases[] = {
      {0.5, 0.25, {4.0}},
      {0.8, 1.5, {3.0}},
      {0.5, 2.0, {1.5, 4.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "level " << k.level << ", p1 " << k.p1);
    const double crossing = -std::log(k.level);
    Host csHost, meHost;
    const Observed cs = coSimulate(k, csHost);
    EXPECT_NEAR(cs.crossing, crossing, 1e-6);
    EXPECT_NEAR(cs.timer, cs.crossing + k.p1, timeTolerance(cs.timer)) << csHost.all();
    double announced = NAN;
    const Observed me = exchange(k, meHost, announced);
    EXPECT_NEAR(me.crossing, crossing, 1e-9);
    EXPECT_EQ(announced, me.crossing + k.p1);
    EXPECT_NEAR(me.timer, me.crossing + k.p1, timeTolerance(me.timer));
    EXPECT_NEAR(cs.timer, me.timer, 1e-6);
    EXPECT_EQ(csHost.countAtLeast(fmi2Warning), 0u) << csHost.all();
    EXPECT_EQ(meHost.countAtLeast(fmi2Warning), 0u) << meHost.all();
  }
}

}  // namespace

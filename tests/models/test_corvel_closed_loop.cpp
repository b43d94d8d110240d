// The built Corvel unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with the limiters engaged, with every factor that shapes
// the step away from its default, and with weights, phases and delayed
// clocks; and a run that starts an hour late against one from zero.
#include <gtest/gtest.h>

#include "corvel_reference.hpp"
#include "sampled_run.hpp"

namespace corveltest {
namespace {

constexpr double Tolerance = 1e-12;

using Case = LoopCase<Settings>;

RunSpec specOf(const Case& c) {
  return {"Corvel", c.settings.samplePeriod,
          c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)};
}

// The limiters engaged at a probe of half a hertz, which also moves both
// filters' cut-offs.
Settings halfAHertz() {
  Settings s;
  s.ticksPerProbePeriod = 16;
  return s;
}

// Resolution, rounding factor, probe amplitude factor, rate limit and bound
// all differ from their defaults and from one another, so that a rounding
// step, a largest step or a bound formed from the wrong factors moves the
// set-point elsewhere: steps in multiples of 0.15, at most 0.25, up to 0.7.
Settings everyStepFactor() {
  Settings s;
  s.resolution = 0.05;
  s.roundingFactor = 3;
  s.probeAmplitudeFactor = 2;
  s.stepLimitFactor = 5;
  s.outputBound = 0.8;
  s.gradientGain = 1.5;
  return s;
}

// The weights of the set-point, the probe, the hold and the step, the high
// pass's numerator, both phases and every clock's start.
Settings weightedWithPhasesAndDelays() {
  Settings s;
  s.ticksPerUpdate = 30;
  s.outputBound = 1e31;
  s.stepLimitFactor = 10;
  s.holdGain = 0.97;
  s.stepGain = 1.4;
  s.setpointGain = 0.9;
  s.probeGain = 1.5;
  s.hpfNumerator1 = 1.1;
  s.hpfNumerator2 = -0.9;
  s.probePhaseTicks = 2;
  s.demodulationOffsetTicks = 8;  // a whole period more
  s.hpfStart = 1;
  s.lpfStart = 2;
  s.averageStart = 3;
  s.outputStart = 3;
  s.samplerStart = 5;
  s.holdStart = 7;
  return s;
}

const Case Cases[] = {
    {"LimitersEngagedAtHalfAHertz", halfAHertz(), false, 2400},
    {"EveryStepFactor", everyStepFactor(), false, 2400},
    {"WeightedWithPhasesAndDelays", weightedWithPhasesAndDelays(), false, 2400},
};

class CorvelClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Corvel")};
};

TEST_P(CorvelClosedLoop, MatchesTheDifferenceEquations) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    ReferenceController controller(c.settings);
    expectRunMatches(unit, GetParam(), specOf(c), referenceRun(controller, c.ticks), Tolerance);
  }
}

// The first two cases are only meaningful when both limiters act in them.
TEST(CorvelReference, CasesEngageTheRateLimitAndTheBound) {
  for (const Case& c : {Cases[0], Cases[1]}) {
    SCOPED_TRACE(c.name);
    ReferenceController controller(c.settings);
    referenceRun(controller, c.ticks);
    EXPECT_GT(controller.rateLimited, 0);
    EXPECT_GT(controller.boundLimited, 0);
  }
}

// An hour late, the run is the run from zero, tick for tick.
TEST_P(CorvelClosedLoop, RunStartingAnHourLateEqualsTheRunFromZero) {
  const Case& c = Cases[0];
  const std::vector<Sample> later =
      expectLateRunEqualsRunFromZero(unit, GetParam(), specOf(c), c.ticks, 28800);
  ReferenceController controller(c.settings);
  expectSame(later, referenceRun(controller, c.ticks), Tolerance);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, CorvelClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation), interfaceName);

}  // namespace
}  // namespace corveltest

// The built Dantry unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with its defaults, with the set-point limit, phases and
// delayed clocks, and with a drift inside a wide convergence band; and a run
// that starts an hour late against one from zero.
#include <gtest/gtest.h>

#include "dantry_reference.hpp"
#include "sampled_run.hpp"

namespace dantrytest {
namespace {

constexpr double Tolerance = 1e-12;

using Case = LoopCase<Settings>;

struct Expected {
  std::vector<Sample> samples;
  long limitedAbove = 0, limitedBelow = 0, inBandUpdates = 0;
};

Expected reference(const Settings& s, long ticks) {
  ReferenceController controller(s);
  Expected expected{referenceRun(controller, ticks)};
  expected.limitedAbove = controller.limitedAbove;
  expected.limitedBelow = controller.limitedBelow;
  expected.inBandUpdates = controller.inBandUpdates;
  return expected;
}

std::vector<Setting> parametersOf(const Settings& s) {
  const double ts = s.samplePeriod;
  auto at = [ts](long ticks) { return static_cast<double>(ticks) * ts; };
  return {{"samplePeriod", ts},
          {"probeFrequency", s.frequency()},
          {"probeAmplitudeFactor", s.amplitudeFactor},
          {"probePhase", s.phase(s.probePhaseTicks)},
          {"demodulationPhaseOffset", s.phase(s.demodulationOffsetTicks)},
          {"resolution", s.resolution},
          {"stepFactor", s.stepFactor},
          {"updatePeriod", at(s.ticksPerUpdate)},
          {"outputBound", s.outputBound},
          {"holdGain", s.holdGain},
          {"stepGain", s.stepGain},
          {"holdStartTime", at(s.holdStart)},
          {"setpointGain", s.setpointGain},
          {"probeGain", s.probeGain},
          {"hpfNumerator1", s.hpfNumerator1},
          {"hpfNumerator2", s.hpfNumerator2},
          {"hpfStartTime", at(s.hpfStart)},
          {"lpfStartTime", at(s.lpfStart)},
          {"convergedSwitchValue", s.convergedValue},
          {"convergenceBand", s.band},
          {"averageStartTime", at(s.averageStart)},
          {"samplerStartTime", at(s.samplerStart)},
          {"outputStartTime", at(s.outputStart)},
          {"reservedParameter", s.reserved}};
}

RunSpec specOf(const Case& c) {
  return {"Dantry", c.settings.samplePeriod,
          c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)};
}

// Ts = 0.125 s is exact in binary, so that phases of whole ticks put every
// period start and half period on a tick.
Settings limitedWithPhasesAndDelays() {
  Settings s;
  s.samplePeriod = 0.125;
  s.ticksPerProbePeriod = 8;
  s.resolution = 0.08;
  s.amplitudeFactor = 2;
  s.stepFactor = 1.5;
  s.stepGain = 1.2;
  s.ticksPerUpdate = 20;
  s.outputBound = 0.8;  // the set-point stops at 0.64, short of the optimum
  s.probePhaseTicks = 2;
  // A whole period more: the demodulation starts in its second period.
  s.demodulationOffsetTicks = 8;
  s.hpfNumerator1 = 1.1;
  s.hpfNumerator2 = -0.9;
  s.hpfStart = 1;
  s.lpfStart = 2;
  s.averageStart = 3;
  s.outputStart = 3;
  s.samplerStart = 5;
  s.holdStart = 7;
  return s;
}

Settings driftingInsideTheBand() {
  Settings s;
  s.samplePeriod = 0.125;
  s.ticksPerProbePeriod = 8;
  s.ticksPerUpdate = 40;
  s.band = 0.25;
  s.convergedValue = 0.5;
  s.holdGain = 0.98;
  s.setpointGain = 0.9;
  s.probeGain = 1.5;
  s.reserved = 7;
  return s;
}

// No band at all, and a sampler that starts after the first updates: those
// updates see a sampled average of exactly 0, whose sign is 0, so that the
// set-point stays where it is until the first sample.
Settings emptyBandAndLateSampler() {
  Settings s;
  s.samplePeriod = 0.125;
  s.ticksPerProbePeriod = 8;
  s.ticksPerUpdate = 40;
  s.band = 0;
  s.samplerStart = 100;
  return s;
}

const Case Cases[] = {
    {"Defaults", Settings{}, true, 3000},
    {"LimitedWithPhasesAndDelays", limitedWithPhasesAndDelays(), false, 2400},
    {"DriftingInsideTheBand", driftingInsideTheBand(), false, 2400},
    {"EmptyBandAndLateSampler", emptyBandAndLateSampler(), false, 2400},
};

class DantryClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Dantry")};
};

TEST_P(DantryClosedLoop, MatchesTheDifferenceEquations) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const Expected expected = reference(c.settings, c.ticks);
    expectRunMatches(unit, GetParam(), specOf(c), expected.samples, Tolerance);
    if (c.defaults) {
      // Ten steps of 0.1 reach the optimum; the band then holds the set-point.
      EXPECT_GT(expected.inBandUpdates, 10);
      EXPECT_NEAR(expected.samples.back().setPoint, 1, 1e-9);
    }
  }
}

// The cases are only meaningful when the limit and the band act in them,
// and the empty band never holds the set-point.
TEST(DantryReference, CasesEngageTheLimitAndTheBand) {
  const Expected limited = reference(Cases[1].settings, Cases[1].ticks);
  EXPECT_GT(limited.limitedAbove, 10);
  EXPECT_NEAR(limited.samples.back().setPoint, 0.8 - 2 * 0.08, 1e-12);
  const Expected drifting = reference(Cases[2].settings, Cases[2].ticks);
  EXPECT_GT(drifting.inBandUpdates, 5);
  EXPECT_LT(drifting.inBandUpdates, 60);  // it also leaves the band again
  const Expected empty = reference(Cases[3].settings, Cases[3].ticks);
  EXPECT_EQ(empty.inBandUpdates, 0);
  EXPECT_GT(empty.samples.back().setPoint, 0.5);  // it steps once it samples
}

// An hour late, the run is the run from zero, tick for tick.
TEST_P(DantryClosedLoop, RunStartingAnHourLateEqualsTheRunFromZero) {
  const Case& defaults = Cases[0];
  expectLateRunEqualsRunFromZero(unit, GetParam(), specOf(defaults), defaults.ticks, 36000);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, DantryClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation), interfaceName);

}  // namespace
}  // namespace dantrytest

// The built Garrow unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with its defaults, and with the set-point limit, phases,
// offsets, gains and delayed clocks and sines.
#include <gtest/gtest.h>

#include "garrow_reference.hpp"
#include "sampled_run.hpp"

namespace garrowtest {
namespace {

constexpr double Tolerance = 1e-12;

using Case = LoopCase<Settings>;

// Ts = 0.125 s is exact in binary, so that clocks started at whole ticks
// tick together with the others.
Settings limitedWithPhasesOffsetsAndDelays() {
  Settings s;
  SineSettings& c = s.sine;
  c.samplePeriod = 0.125;
  c.amplitude = 0.2;
  c.frequency = 0.8;
  c.gain = 0.3;
  c.probePhase = 0.4;
  c.demodulationPhaseOffset = 0.3;
  s.outputBound = 0.7;  // the set-point stops at 0.5, short of the optimum
  c.hpfNumerator1 = 1.05;
  c.hpfNumerator2 = -0.95;
  c.demodulationOffset = 0.05;
  c.probeOffset = 0.1;
  c.setpointGain = 0.9;
  c.probeGain = 1.2;
  c.holdGain = 0.999;
  c.stepGain = 1.5;
  s.lpfOutputGain = 2.5;
  c.hpfStart = 2;
  c.lpfStart = 3;
  s.lpf2Start = 4;
  c.outputStart = 1;
  c.holdStart = 5;
  c.probeStart = 2;
  c.demodulationStart = 6;
  return s;
}

const Case Cases[] = {
    {"Defaults", Settings{}, true, 3000},
    {"LimitedWithPhasesOffsetsAndDelays", limitedWithPhasesOffsetsAndDelays(), false, 2400},
};

class GarrowClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Garrow")};
};

TEST_P(GarrowClosedLoop, MatchesTheDifferenceEquations) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    ReferenceController controller(c.settings);
    const std::vector<Sample> expected = referenceRun(controller, c.ticks);
    // The run is only meaningful when the set-point travels (and the limit
    // acts where it is set).
    ASSERT_GT(expected.back().setPoint, 0.3);
    if (!c.defaults) {
      ASSERT_GT(controller.limitedAbove, 10);
    }
    expectRunMatches(unit, GetParam(),
                     {"Garrow", c.settings.sine.samplePeriod,
                      c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)},
                     expected, Tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, GarrowClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation), interfaceName);

}  // namespace
}  // namespace garrowtest

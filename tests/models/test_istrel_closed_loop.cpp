// The built Istrel unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with its defaults, and with phases, offsets, gains and
// delayed clocks and sines.
#include <gtest/gtest.h>

#include "istrel_reference.hpp"
#include "sampled_run.hpp"

namespace istreltest {
namespace {

constexpr double Tolerance = 1e-12;

using Case = LoopCase<Settings>;

// Ts = 0.125 s is exact in binary, so that clocks started at whole ticks
// tick together with the others.
Settings phasesOffsetsAndDelays() {
  Settings s;
  s.samplePeriod = 0.125;
  s.amplitude = 0.2;
  s.frequency = 0.8;
  s.gain = 0.3;
  s.probePhase = 0.4;
  s.demodulationPhaseOffset = 0.3;
  s.hpfNumerator1 = 1.05;
  s.hpfNumerator2 = -0.95;
  s.demodulationOffset = 0.05;
  s.probeOffset = 0.1;
  s.setpointGain = 0.9;
  s.probeGain = 1.2;
  s.holdGain = 0.999;
  s.stepGain = 1.5;
  s.hpfStart = 2;
  s.lpfStart = 3;
  s.outputStart = 1;
  s.holdStart = 4;
  s.probeStart = 2;
  s.demodulationStart = 5;
  return s;
}

// The hold starts three ticks after the low-pass filter, so that the steps
// of the ticks in between, already away from zero, are not taken.
Settings holdStartsAfterTheLowPass() {
  Settings s = phasesOffsetsAndDelays();
  s.lpfStart = 1;
  s.holdStart = 4;
  return s;
}

const Case Cases[] = {
    {"Defaults", Settings{}, true, 3000},
    {"PhasesOffsetsAndDelays", phasesOffsetsAndDelays(), false, 2400},
    {"HoldStartsAfterTheLowPass", holdStartsAfterTheLowPass(), false, 2400},
};

class IstrelClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Istrel")};
};

TEST_P(IstrelClosedLoop, MatchesTheDifferenceEquations) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    ReferenceController controller(c.settings);
    const std::vector<Sample> expected = referenceRun(controller, c.ticks);
    // The run is only meaningful when the set-point travels.
    ASSERT_GT(expected.back().setPoint, 0.3);
    expectRunMatches(unit, GetParam(),
                     {"Istrel", c.settings.samplePeriod,
                      c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)},
                     expected, Tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, IstrelClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation), interfaceName);

}  // namespace
}  // namespace istreltest

// The built Istrel unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with its defaults, and with phases, offsets, gains and
// delayed clocks and sines.
#include <gtest/gtest.h>

#include "istrel_reference.hpp"
#include "sampled_run.hpp"

namespace istreltest {
namespace {

using sampledtest::Sample;
using sampledtest::Setting;

constexpr double Tolerance = 1e-12;
constexpr unsigned SetPoint = 37;  // W index of the held set-point

struct Case {
  const char* name;
  Settings settings;
  bool defaults;  // run the unit on its own defaults
  long ticks;
};

std::vector<Sample> reference(const Settings& s, long ticks) {
  ReferenceController controller(s);
  std::vector<Sample> samples;
  double held = 0;
  for (long n = 0; n < ticks; ++n) {
    held = controller.tick(n, sampledtest::objective(held));
    samples.push_back({held, controller.setPoint});
  }
  return samples;
}

std::vector<Setting> parametersOf(const Settings& s) {
  const double ts = s.samplePeriod;
  auto at = [ts](long ticks) { return static_cast<double>(ticks) * ts; };
  return {{0, ts},
          {2, s.amplitude},
          {3, s.frequency},
          {4, s.gain},
          {5, s.probePhase},
          {6, s.demodulationPhaseOffset},
          {7, s.hpfNumerator1},
          {8, s.hpfNumerator2},
          {9, at(s.hpfStart)},
          {10, at(s.lpfStart)},
          {11, s.demodulationOffset},
          {12, at(s.demodulationStart)},
          {13, s.setpointGain},
          {14, s.probeGain},
          {15, s.probeOffset},
          {16, at(s.probeStart)},
          {17, at(s.outputStart)},
          {18, s.holdGain},
          {19, s.stepGain},
          {20, at(s.holdStart)}};
}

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

const Case Cases[] = {
    {"Defaults", Settings{}, true, 3000},
    {"PhasesOffsetsAndDelays", phasesOffsetsAndDelays(), false, 2400},
};

class IstrelClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Istrel")};
};

TEST_P(IstrelClosedLoop, MatchesTheDifferenceEquations) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Sample> expected = reference(c.settings, c.ticks);
    // The run is only meaningful when the set-point travels.
    ASSERT_GT(expected.back().setPoint, 0.3);
    sampledtest::ClosedLoop run(unit, GetParam(),
                                {"Istrel", c.settings.samplePeriod, SetPoint,
                                 c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)});
    ASSERT_TRUE(run.instantiated()) << run.host().all();
    sampledtest::expectSame(run.run(c.ticks), expected, Tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, IstrelClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         sampledtest::interfaceName);

}  // namespace
}  // namespace istreltest

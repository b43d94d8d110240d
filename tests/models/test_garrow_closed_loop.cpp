// The built Garrow unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces: with its defaults, and with the set-point limit, phases,
// offsets, gains and delayed clocks and sines.
#include <gtest/gtest.h>

#include "garrow_reference.hpp"
#include "sampled_run.hpp"

namespace garrowtest {
namespace {

using sampledtest::Sample;
using sampledtest::Setting;

constexpr double Tolerance = 1e-12;
constexpr unsigned SetPoint = 7;  // W index of the held set-point

struct Case {
  const char* name;
  Settings settings;
  bool defaults;  // run the unit on its own defaults
  long ticks;
};

struct Expected {
  std::vector<Sample> samples;
  long limitedAbove = 0;
};

Expected reference(const Settings& s, long ticks) {
  ReferenceController controller(s);
  Expected expected;
  double held = 0;
  for (long n = 0; n < ticks; ++n) {
    held = controller.tick(n, sampledtest::objective(held));
    expected.samples.push_back({held, controller.setPoint});
  }
  expected.limitedAbove = controller.limitedAbove;
  return expected;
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
          {7, s.outputBound},
          {9, s.holdGain},
          {10, s.stepGain},
          {11, at(s.holdStart)},
          {12, s.hpfNumerator1},
          {13, s.hpfNumerator2},
          {14, at(s.hpfStart)},
          {15, at(s.lpf2Start)},
          {16, s.demodulationOffset},
          {17, at(s.demodulationStart)},
          {18, s.setpointGain},
          {19, s.probeGain},
          {20, s.probeOffset},
          {21, at(s.probeStart)},
          {22, at(s.outputStart)},
          {23, at(s.lpfStart)},
          {24, s.lpfOutputGain}};
}

// Ts = 0.125 s is exact in binary, so that clocks started at whole ticks
// tick together with the others.
Settings limitedWithPhasesOffsetsAndDelays() {
  Settings s;
  s.samplePeriod = 0.125;
  s.amplitude = 0.2;
  s.frequency = 0.8;
  s.gain = 0.3;
  s.probePhase = 0.4;
  s.demodulationPhaseOffset = 0.3;
  s.outputBound = 0.7;  // the set-point stops at 0.5, short of the optimum
  s.hpfNumerator2 = -0.95;
  s.demodulationOffset = 0.05;
  s.probeOffset = 0.1;
  s.setpointGain = 0.9;
  s.probeGain = 1.2;
  s.stepGain = 1.5;
  s.lpfOutputGain = 2.5;
  s.hpfStart = 2;
  s.lpfStart = 3;
  s.lpf2Start = 4;
  s.outputStart = 1;
  s.holdStart = 5;
  s.probeStart = 2;
  s.demodulationStart = 6;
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
    const Expected expected = reference(c.settings, c.ticks);
    // The run is only meaningful when the set-point travels (and the limit
    // acts where it is set).
    ASSERT_GT(expected.samples.back().setPoint, 0.3);
    if (!c.defaults) {
      ASSERT_GT(expected.limitedAbove, 10);
    }
    sampledtest::ClosedLoop run(unit, GetParam(),
                                {"Garrow", c.settings.samplePeriod, SetPoint,
                                 c.defaults ? std::vector<Setting>{} : parametersOf(c.settings)});
    ASSERT_TRUE(run.instantiated()) << run.host().all();
    sampledtest::expectSame(run.run(c.ticks), expected.samples, Tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, GarrowClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         sampledtest::interfaceName);

}  // namespace
}  // namespace garrowtest

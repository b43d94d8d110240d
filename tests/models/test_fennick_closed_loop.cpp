// The built Fennick unit in a closed loop around the objective (y - 1)^2,
// against the independent Runge-Kutta model of its channel, in both
// interfaces: with the defaults, and with the one-period mean in the
// integrator's path, the low-pass filter out of the demodulator's path, an
// engaged limiter, phases, offsets, delayed starts and start values.
#include <gtest/gtest.h>

#include "continuous_run.hpp"

namespace continuoustest {
namespace {

struct Case {
  const char* name;
  std::vector<Setting> settings;
  ChannelConfig config;
  bool limits;  // the limiter must engage
};

Case defaults() { return {"Defaults", {}, ChannelConfig{}, false}; }

Case changed() {
  ChannelConfig c;
  c.amplitude = 0.2;
  c.frequency = 0.5;
  c.hpfCutoff = c.lpfCutoff = 0.5;
  c.lpf2Cutoff = 0.05;
  c.probePhase = 0.4;
  c.demodulationShift = 0.3;
  c.lpfInPath = false;
  c.gain = 0.3;
  c.useMean = true;
  c.uMax = 0.8 - 0.2;
  c.uMin = -0.8 + 0.2;
  c.setpointGain = 0.9;
  c.probeGain = 1.1;
  c.probeOffset = 0.05;
  c.probeStart = 1.0;
  c.demodulationOffset = 0.1;
  c.demodulationStart = 1.5;
  c.hpfGain = 1.5;
  c.uNominal = 2;
  c.integratorStart = 0.2;
  c.meanIntegralStart = 0.3;
  return {"MeanLimiterAndDelays",
          {{0, 0.7},  {1, 5},    {2, 0.2},  {3, 0.5},  {4, 0.4},   {5, 0.3},   {6, 0},
           {7, 0.3},  {8, 1},    {9, 0.8},  {10, 0.9}, {11, 1.1},  {12, 0.05}, {13, 1.0},
           {14, 0.1}, {15, 1.5}, {16, 1.5}, {17, 0.3}, {18, -2},   {19, 0},    {20, 4},
           {21, 9},   {22, 2},   {23, 0.2}, {24, 0.3}, {25, -0.4}, {26, 8}},
          c,
          true};
}

LoopSpec specOf(const Case& c) { return {5, 4, 1, c.settings, singleObjective}; }

class FennickClosedLoop : public testing::TestWithParam<Case> {
 protected:
  testhost::Unit unit{testhost::unitPath("Fennick")};
};

TEST_P(FennickClosedLoop, ModelExchangeMatchesTheReferenceStepForStep) {
  const LoopSpec spec = specOf(GetParam());
  expectClose(unitRun(unit, fmi2ModelExchange, spec), referenceRun({GetParam().config}, spec, 1),
              1e-9);
}

TEST_P(FennickClosedLoop, CoSimulationMatchesAFineRungeKuttaSolution) {
  const LoopSpec spec = specOf(GetParam());
  std::vector<long> limited;
  const Trajectory reference = referenceRun({GetParam().config}, spec, 16, &limited);
  EXPECT_EQ(limited[0] > 0, GetParam().limits);
  expectClose(unitRun(unit, fmi2CoSimulation, spec), reference, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Fennick, FennickClosedLoop, testing::Values(defaults(), changed()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace continuoustest

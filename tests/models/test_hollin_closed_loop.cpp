// The built Hollin unit in a closed loop around the objective (y - 1)^2,
// against the independent Runge-Kutta model of its chain, in both
// interfaces: with the defaults and with phases, offsets, delayed starts,
// gains and start values changed (and the reserved parameters set, which
// must change nothing).
#include <gtest/gtest.h>

#include "continuous_run.hpp"

namespace continuoustest {
namespace {

ChannelConfig hollinDefaults() {
  ChannelConfig c;
  c.hasLpf = false;
  c.lpfInPath = false;
  c.hpfGain = 1;
  c.hpfCutoff = 0.1;
  return c;
}

struct Case {
  const char* name;
  std::vector<Setting> settings;
  ChannelConfig config;
};

Case defaults() { return {"Defaults", {}, hollinDefaults()}; }

Case changed() {
  ChannelConfig c = hollinDefaults();
  c.amplitude = 0.2;
  c.frequency = 0.5;
  c.hpfCutoff = c.lpf2Cutoff = 0.05;
  c.probePhase = 0.3;
  c.demodulationShift = 0.2;
  c.gain = 0.2;
  c.setpointGain = 0.9;
  c.probeGain = 1.1;
  c.probeOffset = 0.05;
  c.probeStart = 2.0;
  c.demodulationOffset = 0.1;
  c.demodulationStart = 3.5;
  c.hpfGain = 1.5;
  c.uNominal = 2;
  c.integratorStart = 0.5;
  return {"Changed",
          {{0, 0.2},   {1, 0.5}, {2, 0.3}, {3, 0.2},  {4, 0.2},  {5, 0.9}, {6, 1.1},
           {7, 0.05},  {8, 2.0}, {9, 0.1}, {10, 3.5}, {11, 0.3}, {12, 7},  {13, 1.5},
           {14, 0.25}, {15, -3}, {16, 0},  {17, 11},  {18, 1e9}, {19, 2},  {20, 0.5}},
          c};
}

LoopSpec specOf(const Case& c) { return {3, 0, 1, c.settings, singleObjective}; }

class HollinClosedLoop : public testing::TestWithParam<Case> {
 protected:
  testhost::Unit unit{testhost::unitPath("Hollin")};
};

// The host's Runge-Kutta steps on the unit's derivatives are the reference's
// steps on its own equations.
TEST_P(HollinClosedLoop, ModelExchangeMatchesTheReferenceStepForStep) {
  const LoopSpec spec = specOf(GetParam());
  expectClose(unitRun(unit, fmi2ModelExchange, spec), referenceRun({GetParam().config}, spec, 1),
              1e-9);
}

TEST_P(HollinClosedLoop, CoSimulationMatchesAFineRungeKuttaSolution) {
  const LoopSpec spec = specOf(GetParam());
  const Trajectory reference = referenceRun({GetParam().config}, spec, 16);
  expectClose(unitRun(unit, fmi2CoSimulation, spec), reference, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Hollin, HollinClosedLoop, testing::Values(defaults(), changed()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace continuoustest

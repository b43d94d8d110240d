// The built Elmsway unit in a closed loop around the objective
// (y1 - 1)^2 + (y2 + 0.5)^2, against the independent Runge-Kutta model of
// its two channels, in both interfaces: with the defaults (probes in
// quadrature), and with the mean in one channel's path, the low-pass filter
// out of it, both limiters engaged, phases, offsets, delayed starts and
// start values.
#include <gtest/gtest.h>

#include <numbers>

#include "continuous_run.hpp"

namespace continuoustest {
namespace {

struct Case {
  const char* name;
  std::vector<Setting> settings;
  std::vector<ChannelConfig> config;  // QV_1, QV_2
  bool limits;
};

ChannelConfig qv2Defaults() {
  ChannelConfig c;
  c.probePhase = std::numbers::pi / 2;
  return c;
}

Case defaults() { return {"Defaults", {}, {ChannelConfig{}, qv2Defaults()}, false}; }

constexpr unsigned Qv2 = 10, Qv1 = 32;

Case changed() {
  ChannelConfig one, two = qv2Defaults();
  for (ChannelConfig* c : {&one, &two}) {
    c->frequency = 0.5;
    c->hpfCutoff = c->lpfCutoff = 0.5;
    c->lpf2Cutoff = 0.05;
    c->demodulationShift = 0.1;
  }
  one.amplitude = 0.15;
  one.gain = 0.2;
  one.uMax = 0.7 - 0.15;
  one.useMean = true;
  one.lpfInPath = false;
  one.integratorStart = 0.1;
  one.meanIntegralStart = 0.2;
  two.gain = 0.15;
  two.uMin = 0.0 + 0.1;
  two.probeStart = 0.5;
  two.demodulationStart = 1.0;
  two.probeOffset = 0.02;
  two.uNominal = 1.5;
  two.hpfGain = 2.5;
  return {"MeanLimitersAndDelays",
          {{0, 0.15},       {1, 0.2},        {3, 0.15},       {4, 0.5},        {5, 0.1},
           {6, 0.7},        {9, 0.0},        {Qv1 + 3, 0},    {Qv1 + 4, 1},    {Qv1 + 18, 0.1},
           {Qv1 + 19, 0.2}, {Qv1 + 1, 3},    {Qv2 + 8, 0.5},  {Qv2 + 10, 1.0}, {Qv2 + 7, 0.02},
           {Qv2 + 17, 1.5}, {Qv2 + 11, 2.5}, {Qv2 + 20, 0.4}, {Qv2 + 0, -0.6}, {Qv2 + 21, 6}},
          {one, two},
          true};
}

LoopSpec specOf(const Case& c) { return {10, 8, 2, c.settings, doubleObjective}; }

class ElmswayClosedLoop : public testing::TestWithParam<Case> {
 protected:
  testhost::Unit unit{testhost::unitPath("Elmsway")};
};

TEST_P(ElmswayClosedLoop, ModelExchangeMatchesTheReferenceStepForStep) {
  const LoopSpec spec = specOf(GetParam());
  expectClose(unitRun(unit, fmi2ModelExchange, spec), referenceRun(GetParam().config, spec, 1),
              1e-9);
}

TEST_P(ElmswayClosedLoop, CoSimulationMatchesAFineRungeKuttaSolution) {
  const LoopSpec spec = specOf(GetParam());
  std::vector<long> limited;
  const Trajectory reference = referenceRun(GetParam().config, spec, 16, &limited);
  EXPECT_EQ(limited[0] > 0 && limited[1] > 0, GetParam().limits) << limited[0] << " " << limited[1];
  expectClose(unitRun(unit, fmi2CoSimulation, spec), reference, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Elmsway, ElmswayClosedLoop, testing::Values(defaults(), changed()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace continuoustest

// The built continuous-time units in a closed loop around the objective
// (y - 1)^2, for Elmsway (y1 - 1)^2 + (y2 + 0.5)^2, against the independent
// Runge-Kutta model of their channels, one table over the units: with the
// defaults, and with phases, offsets, delayed starts, gains and start values
// changed, for Fennick and Elmsway also the mean in the integrator's path,
// the low-pass filter out of the demodulator's and the limiters engaged, and
// for Hollin the reserved parameters set, which must change nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "continuous_run.hpp"

namespace continuoustest {
namespace {

struct Case {
  const char* name;
  const char* unit;
  std::vector<Setting> settings;
  std::vector<ChannelConfig> channels;  // in output order
  std::optional<bool> limits;           // whether every limiter must engage, where it is asked
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

LoopSpec specOf(const Case& c) {
  const std::string unit = c.unit;
  if (unit == "Hollin") return {3, 0, 1, c.settings, singleObjective};
  if (unit == "Fennick") return {5, 4, 1, c.settings, singleObjective};
  return {10, 8, 2, c.settings, doubleObjective};
}

Case hollinChanged() {
  ChannelConfig c = hollinChannel();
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
  return {"Hollin_Changed",
          "Hollin",
          {{0, 0.2},   {1, 0.5}, {2, 0.3}, {3, 0.2},  {4, 0.2},  {5, 0.9}, {6, 1.1},
           {7, 0.05},  {8, 2.0}, {9, 0.1}, {10, 3.5}, {11, 0.3}, {12, 7},  {13, 1.5},
           {14, 0.25}, {15, -3}, {16, 0},  {17, 11},  {18, 1e9}, {19, 2},  {20, 0.5}},
          {c},
          std::nullopt};
}

Case fennickChanged() {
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
  return {"Fennick_MeanLimiterAndDelays",
          "Fennick",
          {{0, 0.7},  {1, 5},    {2, 0.2},  {3, 0.5},  {4, 0.4},   {5, 0.3},   {6, 0},
           {7, 0.3},  {8, 1},    {9, 0.8},  {10, 0.9}, {11, 1.1},  {12, 0.05}, {13, 1.0},
           {14, 0.1}, {15, 1.5}, {16, 1.5}, {17, 0.3}, {18, -2},   {19, 0},    {20, 4},
           {21, 9},   {22, 2},   {23, 0.2}, {24, 0.3}, {25, -0.4}, {26, 8}},
          {c},
          true};
}

// The low-pass filter in the demodulator's path at a probe frequency off
// its default, so that its cut-off (f, not a constant) shapes the loop.
Case fennickLowPassInPath() {
  ChannelConfig c;
  c.amplitude = 0.2;
  c.frequency = 0.5;
  c.hpfCutoff = c.lpfCutoff = 0.5;
  c.lpf2Cutoff = 0.05;
  c.demodulationShift = -0.3;
  c.gain = 0.3;
  return {
      "Fennick_LowPassInPath", "Fennick", {{2, 0.2}, {3, 0.5}, {5, -0.3}, {7, 0.3}}, {c}, false};
}

constexpr unsigned Qv2 = 10, Qv1 = 32;  // the first DP index of each channel of Elmsway

Case elmswayChanged() {
  ChannelConfig one, two = quadratureChannel();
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
  return {"Elmsway_MeanLimitersAndDelays",
          "Elmsway",
          {{0, 0.15},       {1, 0.2},        {3, 0.15},       {4, 0.5},        {5, 0.1},
           {6, 0.7},        {9, 0.0},        {Qv1 + 3, 0},    {Qv1 + 4, 1},    {Qv1 + 18, 0.1},
           {Qv1 + 19, 0.2}, {Qv1 + 1, 3},    {Qv2 + 8, 0.5},  {Qv2 + 10, 1.0}, {Qv2 + 7, 0.02},
           {Qv2 + 17, 1.5}, {Qv2 + 11, 2.5}, {Qv2 + 20, 0.4}, {Qv2 + 0, -0.6}, {Qv2 + 21, 6}},
          {one, two},
          true};
}

// The roles of the channels swapped: the first with the probe's phase,
// offset, weights and delayed sines, the high pass's gain and nominal, and a
// start below its lower bound; the second with an amplitude of its own, the
// mean, the low-pass filter out of the demodulator's path and a start above
// its upper bound. The ripple, the prototype switch, the reserved slots and
// the low-pass start values (which their steady states replace) must change
// nothing.
Case elmswaySwapped() {
  ChannelConfig one, two = quadratureChannel();
  for (ChannelConfig* c : {&one, &two}) {
    c->frequency = 0.5;
    c->hpfCutoff = c->lpfCutoff = 0.5;
    c->lpf2Cutoff = 0.05;
  }
  one.probePhase = 0.3;
  one.setpointGain = 0.9;
  one.probeGain = 1.1;
  one.probeOffset = 0.05;
  one.probeStart = 0.5;
  one.demodulationOffset = 0.1;
  one.demodulationStart = 1.0;
  one.hpfGain = 1.5;
  one.uNominal = 2;
  one.integratorStart = -0.5;
  one.uMin = -0.2 + 0.1;
  two.amplitude = 0.15;
  two.gain = 0.15;
  two.probePhase = 1.2;
  two.useMean = true;
  two.lpfInPath = false;
  two.setpointGain = 0.95;
  two.probeGain = 1.2;
  two.demodulationOffset = 0.05;
  two.integratorStart = 0.6;
  two.meanIntegralStart = 0.1;
  two.uMax = 0.3 - 0.15;
  return {"Elmsway_SwappedRolesAndStarts",
          "Elmsway",
          {{2, 0.15},       {3, 0.15},       {4, 0.5},        {7, -0.2},       {8, 0.3},
           {Qv1 + 2, 0.3},  {Qv1 + 5, 0.9},  {Qv1 + 6, 1.1},  {Qv1 + 7, 0.05}, {Qv1 + 8, 0.5},
           {Qv1 + 9, 0.1},  {Qv1 + 10, 1.0}, {Qv1 + 11, 1.5}, {Qv1 + 17, 2},   {Qv1 + 18, -0.5},
           {Qv2 + 2, 1.2},  {Qv2 + 3, 0},    {Qv2 + 4, 1},    {Qv2 + 5, 0.95}, {Qv2 + 6, 1.2},
           {Qv2 + 9, 0.05}, {Qv2 + 18, 0.6}, {Qv2 + 19, 0.1}, {Qv1 + 12, 0.8}, {Qv2 + 12, 2},
           {Qv1 + 14, 0},   {Qv2 + 14, 0},   {Qv1 + 20, 0.3}, {Qv1 + 0, -0.4}, {Qv2 + 1, 5},
           {Qv1 + 13, -1},  {Qv2 + 13, 7},   {Qv1 + 15, 2},   {Qv2 + 15, -3},  {Qv1 + 16, 4},
           {Qv2 + 16, 9},   {Qv1 + 21, -8},  {Qv2 + 21, 6}},
          {one, two},
          true};
}

const Case Cases[] = {
    {"Hollin_Defaults", "Hollin", {}, {hollinChannel()}, std::nullopt},
    hollinChanged(),
    {"Fennick_Defaults", "Fennick", {}, {ChannelConfig{}}, false},
    fennickChanged(),
    fennickLowPassInPath(),
    {"Elmsway_Defaults", "Elmsway", {}, {ChannelConfig{}, quadratureChannel()}, false},
    elmswayChanged(),
    elmswaySwapped(),
};

class ContinuousClosedLoop : public testing::TestWithParam<Case> {
 protected:
  testhost::Unit unit{testhost::unitPath(GetParam().unit)};
};

// The host's Runge-Kutta steps on the unit's derivatives are the reference's
// steps on its own equations.
TEST_P(ContinuousClosedLoop, ModelExchangeMatchesTheReferenceStepForStep) {
  const LoopSpec spec = specOf(GetParam());
  expectClose(unitRun(unit, fmi2ModelExchange, spec), referenceRun(GetParam().channels, spec, 1),
              1e-9);
}

TEST_P(ContinuousClosedLoop, CoSimulationMatchesAFineRungeKuttaSolution) {
  const LoopSpec spec = specOf(GetParam());
  std::vector<long> limited;
  const Trajectory reference = referenceRun(GetParam().channels, spec, 16, &limited);
  if (GetParam().limits) {
    bool all = true;
    for (long n : limited) all = all && n > 0;
    EXPECT_EQ(all, *GetParam().limits) << testing::PrintToString(limited);
  }
  expectClose(unitRun(unit, fmi2CoSimulation, spec), reference, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Units, ContinuousClosedLoop, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace continuoustest

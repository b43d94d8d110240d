// The built Dantry unit on its own: the values its slots hold after
// initialisation, the crossing functions of its relations, parameters tuned
// while it runs (crossed limits included), the errors of inconsistent
// parameters with a fresh run after reset, and hostile values that must not
// hang or crash it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sampled_unit.hpp"

namespace {

using sampledtest::BadParameter;
using testhost::auxiliaryRef;
using testhost::outputRef;
using testhost::parameterRef;

constexpr double Ts = 0.1;

class Dantry : public testing::Test {
 protected:
  sampledtest::SampledUnit u{"Dantry", Ts};
};

// Every slot holds the value the defaults give it, constants included.
TEST_F(Dantry, SlotsHoldTheirValuesAfterInitialisation) {
  u.instantiate(fmi2CoSimulation);
  u.initialise();
  const double twoPi = 2 * std::numbers::pi;
  const double feedback = 0.1 * (twoPi * 0.1) - 1;  // Ts * 2 pi * (0.1 f) - 1
  struct Slot {
    unsigned w;
    double value;
  };
  const Slot slots[] = {
      {0, 0.1},          {1, 0.1},
      {2, 100},          {3, -1e31},
      {4, 10},           {9, 1e31 - 0.1},
      {10, -1e31 + 0.1}, {11, 1e31 - 0.1},
      {12, -1e31 + 0.1}, {13, 0},
      {14, 2},           {15, 1},
      {18, 10},          {22, 0.1},
      {23, 0.1},         {24, 0.1},
      {25, twoPi * 0.1}, {26, feedback},
      {27, twoPi * 0.1}, {28, feedback},
      {29, 0.01},        {128, 0.01},
      {129, 1},          {130, 0},
      {228, 0},          {231, -0.1},
      {235, 0.1},        {236, 1},
      {237, 0},          {241, 10},
      {242, 1},          {243, 0},
      {247, 1},          {248, feedback},
      {249, 0.1},        {254, 2},
      {255, 2},          {259, 1 + feedback},
      {260, 1},          {261, feedback},
      {262, 0.1},        {267, 1},
      {268, 2},          {276, -0.05},
      {277, 0.05},       {278, 0},
      {279, 0.01},       {378, 0.01},
      {379, 1},          {380, 0},
      {478, 0},          {479, 0.1},
      {582, 100},        {583, 100},
      {685, 10},         {689, 0.1},
  };
  for (const auto& s : slots)
    EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(s.w)), s.value) << "W[" << s.w << "]";
  // The held output starts as the bare probe, +A.
  EXPECT_DOUBLE_EQ(u.get(outputRef(2)), 0.1);
}

// Relations 1 and 2 compare the sampled mean (0 here) with the band: both
// crossing functions of each are its crossing value less its epsilon. The
// pair of each period number brackets the band in which its rounded value
// stays: -((v - n) + eps) and -((v - n) - eps - 1), v = time f + phase/2 pi.
TEST_F(Dantry, EventIndicatorsFollowTheRelations) {
  u.instantiate(fmi2ModelExchange);
  u.set(parameterRef(5), std::numbers::pi);  // demodulation half a period behind the probe
  u.initialise();
  fmi2EventInfo info{};
  do ASSERT_EQ(u.unit.fmi2NewDiscreteStates(u.c, &info), fmi2OK);
  while (info.newDiscreteStatesNeeded);
  ASSERT_EQ(u.unit.fmi2EnterContinuousTimeMode(u.c), fmi2OK);
  ASSERT_EQ(u.unit.fmi2SetTime(u.c, 0.05), fmi2OK);
  double z[12];
  ASSERT_EQ(u.unit.fmi2GetEventIndicators(u.c, z, 12), fmi2OK) << u.host.all();
  EXPECT_NEAR(z[0], 0.05, 1e-9);   // 0 - (-0.05)
  EXPECT_NEAR(z[2], -0.05, 1e-9);  // 0 - 0.05
  EXPECT_EQ(z[0], z[1]);
  EXPECT_EQ(z[2], z[3]);
  const double eps = 1e-10, probe = 0.05, demodulation = 0.05 + 0.5;
  EXPECT_DOUBLE_EQ(z[8], -(probe + eps));
  EXPECT_DOUBLE_EQ(z[9], -(probe - eps - 1));
  EXPECT_DOUBLE_EQ(z[10], -(demodulation + eps));
  EXPECT_DOUBLE_EQ(z[11], -(demodulation - eps - 1));
}

// A tunable parameter changed while the controller runs reaches every value
// that depends on it at the next call; limits crossed by a change are not
// refused then, and the limiter takes the upper one first.
TEST_F(Dantry, TunedParametersTakeEffectAtTheNextCall) {
  u.instantiate(fmi2CoSimulation);
  u.set(testhost::inputRef(0), 0.25);
  u.initialise();
  ASSERT_EQ(u.stepTo(1), fmi2OK);
  u.set(parameterRef(22), 0.2);  // band
  u.set(parameterRef(7), 3);     // step factor: step 0.3
  u.set(parameterRef(3), 2);     // probe amplitude in set-point units: A = 0.2
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(276)), -0.2);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(277)), 0.2);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(23)), 0.3);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(231)), -0.3);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(22)), 0.2);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(235)), 0.2);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(241)), 5);
  ASSERT_EQ(u.stepTo(2), fmi2OK);
  EXPECT_DOUBLE_EQ(u.get(outputRef(2)), 0.2);  // the new probe amplitude

  u.set(parameterRef(10), 0.1);  // bound below A: uMax = -0.1 < uMin = 0.1
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(11)), -0.1);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(12)), 0.1);
  ASSERT_EQ(u.stepTo(3), fmi2OK) << u.host.all();
  EXPECT_EQ(u.get(auxiliaryRef(16)), 0);     // the set-point, no step inside the band
  EXPECT_EQ(u.get(auxiliaryRef(17)), -0.1);  // 0 > uMax
}

// The reserved parameter is read by no equation.
TEST_F(Dantry, ReservedParameterChangesNothing) {
  u.instantiate(fmi2CoSimulation);
  const std::vector<double> expected = u.outputs(300);
  sampledtest::SampledUnit other("Dantry", Ts);
  other.instantiate(fmi2CoSimulation);
  other.set(parameterRef(8), -12345.5);
  EXPECT_EQ(other.outputs(300), expected);
}

class DantryParameters : public testing::TestWithParam<BadParameter> {};

TEST_P(DantryParameters, AreRefusedWithTheReportAndResetRunsFresh) {
  sampledtest::expectRefusedThenFreshAfterReset("Dantry", Ts, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Inconsistent, DantryParameters,
    testing::Values(
        BadParameter{
            3, 0, {"Model error - division by zero: (1.0) / (probe_peak_amplitude) = (1) / (0)"}},
        BadParameter{6, 0, {"(1.0) / (probe_peak_amplitude) = (1) / (0)"}},
        BadParameter{2, 0, {"(1.0) / (2*Probe_Signal.frequency) = (1) / (0)"}},
        BadParameter{10,
                     0.05,
                     {"Limiter: Limits must be consistent. However, uMax (=-0.05) < uMin (=0.05)",
                      "Failed condition: discreteLimIntegrator.limiter.uMax >= "
                      "discreteLimIntegrator.limiter.uMin"}},
        BadParameter{0, 0, {"Sample did not have positive sample interval"}},
        BadParameter{0, -0.1, {"Sample did not have positive sample interval"}},
        BadParameter{9, 0, {"Sample did not have positive sample interval"}}));

TEST(DantryHostile, NonFiniteParametersAndInputEndEveryRun) {
  sampledtest::expectNonFiniteValuesEndEveryRun("Dantry", Ts, 26);
}

}  // namespace

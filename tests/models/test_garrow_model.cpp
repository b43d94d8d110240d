// The built Garrow unit on its own: the values its slots hold after
// initialisation, the bare probe with a flat objective, the limiter under a
// tuned bound, the errors of inconsistent parameters with
// a fresh run after reset, and hostile values that must not hang or crash
// it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sampled_unit.hpp"

namespace {

using sampledtest::BadParameter;
using testhost::auxiliaryRef;
using testhost::inputRef;
using testhost::outputRef;
using testhost::parameterRef;

constexpr double Ts = 0.1;

class Garrow : public testing::Test {
 protected:
  sampledtest::SampledUnit u{"Garrow", Ts};
};

// Every slot holds the value the defaults give it, constants included.
TEST_F(Garrow, SlotsHoldTheirValuesAfterInitialisation) {
  u.instantiate(fmi2CoSimulation);
  u.initialise();
  const double twoPi = 2 * std::numbers::pi;
  const double band = 0.1 * (twoPi * 1) - 1;        // Ts * 2 pi f - 1
  const double estimate = 0.1 * (twoPi * 0.1) - 1;  // Ts * 2 pi (0.1 f) - 1
  struct Slot {
    unsigned w;
    double value;
  };
  const Slot slots[] = {
      {0, 1},           {1, 0.1},         {2, -1e31},        {3, 0.1},       {8, 1e31 - 0.1},
      {9, -1e31 + 0.1}, {10, 1e31 - 0.1}, {11, -1e31 + 0.1}, {12, 0},        {13, 2},
      {14, 1},          {17, 0.1},        {21, 0.1},         {22, twoPi},    {23, band},
      {24, twoPi},      {25, band},       {26, twoPi * 0.1}, {27, estimate}, {28, 1},
      {29, band},       {30, 0.1},        {35, 2},           {36, 2},        {43, 1 + estimate},
      {44, 1},          {45, estimate},   {46, 0.1},         {51, 1},        {52, 2},
      {56, 20},         {57, 1},          {58, 0},           {61, 0.1},      {62, 1},
      {63, 0},          {64, 0.1},        {68, -0.1 * 0.1},  {69, 1 + band}, {70, 1},
      {71, band},       {72, 0.1},        {77, 1},           {78, 2},
  };
  for (const Slot& s : slots)
    EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(s.w)), s.value) << "W[" << s.w << "]";
}

// With the objective flat at zero nothing reaches the set-point, and the
// output is the bare probe 0.1 sin(2 pi t), held at each 0.1 s tick.
TEST_F(Garrow, FlatObjectiveLeavesTheSetPointAndShowsTheProbe) {
  u.instantiate(fmi2CoSimulation);
  u.set(inputRef(0), 0);
  u.initialise();
  for (long n = 0; n <= 300; ++n) {
    if (n > 0) {
      ASSERT_EQ(u.stepTo(n), fmi2OK) << u.host.all();
    }
    const double t = static_cast<double>(n) * Ts;
    ASSERT_NEAR(u.get(outputRef(2)), 0.1 * std::sin(2 * std::numbers::pi * t), 1e-13) << n;
    ASSERT_EQ(u.get(auxiliaryRef(7)), 0) << n;
  }
}

// A bound tuned below the probe amplitude after initialisation crosses the
// limits without a refusal; the limiter then takes the upper one, and
// follows it when it moves.
TEST_F(Garrow, TunedBoundCrossesTheLimitsWithoutARefusal) {
  u.instantiate(fmi2ModelExchange);
  u.set(inputRef(0), 0.25);
  u.initialise();
  auto settle = [this] {
    fmi2EventInfo info{};
    do ASSERT_EQ(u.unit.fmi2NewDiscreteStates(u.c, &info), fmi2OK) << u.host.all();
    while (info.newDiscreteStatesNeeded);
  };
  settle();
  EXPECT_EQ(u.get(auxiliaryRef(16)), 0);
  u.set(parameterRef(7), 0.05);  // uMax = -0.05 < uMin = 0.05
  settle();
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(10)), -0.05);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(11)), 0.05);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(16)), -0.05);  // 0 > uMax
  u.set(parameterRef(7), 0.04);                      // uMax = -0.06, uMin = 0.06
  settle();
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(16)), -0.06);
  EXPECT_EQ(u.host.countAtLeast(fmi2Warning), 0u) << u.host.all();
}

class GarrowParameters : public testing::TestWithParam<BadParameter> {};

TEST_P(GarrowParameters, AreRefusedWithTheReportAndResetRunsFresh) {
  sampledtest::expectRefusedThenFreshAfterReset("Garrow", Ts, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Inconsistent, GarrowParameters,
    testing::Values(
        BadParameter{
            2, 0, {"Model error - division by zero: (1.0) / (probe_peak_amplitude) = (1) / (0)"}},
        BadParameter{7,
                     0.05,
                     {"Limiter: Limits must be consistent. However, uMax (=-0.05) < uMin (=0.05)",
                      "Failed condition: discreteLimIntegrator.limiter.uMax >= "
                      "discreteLimIntegrator.limiter.uMin"}},
        BadParameter{0, 0, {"Sample did not have positive sample interval"}},
        BadParameter{0, -0.1, {"Sample did not have positive sample interval"}}));

TEST(GarrowHostile, NonFiniteParametersAndInputEndEveryRun) {
  sampledtest::expectNonFiniteValuesEndEveryRun("Garrow", Ts, 25);
}

}  // namespace

// The built Istrel unit on its own: the values its slots hold after
// initialisation, the bare probe with a flat objective, sines that wait for
// their start, directional derivatives that leave the run alone, the
// errors of inconsistent parameters with a fresh run after reset, and
// hostile values that must not hang or crash it.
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

class Istrel : public testing::Test {
 protected:
  sampledtest::SampledUnit u{"Istrel", Ts};
};

// Every slot holds the value the defaults give it, constants included.
TEST_F(Istrel, SlotsHoldTheirValuesAfterInitialisation) {
  u.instantiate(fmi2CoSimulation);
  u.initialise();
  const double twoPi = 2 * std::numbers::pi;
  const double feedback = 0.1 * (twoPi * 0.1) - 1;  // Ts * 2 pi * (0.1 f) - 1
  struct Slot {
    unsigned w;
    double value;
  };
  const Slot slots[] = {
      {0, 0.1},           {1, 0.1},         {2, 0.1},
      {3, twoPi * 0.1},   {4, feedback},    {5, twoPi * 0.1},
      {6, feedback},      {7, 1},           {8, feedback},
      {9, 0.1},           {14, 2},          {15, 2},
      {21, 1 + feedback}, {22, 1},          {23, feedback},
      {24, 0.1},          {29, 1},          {30, 2},
      {34, 20},           {35, 1},          {36, 0},
      {40, 0.1},          {41, 1},          {42, 0},
      {43, 0.1},          {49, -0.1 * 0.1}, {50, 0.1},
  };
  for (const Slot& s : slots)
    EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(s.w)), s.value) << "W[" << s.w << "]";
}

// With the objective flat at zero nothing reaches the set-point, and the
// output is the bare probe 0.1 sin(2 pi t), held at each 0.1 s tick.
TEST_F(Istrel, FlatObjectiveLeavesTheSetPointAndShowsTheProbe) {
  u.instantiate(fmi2CoSimulation);
  u.set(inputRef(0), 0);
  u.initialise();
  for (long n = 0; n <= 300; ++n) {
    if (n > 0) {
      ASSERT_EQ(u.stepTo(n), fmi2OK) << u.host.all();
    }
    const double t = static_cast<double>(n) * Ts;
    ASSERT_NEAR(u.get(outputRef(2)), 0.1 * std::sin(2 * std::numbers::pi * t), 1e-13) << n;
    ASSERT_EQ(u.get(auxiliaryRef(37)), 0) << n;
  }
}

// Before its start time a sine is exactly 0 and the signal is its offset;
// from the start it runs with its phase measured from there.
TEST_F(Istrel, SinesWaitForTheirStart) {
  u.instantiate(fmi2CoSimulation);
  u.set(parameterRef(16), 0.5);   // probe start
  u.set(parameterRef(15), 0.25);  // probe offset
  u.set(parameterRef(5), 0.5);    // probe phase
  u.set(parameterRef(12), 1);     // demodulation start
  u.initialise();
  for (long n = 1; n <= 20; ++n) {
    ASSERT_EQ(u.stepTo(n), fmi2OK) << u.host.all();
    const double t = static_cast<double>(n) * Ts;
    const double probe =
        t < 0.5 - 1e-9 ? 0.25 : 0.25 + 0.1 * std::sin(2 * std::numbers::pi * (t - 0.5) + 0.5);
    EXPECT_NEAR(u.get(auxiliaryRef(38)), probe, 1e-13) << n;
    if (t < 1 - 1e-9) {
      EXPECT_EQ(u.get(auxiliaryRef(19)), 0) << n;
    }
  }
  EXPECT_NEAR(u.get(auxiliaryRef(19)), 20 * std::sin(0.5),
              1e-12);  // t = 2 s, one period after its start
}

// Directional derivatives evaluate every clocked assignment; the run goes
// on as if they had not been asked for.
TEST_F(Istrel, DirectionalDerivativesLeaveTheRunAlone) {
  sampledtest::SampledUnit plain("Istrel", Ts);
  plain.instantiate(fmi2CoSimulation);
  u.instantiate(fmi2CoSimulation);
  plain.set(inputRef(0), 0.3);
  u.set(inputRef(0), 0.3);
  plain.initialise();
  u.initialise();
  const fmi2ValueReference known = inputRef(0), unknown = outputRef(2);
  for (long n = 1; n <= 200; ++n) {
    const double y = u.get(outputRef(2));
    plain.set(inputRef(0), (y - 1) * (y - 1));
    u.set(inputRef(0), (y - 1) * (y - 1));
    const double seed = 1;
    double derivative = -1;
    ASSERT_EQ(u.unit.fmi2GetDirectionalDerivative(u.c, &unknown, 1, &known, 1, &seed, &derivative),
              fmi2OK)
        << u.host.all();
    EXPECT_EQ(derivative, 0);  // the held output does not follow the input between ticks
    ASSERT_EQ(plain.stepTo(n), fmi2OK);
    ASSERT_EQ(u.stepTo(n), fmi2OK);
    ASSERT_EQ(u.get(outputRef(2)), plain.get(outputRef(2))) << n;
    ASSERT_EQ(u.get(auxiliaryRef(37)), plain.get(auxiliaryRef(37))) << n;
  }
}

class IstrelParameters : public testing::TestWithParam<BadParameter> {};

TEST_P(IstrelParameters, AreRefusedWithTheReportAndResetRunsFresh) {
  sampledtest::expectRefusedThenFreshAfterReset("Istrel", Ts, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Inconsistent, IstrelParameters,
    testing::Values(
        BadParameter{
            2, 0, {"Model error - division by zero: (1.0) / (probe_peak_amplitude) = (1) / (0)"}},
        BadParameter{0, 0, {"Sample did not have positive sample interval"}},
        BadParameter{0, -0.1, {"Sample did not have positive sample interval"}}));

TEST(IstrelHostile, NonFiniteParametersAndInputEndEveryRun) {
  sampledtest::expectNonFiniteValuesEndEveryRun("Istrel", Ts, 21);
}

}  // namespace

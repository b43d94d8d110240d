// What each sampled-data unit does beyond what they all do (which is in
// test_sampled_units.cpp; their slots are in test_unit_slots.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sampled_unit.hpp"

namespace sampledtest {
namespace {

using testhost::auxiliaryRef;
using testhost::inputRef;
using testhost::outputRef;
using testhost::parameterRef;

constexpr double Ts = 0.1;

// The event indicators of a Model Exchange run at t = 0.05 s, with the
// demodulation half a period behind the probe (its phase offset, parameter
// `phaseOffset`, at pi).
std::vector<double> indicatorsAtAHalfTick(SampledUnit& u, unsigned phaseOffset, std::size_t count) {
  std::vector<double> z(count);
  u.instantiate(fmi2ModelExchange);
  u.set(parameterRef(phaseOffset), std::numbers::pi);
  u.initialise();
  fmi2EventInfo info{};
  do EXPECT_EQ(u.unit.fmi2NewDiscreteStates(u.c, &info), fmi2OK);
  while (info.newDiscreteStatesNeeded);
  EXPECT_EQ(u.unit.fmi2EnterContinuousTimeMode(u.c), fmi2OK);
  EXPECT_EQ(u.unit.fmi2SetTime(u.c, 0.05), fmi2OK);
  EXPECT_EQ(u.unit.fmi2GetEventIndicators(u.c, z.data(), count), fmi2OK) << u.host.all();
  return z;
}

// The pair of a period number's crossing functions at t = 0.05 s: they
// bracket the band in which its rounded value stays, -((v - n) + eps) and
// -((v - n) - eps - 1) with v = time f + phase / 2 pi, n its value at the
// last event and eps the default epsilon.
void expectPeriodNumberPair(const double* z, double v) {
  const double eps = 1e-10;
  EXPECT_DOUBLE_EQ(z[0], -(v + eps));
  EXPECT_DOUBLE_EQ(z[1], -(v - eps - 1));
}

// Corvel: the crossing functions of its period numbers, and tunable parameters changed while it
// runs.

// Relations 6 and 7 are the period numbers of probe and demodulation.
TEST(Corvel, EventIndicatorsBracketThePeriodNumbers) {
  SampledUnit u("Corvel", Ts);
  const std::vector<double> z = indicatorsAtAHalfTick(u, 6, 14);
  expectPeriodNumberPair(&z[10], 0.05);
  expectPeriodNumberPair(&z[12], 0.05 + 0.5);
}

// A tunable parameter changed while the controller runs reaches every value
// that depends on it at the next call.
TEST(Corvel, TunedParametersTakeEffectAtTheNextCall) {
  SampledUnit u("Corvel", Ts);
  u.instantiate(fmi2CoSimulation);
  u.initialise();
  ASSERT_EQ(u.unit.fmi2DoStep(u.c, 0, 0.1, fmi2True), fmi2OK);
  u.set(parameterRef(3), 5);   // gradient gain
  u.set(parameterRef(9), 3);   // largest step in set-point units
  u.set(parameterRef(11), 2);  // output bound
  u.set(parameterRef(4), 2);   // probe amplitude in set-point units: A = 0.2
  EXPECT_EQ(u.get(auxiliaryRef(254)), -5);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(263)), 0.3);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(264)), -0.3);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(217)), 0.2);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(223)), 5);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(688)), 1.8);
  EXPECT_DOUBLE_EQ(u.get(auxiliaryRef(689)), -1.8);
  // The next output tick shows the new probe amplitude.
  ASSERT_EQ(u.unit.fmi2DoStep(u.c, 0.1, 0.1, fmi2True), fmi2OK);
  EXPECT_DOUBLE_EQ(u.get(outputRef(2)), 0.2);
}

// Dantry: its held output before the first tick, the crossing functions of its relations,
// parameters tuned while it runs (crossed limits included) and the reserved parameter.

// Before its clock first ticks the held output is the bare probe, +A.
TEST(Dantry, HeldOutputStartsAsTheBareProbe) {
  SampledUnit u("Dantry", Ts);
  u.instantiate(fmi2CoSimulation);
  u.initialise();
  EXPECT_DOUBLE_EQ(u.get(outputRef(2)), 0.1);
}

// Relations 1 and 2 compare the sampled mean (0 here) with the band: both
// crossing functions of each are its crossing value less its epsilon.
// Relations 5 and 6 are the period numbers of probe and demodulation.
TEST(Dantry, EventIndicatorsFollowTheRelations) {
  SampledUnit u("Dantry", Ts);
  const std::vector<double> z = indicatorsAtAHalfTick(u, 5, 12);
  EXPECT_NEAR(z[0], 0.05, 1e-9);   // 0 - (-0.05)
  EXPECT_NEAR(z[2], -0.05, 1e-9);  // 0 - 0.05
  EXPECT_EQ(z[0], z[1]);
  EXPECT_EQ(z[2], z[3]);
  expectPeriodNumberPair(&z[8], 0.05);
  expectPeriodNumberPair(&z[10], 0.05 + 0.5);
}

// A tunable parameter changed while the controller runs reaches every value
// that depends on it at the next call; limits crossed by a change are not
// refused then, and the limiter takes the upper one first.
TEST(Dantry, TunedParametersTakeEffectAtTheNextCall) {
  SampledUnit u("Dantry", Ts);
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
TEST(Dantry, ReservedParameterChangesNothing) {
  SampledUnit u("Dantry", Ts);
  u.instantiate(fmi2CoSimulation);
  const std::vector<double> expected = u.outputs(300);
  SampledUnit other("Dantry", Ts);
  other.instantiate(fmi2CoSimulation);
  other.set(parameterRef(8), -12345.5);
  EXPECT_EQ(other.outputs(300), expected);
}

// Istrel: sines that wait for their start, and directional derivatives that leave the run
// alone.

// Before its start time a sine is exactly 0 and the signal is its offset;
// from the start it runs with its phase measured from there.
TEST(Istrel, SinesWaitForTheirStart) {
  SampledUnit u("Istrel", Ts);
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
TEST(Istrel, DirectionalDerivativesLeaveTheRunAlone) {
  SampledUnit u("Istrel", Ts);
  SampledUnit plain("Istrel", Ts);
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

// Garrow: the limiter under a tuned bound.

// A bound tuned below the probe amplitude after initialisation crosses the
// limits without a refusal; the limiter then takes the upper one, and
// follows it when it moves.
TEST(Garrow, TunedBoundCrossesTheLimitsWithoutARefusal) {
  SampledUnit u("Garrow", Ts);
  u.instantiate(fmi2ModelExchange);
  u.set(inputRef(0), 0.25);
  u.initialise();
  auto settle = [&u] {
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

}  // namespace
}  // namespace sampledtest

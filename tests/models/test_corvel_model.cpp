// The built Corvel unit with its default parameters: the values its slots
// hold after initialisation, the probe with a flat objective, the errors of
// inconsistent parameters, and tunable parameters changed while it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../fmi/host.hpp"

namespace {

constexpr fmi2ValueReference parameter(unsigned i) { return 1u << 24 | i; }
constexpr fmi2ValueReference auxiliary(unsigned i) { return 3u << 28 | 6u << 24 | i; }
constexpr fmi2ValueReference output(unsigned i) { return 1u << 28 | 4u << 24 | i; }
constexpr fmi2ValueReference Objective = 5u << 24;

class Corvel : public testing::Test {
 protected:
  testhost::Unit unit{testhost::unitPath("Corvel")};
  testhost::Host host;
  fmi2Component c = nullptr;

  void instantiate(fmi2Type type) {
    c = unit.fmi2Instantiate("corvel", type, testhost::unitGuid(unit).c_str(), "", &host.callbacks,
                             fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(unit.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  }
  void TearDown() override {
    if (c) unit.fmi2FreeInstance(c);
  }
  void set(fmi2ValueReference vr, double value) {
    ASSERT_EQ(unit.fmi2SetReal(c, &vr, 1, &value), fmi2OK) << host.all();
  }
  double get(fmi2ValueReference vr) {
    double value = 0;
    EXPECT_EQ(unit.fmi2GetReal(c, &vr, 1, &value), fmi2OK) << host.all();
    return value;
  }
  void initialise() {
    ASSERT_EQ(unit.fmi2EnterInitializationMode(c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(c), fmi2OK) << host.all();
  }
};

// Every slot holds the value the defaults give it, constants included.
TEST_F(Corvel, SlotsHoldTheirValuesAfterInitialisation) {
  instantiate(fmi2CoSimulation);
  initialise();
  const double twoPi = 2 * std::numbers::pi;
  const double feedback = 0.1 * (twoPi * 0.1) - 1;  // Ts * 2 pi * (0.1 f) - 1
  struct Slot {
    unsigned w;
    double value;
  };
  const Slot slots[] = {
      {0, 0.1},      {1, 0.1},          {2, 100},
      {3, -1e31},    {4, 0.1},          {5, 0.1},
      {6, 1},        {7, 0.1},          {8, twoPi * 0.1},
      {9, feedback}, {11, feedback},    {12, 0.01},
      {111, 0.01},   {112, 1},          {113, 0},
      {217, 0.1},    {218, 1},          {219, 0},
      {223, 10},     {224, 1},          {225, 0},
      {229, 1},      {230, feedback},   {231, 0.1},
      {236, 2},      {237, 2},          {241, 1 + feedback},
      {242, 1},      {243, feedback},   {244, 0.1},
      {249, 1},      {250, 2},          {254, -1},
      {256, 0.1},    {261, 10},         {262, 0.1},
      {263, 1},      {264, -1},         {265, 0},
      {266, 2},      {267, 1},          {269, 0.01},
      {368, 0.01},   {369, 1},          {370, 0},
      {468, 0},      {469, 0.1},        {572, 100},
      {573, 100},    {675, 10},         {679, 0.1},
      {683, 10},     {686, 1e31 - 0.1}, {687, -1e31 + 0.1},
      {688, 1e31},   {689, -1e31},      {690, 0},
      {691, 2},      {692, 1},          {695, 10},
  };
  for (const Slot& s : slots) EXPECT_DOUBLE_EQ(get(auxiliary(s.w)), s.value) << "W[" << s.w << "]";
}

// With the objective flat at zero the set-point stays at zero and the
// output is the bare probe: +0.1 for the first half of each second, -0.1
// for the second, held at the 0.1 s output clock.
TEST_F(Corvel, FlatObjectiveLeavesTheSetPointAndShowsTheProbe) {
  instantiate(fmi2CoSimulation);
  set(Objective, 0);
  initialise();
  for (int n = 0; n <= 300; ++n) {
    if (n > 0) {
      ASSERT_EQ(unit.fmi2DoStep(c, (n - 1) * 0.1, 0.1, fmi2True), fmi2OK) << host.all();
    }
    const double expected = n % 10 < 5 ? 0.1 : -0.1;
    ASSERT_DOUBLE_EQ(get(output(2)), expected) << "tick " << n;
    ASSERT_EQ(get(auxiliary(214)), 0) << "tick " << n;
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

struct BadParameter {
  unsigned index;
  double value;
  std::vector<std::string> texts;  // all in the error report
};

class CorvelParameters : public Corvel, public testing::WithParamInterface<BadParameter> {};

TEST_P(CorvelParameters, AreRefusedAtInitialisationWithTheReport) {
  const BadParameter& bad = GetParam();
  instantiate(fmi2ModelExchange);
  set(parameter(bad.index), bad.value);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(c), fmi2Error);
  EXPECT_TRUE(host.saw("Error: The following error was detected at time: 0", fmi2Error))
      << host.all();
  for (const std::string& text : bad.texts) EXPECT_TRUE(host.saw(text, fmi2Error)) << host.all();
}

INSTANTIATE_TEST_SUITE_P(
    Inconsistent, CorvelParameters,
    testing::Values(
        BadParameter{
            8, 0, {"Model error - division by zero: (1.0) / (round.round_to) = (1) / (0)"}},
        BadParameter{4, 0, {"(1.0) / (probe_peak_amplitude) = (1) / (0)"}},
        BadParameter{2, 0, {"(1.0) / (2*Probe_Signal.frequency) = (1) / (0)"}},
        BadParameter{11,
                     0.05,
                     {"Limiter: Limits must be consistent. However, uMax (=-0.05) < uMin (=0.05)",
                      "Failed condition: discreteLimIntegrator.limiter.uMax >= "
                      "discreteLimIntegrator.limiter.uMin"}},
        BadParameter{9,
                     -1,
                     {"Limiter: Limits must be consistent. However, uMax (=-0.1) < uMin (=0.1)",
                      "Failed condition: LimiterChange.uMax >= LimiterChange.uMin"}}));

// The crossing pair of each period number brackets the band in which its
// rounded value stays: Z = -((v - n) + eps) and -((v - n) - eps - 1) with
// v = time f + phase / 2 pi, n its value at the last event and eps the
// default epsilon.
TEST_F(Corvel, EventIndicatorsBracketThePeriodNumbers) {
  instantiate(fmi2ModelExchange);
  set(parameter(6), std::numbers::pi);  // demodulation half a period behind the probe
  initialise();
  fmi2EventInfo info{};
  do ASSERT_EQ(unit.fmi2NewDiscreteStates(c, &info), fmi2OK);
  while (info.newDiscreteStatesNeeded);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(c), fmi2OK);
  ASSERT_EQ(unit.fmi2SetTime(c, 0.05), fmi2OK);
  double z[14];
  ASSERT_EQ(unit.fmi2GetEventIndicators(c, z, 14), fmi2OK) << host.all();
  const double eps = 1e-10, probe = 0.05, demodulation = 0.05 + 0.5;
  EXPECT_DOUBLE_EQ(z[10], -(probe + eps));
  EXPECT_DOUBLE_EQ(z[11], -(probe - eps - 1));
  EXPECT_DOUBLE_EQ(z[12], -(demodulation + eps));
  EXPECT_DOUBLE_EQ(z[13], -(demodulation - eps - 1));
}

// A tunable parameter changed while the controller runs reaches every value
// that depends on it at the next call.
TEST_F(Corvel, TunedParametersTakeEffectAtTheNextCall) {
  instantiate(fmi2CoSimulation);
  initialise();
  ASSERT_EQ(unit.fmi2DoStep(c, 0, 0.1, fmi2True), fmi2OK);
  set(parameter(3), 5);   // gradient gain
  set(parameter(9), 3);   // largest step in set-point units
  set(parameter(11), 2);  // output bound
  set(parameter(4), 2);   // probe amplitude in set-point units: A = 0.2
  EXPECT_EQ(get(auxiliary(254)), -5);
  EXPECT_DOUBLE_EQ(get(auxiliary(263)), 0.3);
  EXPECT_DOUBLE_EQ(get(auxiliary(264)), -0.3);
  EXPECT_DOUBLE_EQ(get(auxiliary(217)), 0.2);
  EXPECT_DOUBLE_EQ(get(auxiliary(223)), 5);
  EXPECT_DOUBLE_EQ(get(auxiliary(688)), 1.8);
  EXPECT_DOUBLE_EQ(get(auxiliary(689)), -1.8);
  // The next output tick shows the new probe amplitude.
  ASSERT_EQ(unit.fmi2DoStep(c, 0.1, 0.1, fmi2True), fmi2OK);
  EXPECT_DOUBLE_EQ(get(output(2)), 0.2);
}

}  // namespace

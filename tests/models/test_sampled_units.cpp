// What the four sampled-data units must all do, one table over the units:
// with a flat objective the set-point stays and the output is the bare
// probe; inconsistent parameters are refused at initialisation with the
// error report, and after fmi2Reset the instance runs as a fresh one;
// non-finite parameters and inputs end every run without a hang or a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sampled_unit.hpp"

namespace sampledtest {
namespace {

using testhost::auxiliaryRef;
using testhost::inputRef;
using testhost::outputRef;

constexpr double Ts = 0.1;

// The bare probe at tick n: the square wave of Corvel, +0.1 for the first
// half of each second and -0.1 for the second; the sine 0.1 sin(2 pi t) of
// Istrel and Garrow.
double squareProbe(long n) { return n % 10 < 5 ? 0.1 : -0.1; }
double sineProbe(long n) {
  return 0.1 * std::sin(2 * std::numbers::pi * static_cast<double>(n) * Ts);
}

struct FlatCase {
  const char* unit;
  unsigned setPoint;  // W index of the held set-point
  double (*probe)(long n);
  double tolerance;  // 0: within four units in the last place
};

void PrintTo(const FlatCase& c, std::ostream* out) { *out << c.unit; }

const FlatCase FlatCases[] = {
    {"Corvel", 214, squareProbe, 0},
    {"Istrel", 37, sineProbe, 1e-13},
    {"Garrow", 7, sineProbe, 1e-13},
};

class FlatObjective : public testing::TestWithParam<FlatCase> {};

// With the objective flat at zero nothing reaches the set-point, and the
// output is the bare probe, held at each 0.1 s tick.
TEST_P(FlatObjective, LeavesTheSetPointAndShowsTheProbe) {
  const FlatCase& c = GetParam();
  SampledUnit u(c.unit, Ts);
  u.instantiate(fmi2CoSimulation);
  u.set(inputRef(0), 0);
  u.initialise();
  for (long n = 0; n <= 300; ++n) {
    if (n > 0) {
      ASSERT_EQ(u.stepTo(n), fmi2OK) << u.host.all();
    }
    const double expected = c.probe(n);
    if (c.tolerance == 0) {
      ASSERT_DOUBLE_EQ(u.get(outputRef(2)), expected) << "tick " << n;
    } else {
      ASSERT_NEAR(u.get(outputRef(2)), expected, c.tolerance) << "tick " << n;
    }
    ASSERT_EQ(u.get(auxiliaryRef(c.setPoint)), 0) << "tick " << n;
  }
  EXPECT_EQ(u.host.countAtLeast(fmi2Warning), 0u) << u.host.all();
}

INSTANTIATE_TEST_SUITE_P(Units, FlatObjective, testing::ValuesIn(FlatCases),
                         [](const testing::TestParamInfo<FlatCase>& p) { return p.param.unit; });

struct Refusal {
  const char* unit;
  BadParameter bad;
  // The refusal is also the Model Exchange call that enters initialisation,
  // at time 0.
  bool atEnter = false;
};

void PrintTo(const Refusal& c, std::ostream* out) {
  *out << c.unit << " parameter " << c.bad.index << " = " << c.bad.value;
}

const std::string Reciprocal = "Model error - division by zero: (1.0) / ";
const std::string Limits = "Limiter: Limits must be consistent. However, ";
const std::string IntegratorLimits =
    "Failed condition: discreteLimIntegrator.limiter.uMax >= discreteLimIntegrator.limiter.uMin";
const std::string SampleInterval = "Sample did not have positive sample interval";

const Refusal Refusals[] = {
    {"Corvel", {8, 0, {Reciprocal + "(round.round_to) = (1) / (0)"}}, true},
    {"Corvel", {4, 0, {Reciprocal + "(probe_peak_amplitude) = (1) / (0)"}}, true},
    {"Corvel", {2, 0, {"(1.0) / (2*Probe_Signal.frequency) = (1) / (0)"}}, true},
    {"Corvel", {11, 0.05, {Limits + "uMax (=-0.05) < uMin (=0.05)", IntegratorLimits}}, true},
    {"Corvel",
     {9,
      -1,
      {Limits + "uMax (=-0.1) < uMin (=0.1)",
       "Failed condition: LimiterChange.uMax >= LimiterChange.uMin"}},
     true},
    {"Dantry", {3, 0, {Reciprocal + "(probe_peak_amplitude) = (1) / (0)"}}},
    {"Dantry", {6, 0, {"(1.0) / (probe_peak_amplitude) = (1) / (0)"}}},
    {"Dantry", {2, 0, {"(1.0) / (2*Probe_Signal.frequency) = (1) / (0)"}}},
    {"Dantry", {10, 0.05, {Limits + "uMax (=-0.05) < uMin (=0.05)", IntegratorLimits}}},
    {"Dantry", {0, 0, {SampleInterval}}},
    {"Dantry", {0, -0.1, {SampleInterval}}},
    {"Dantry", {9, 0, {SampleInterval}}},
    {"Istrel", {2, 0, {Reciprocal + "(probe_peak_amplitude) = (1) / (0)"}}},
    {"Istrel", {0, 0, {SampleInterval}}},
    {"Istrel", {0, -0.1, {SampleInterval}}},
    {"Garrow", {2, 0, {Reciprocal + "(probe_peak_amplitude) = (1) / (0)"}}},
    {"Garrow", {7, 0.05, {Limits + "uMax (=-0.05) < uMin (=0.05)", IntegratorLimits}}},
    {"Garrow", {0, 0, {SampleInterval}}},
    {"Garrow", {0, -0.1, {SampleInterval}}},
};

class RefusedParameters : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedParameters, AreReportedAndResetRunsFresh) {
  const Refusal& r = GetParam();
  expectRefusedThenFreshAfterReset(r.unit, Ts, r.bad);
  if (!r.atEnter) return;
  SampledUnit u(r.unit, Ts);
  u.instantiate(fmi2ModelExchange);
  u.set(testhost::parameterRef(r.bad.index), r.bad.value);
  EXPECT_EQ(u.unit.fmi2EnterInitializationMode(u.c), fmi2Error);
  EXPECT_TRUE(u.host.saw("Error: The following error was detected at time: 0", fmi2Error))
      << u.host.all();
  for (const std::string& text : r.bad.texts)
    EXPECT_TRUE(u.host.saw(text, fmi2Error)) << u.host.all();
}

INSTANTIATE_TEST_SUITE_P(Units, RefusedParameters, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<Refusal>& p) {
                           return std::string(p.param.unit) + "_" + std::to_string(p.index);
                         });

struct UnitParameters {
  const char* unit;
  unsigned parameters;
};

void PrintTo(const UnitParameters& c, std::ostream* out) { *out << c.unit; }

class NonFiniteValues : public testing::TestWithParam<UnitParameters> {};

TEST_P(NonFiniteValues, EndEveryRun) {
  expectNonFiniteValuesEndEveryRun(GetParam().unit, Ts, GetParam().parameters);
}

INSTANTIATE_TEST_SUITE_P(Units, NonFiniteValues,
                         testing::Values(UnitParameters{"Corvel", 25}, UnitParameters{"Dantry", 26},
                                         UnitParameters{"Istrel", 21},
                                         UnitParameters{"Garrow", 25}),
                         [](const testing::TestParamInfo<UnitParameters>& p) {
                           return p.param.unit;
                         });

}  // namespace
}  // namespace sampledtest

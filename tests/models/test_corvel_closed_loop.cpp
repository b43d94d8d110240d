// The built Corvel unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces; and a run that starts an hour late against one from zero.
#include <gtest/gtest.h>

#include "corvel_reference.hpp"
#include "corvel_run.hpp"

namespace corveltest {
namespace {

constexpr long Ticks = 2400;  // 300 s of ticks at 0.125 s, 120 updates
constexpr double Tolerance = 1e-12;

struct Expected {
  std::vector<Sample> samples;
  int rateLimited = 0, boundLimited = 0;
};

Expected reference(const Settings& s) {
  ReferenceController controller(s);
  Expected expected;
  double held = 0;
  for (long n = 0; n < Ticks; ++n) {
    held = controller.tick(n, objective(held));
    expected.samples.push_back({held, controller.setPoint});
  }
  expected.rateLimited = controller.rateLimited;
  expected.boundLimited = controller.boundLimited;
  return expected;
}

void expectSame(const std::vector<Sample>& actual, const std::vector<Sample>& expected,
                double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t n = 0; n < actual.size(); ++n) {
    ASSERT_NEAR(actual[n].y, expected[n].y, tolerance) << "output at tick " << n;
    ASSERT_NEAR(actual[n].setPoint, expected[n].setPoint, tolerance) << "set-point at tick " << n;
  }
}

class CorvelClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Corvel")};
};

TEST_P(CorvelClosedLoop, MatchesTheDifferenceEquationsWithTheLimitersEngaged) {
  const Settings settings;
  const Expected expected = reference(settings);
  // The run is only meaningful when both limiters act in it.
  ASSERT_GT(expected.rateLimited, 0);
  ASSERT_GT(expected.boundLimited, 0);

  CorvelRun run(unit, GetParam(), settings, 0);
  ASSERT_TRUE(run.instantiated()) << run.host().all();
  expectSame(run.run(Ticks), expected.samples, Tolerance);
}

// The period counters begin at the period the run starts in, so that the
// probe and the demodulation keep switching: an hour late, the run is the
// run from zero, tick for tick.
TEST_P(CorvelClosedLoop, RunStartingAnHourLateEqualsTheRunFromZero) {
  const Settings settings;
  CorvelRun fromZero(unit, GetParam(), settings, 0);
  CorvelRun late(unit, GetParam(), settings, 3600);
  ASSERT_TRUE(fromZero.instantiated() && late.instantiated());
  const std::vector<Sample> early = fromZero.run(Ticks), later = late.run(Ticks);
  expectSame(later, early, 0);
  expectSame(later, reference(settings).samples, Tolerance);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, CorvelClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         [](const testing::TestParamInfo<fmi2Type>& param) {
                           return param.param == fmi2ModelExchange ? "ModelExchange"
                                                                   : "CoSimulation";
                         });

}  // namespace
}  // namespace corveltest

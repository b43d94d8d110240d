// The built Corvel unit in a closed loop around the objective (y - 1)^2,
// against the independent difference-equation model of the controller, in
// both interfaces; and a run that starts an hour late against one from zero.
#include <gtest/gtest.h>

#include "corvel_reference.hpp"
#include "sampled_run.hpp"

namespace corveltest {
namespace {

constexpr long Ticks = 2400;  // 300 s of ticks at 0.125 s, 120 updates
constexpr double Tolerance = 1e-12;

RunSpec specOf(const Settings& s) { return {"Corvel", s.samplePeriod, parametersOf(s)}; }

class CorvelClosedLoop : public testing::TestWithParam<fmi2Type> {
 protected:
  testhost::Unit unit{testhost::unitPath("Corvel")};
};

TEST_P(CorvelClosedLoop, MatchesTheDifferenceEquationsWithTheLimitersEngaged) {
  const Settings settings;
  ReferenceController controller(settings);
  const std::vector<Sample> expected = referenceRun(controller, Ticks);
  // The run is only meaningful when both limiters act in it.
  ASSERT_GT(controller.rateLimited, 0);
  ASSERT_GT(controller.boundLimited, 0);
  expectRunMatches(unit, GetParam(), specOf(settings), expected, Tolerance);
}

// An hour late, the run is the run from zero, tick for tick.
TEST_P(CorvelClosedLoop, RunStartingAnHourLateEqualsTheRunFromZero) {
  const Settings settings;
  const std::vector<Sample> later =
      expectLateRunEqualsRunFromZero(unit, GetParam(), specOf(settings), Ticks, 28800);
  ReferenceController controller(settings);
  expectSame(later, referenceRun(controller, Ticks), Tolerance);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, CorvelClosedLoop,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation), interfaceName);

}  // namespace
}  // namespace corveltest

// Global homotopy at initialisation: the operator and the driver's stepping
// of lambda, through the fixture's scenarios that fail their initial
// equations by a code or by a model error.
#include <gtest/gtest.h>

#include <vector>

#include "harness.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;

constexpr const char* Trying = "Trying to solve non-linear system using global homotopy-method.";
constexpr const char* Reducing = "Error: reducing step size for homotopy.";

std::vector<double> lambdas(const Instance& m) {
  const int n = static_cast<int>(m.w[LambdaCount]);
  return {m.w + LambdaLog, m.w + LambdaLog + std::min(n, static_cast<int>(LambdaLogSize))};
}

void expectLambdas(const Instance& m, const std::vector<double>& expected) {
  const std::vector<double> seen = lambdas(m);
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-12) << i;
}

TEST(Homotopy, OperatorBlendsSimplifiedAndActual) {
  Instance m(Events);
  InstanceModelData& b = *m.block;
  ASSERT_EQ(b.lambda, 1.0);
  EXPECT_EQ(HomotopyOperator(3.0, 7.0, b), 3.0);
  EXPECT_EQ(b.homotopyUsed, 1);
  b.lambda = 0;
  EXPECT_EQ(HomotopyOperator(3.0, 7.0, b), 7.0);
  b.lambda = 0.25;
  EXPECT_EQ(HomotopyOperator(3.0, 7.0, b), 0.75 * 7.0 + 0.25 * 3.0);
}

TEST(Homotopy, FailedInitialisationIsSolvedInTenSteps) {
  for (const Scenario scenario : {HomotopyByCode, HomotopyByError}) {
    SCOPED_TRACE(scenario);
    Instance m(scenario);
    m.dp[P1] = 2;
    Messages messages;
    EXPECT_EQ(m.initialise(), 0);
    EXPECT_EQ(messages.count(Trying), 1);
    // 0.1 is not below 0.08, so the step never doubles; the tenth step
    // lands just below 1 and is taken as 1.
    std::vector<double> expected;
    for (int i = 0; i <= 10; ++i) expected.push_back(i / 10.0);
    expectLambdas(m, expected);
    EXPECT_EQ(lambdas(m).back(), 1.0);
    EXPECT_EQ(m.block->inHomotopy, 0);
    EXPECT_EQ(m.block->lambda, 1.0);
    EXPECT_EQ(m.w[HomotopyValue], 2.0);  // the actual value in the end
  }
}

TEST(Homotopy, FailedStepIsRetriedWithHalfTheStep) {
  for (const Scenario scenario : {HomotopyByCode, HomotopyByError}) {
    SCOPED_TRACE(scenario);
    Instance m(scenario);
    m.dp[FailAt] = 0.3;
    Messages messages;
    EXPECT_EQ(m.initialise(), 0);
    EXPECT_EQ(messages.count(Reducing), 1);
    // Back to 0.2, step 0.05; the step doubles again once lambda lies more
    // than six steps beyond the failure point.
    expectLambdas(
        m, {0, 0.1, 0.2, 0.3, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.65, 0.75, 0.85, 0.95, 1});
    EXPECT_NEAR(m.block->lambdaAtFailure, 0.2, 1e-12);
    EXPECT_NEAR(m.block->lambdaStep, 0.1, 1e-12);
  }
}

TEST(Homotopy, HopelessContinuationsGiveUpWithTheirMessage) {
  struct Case {
    const char* name;
    double failAt;
    const char* message;
    int reductions;
  };
  const Case cases[] = {
      {"simplified", 0.0, "Error: could not solve simplified initialization for homotopy method.",
       0},
      // Every step beyond 0 fails: 0.1 is halved ten times to below 1e-4.
      {"cannot start", 1e-9,
       "Error: adaptive homotopy method could not start using actual - check that actual and "
       "simplified arguments are similar.",
       10},
      {"stuck", 0.3,
       "Error: adaptive homotopy method got stuck after starting. Can set scripting flag "
       "Advanced.DebugHomotopy=true; simulate again, and open continuation.csv to investigate",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance m(HomotopyByCode);
    m.dp[FailAt] = c.failAt;
    m.dp[FailAlways] = 1;
    Messages messages;
    EXPECT_EQ(m.initialise(), 3);  // the model's failure code is kept
    EXPECT_EQ(messages.count(c.message), 1);
    if (c.reductions >= 0) {
      EXPECT_EQ(messages.count(Reducing), c.reductions);
    }
    EXPECT_LE(m.block->lambdaStep, c.failAt == 0 ? 0.1 : 1e-4);
    EXPECT_EQ(m.block->inHomotopy, 1);  // left as it failed
    EXPECT_EQ(m.block->busy, 0);
  }
}

TEST(Homotopy, ModelWithoutTheOperatorReturnsItsErrorAsItIs) {
  Instance m(ModelErrorAt);
  m.dp[P1] = 0;  // fails at the initial call
  Messages messages;
  EXPECT_EQ(m.initialise(), QiErrError);
  EXPECT_FALSE(messages.contains(Trying));
  EXPECT_EQ(m.block->homotopyUsed, 0);
}

// The start conditions on time and iteration, shown on a model that fails
// from time 0.5 on and is taken to use homotopy(), its run started at 0.6.
TEST(Homotopy, StartsOnlyAtTheStartTimeInTheFirstIteration) {
  struct Case {
    const char* name;
    double time;
    std::int32_t phase;
    bool starts;
    std::int32_t settings = 0;
  };
  const Case cases[] = {
      {"first iteration at the start time", 0.6, PhaseNormal, true},
      {"later than the start time", 0.7, PhaseNormal, false},
      {"second iteration", 0.6, PhaseIterateAgain, false},
      {"messages suppressed", 0.6, PhaseNormal, true, SuppressMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance m(ModelErrorAt);
    m.dp[P1] = 0.5;
    ASSERT_EQ(m.initialise(), 0);
    m.block->startTime = 0.6;
    m.block->homotopyUsed = 1;
    m.iuser[RunSettings] = c.settings;
    Messages messages;
    EXPECT_EQ(m.call(DemandEvent, c.time, c.phase), QiErrError);
    EXPECT_EQ(messages.count(Trying), c.starts && c.settings == 0 ? 1 : 0);
    // Started, the simplified model fails too, and the error stays; that
    // message is printed whatever the settings say.
    EXPECT_EQ(messages.count("Error: could not solve simplified initialization for homotopy "
                             "method."),
              c.starts ? 1 : 0);
    EXPECT_EQ(m.block->inHomotopy, c.starts ? 1 : 0);
  }
}

// A continuation that gave up is not started again: the next initialisation
// goes on from the lambda and the step where it stopped.
TEST(Homotopy, FailedContinuationResumesAtTheNextInitialisation) {
  Instance m(HomotopyByCode);
  m.dp[FailAt] = 0.3;
  m.dp[FailAlways] = 1;
  ASSERT_EQ(m.initialise(), 3);
  const double stopped = m.block->lambda;
  const double step = m.block->lambdaStep;
  ASSERT_NEAR(stopped, 0.3, 1e-3);
  ASSERT_LE(step, 1e-4);

  m.dp[FailAt] = -1;  // from now on every step is solved
  m.w[LambdaCount] = 0;
  Messages messages;
  EXPECT_EQ(m.initialise(), 0);
  EXPECT_FALSE(messages.contains(Trying));
  ASSERT_GE(m.w[LambdaCount], 2);
  EXPECT_EQ(m.w[LambdaLog], stopped);
  EXPECT_EQ(m.w[LambdaLog + 1], stopped + step);  // too near the failure to double
  EXPECT_EQ(m.block->inHomotopy, 0);
  EXPECT_EQ(m.block->lambda, 1.0);
}

TEST(Homotopy, StartsOncePerInitialisationCall) {
  Instance m(HomotopyByCode);
  Messages messages;
  ASSERT_EQ(m.initialise(), 0);
  ASSERT_EQ(m.initialise(), 0);
  EXPECT_EQ(messages.count(Trying), 2);
  EXPECT_EQ(m.block->homotopyTried, 2);
  EXPECT_EQ(m.w[LambdaCount], 22);  // eleven points each time, with the step left at 0.1

  // Within one call a second failure after a failed homotopy starts nothing.
  Instance f(HomotopyByCode);
  f.dp[FailAt] = 0;
  f.dp[FailAlways] = 1;
  Messages more;
  EXPECT_EQ(f.initialise(), 3);
  EXPECT_EQ(more.count(Trying), 1);
}

}  // namespace
}  // namespace velkor::testing

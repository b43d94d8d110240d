// The controller blocks on their own: the restart check's rules (also on the
// shared default block), the moving average, the rounding of the step and
// the texts of their errors; and Corvel's dimension functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "block_harness.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/period_mean.hpp"
#include "blocks/restart_check.hpp"
#include "core/model_error.hpp"
#include "corvel/corvel.hpp"
#include "kernel/instance_glue.hpp"

namespace blocktest {
namespace {

using velkor::CheckType;
using velkor::DiscreteState;

// A state that makes the driver iterate when it changes, one that does not,
// and three consecutive ones.
constexpr DiscreteState States[] = {
    {"count", 0, 0, 1, true},
    {"filter", 1, 1, 1, false},
    {"window", 2, 2, 3, false},
};

struct CheckCase {
  std::int32_t initialFlag, event, phase;
  CheckType type;
  double expectedPre;  // of "count", whose value is 5 and pre value 3
  bool iterates;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << "initialFlag " << c.initialFlag << ", event " << c.event << ", phase " << c.phase
       << ", type " << static_cast<int>(c.type);
}

class RestartCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(RestartCheck, StoresFlagsOrIgnoresAChangeAsTypePhaseAndInitialisationSay) {
  const CheckCase c = GetParam();
  Harness h;
  h.block->initialFlag = c.initialFlag;
  h.block->event = c.event;
  h.block->eventPhase = c.phase;
  h.w[0] = 5;
  h.tables().storedDiscreteValues[0] = 3;
  velkor::Evaluation e(h.call);
  velkor::compareDiscreteStates(e, States, c.type);
  EXPECT_EQ(h.tables().storedDiscreteValues[0], c.expectedPre);
  EXPECT_EQ(h.block->signChange, c.iterates ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, RestartCheck,
                         testing::Values(
                             // Initial zeroing, which marks even an unchanged state.
                             CheckCase{1, 1, 0, CheckType::Final, 0, true},
                             CheckCase{1, 1, 2, CheckType::Initial, 0, true},
                             // During initialisation in other phases a change is stored.
                             CheckCase{1, 1, 2, CheckType::Final, 5, true},
                             CheckCase{1, 1, 4, CheckType::Initial, 5, true},
                             // An event call's type-0 check ignores changes.
                             CheckCase{0, 0, 5, CheckType::Initial, 3, false},
                             CheckCase{0, 1, 3, CheckType::Initial, 5, true},
                             // The final check of a caller-driven iteration only marks.
                             CheckCase{0, 1, 2, CheckType::Final, 3, true},
                             CheckCase{0, 1, 3, CheckType::Final, 3, true},
                             CheckCase{0, 0, 5, CheckType::Final, 3, true},
                             CheckCase{0, 1, 0, CheckType::Final, 5, true},
                             CheckCase{0, 1, 4, CheckType::Final, 5, true},
                             // Type 2 compares in phases 0 and 2 only.
                             CheckCase{0, 1, 2, CheckType::AfterInitialEquations, 5, true},
                             CheckCase{0, 1, 3, CheckType::AfterInitialEquations, 3, false},
                             CheckCase{0, 1, 4, CheckType::AfterInitialEquations, 3, false},
                             // Neither initialisation, nor event, nor an event call: no comparison.
                             CheckCase{0, 0, 0, CheckType::Final, 3, false}));

TEST(RestartCheckStates, UnmarkedStatesStoreWithoutIteratingAndNaNAlwaysCounts) {
  Harness h;
  h.block->event = 1;
  h.block->eventPhase = velkor::PhaseNormal;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  h.w[0] = nan;
  h.tables().storedDiscreteValues[0] = nan;
  h.w[1] = 7;
  h.w[2] = 1;
  h.w[3] = 2;
  h.w[4] = 3;
  velkor::Evaluation e(h.call);
  velkor::compareDiscreteStates(e, States, CheckType::Final);
  EXPECT_EQ(h.block->signChange, 1);  // from the NaN of "count" alone
  h.block->signChange = 0;
  velkor::compareDiscreteStates(e, States, CheckType::Final);
  EXPECT_EQ(h.block->signChange, 1) << "a NaN is a change at every comparison";
  const auto stored = h.tables().storedDiscreteValues;
  EXPECT_EQ(stored[1], 7);
  EXPECT_EQ(stored[2], 1);
  EXPECT_EQ(stored[3], 2);
  EXPECT_EQ(stored[4], 3);
}

TEST(RestartCheckStates, TracesChangesByNameAndIteratingOnce) {
  Harness h;
  h.block->event = 1;
  h.block->eventPhase = velkor::PhaseIterateAgain;
  h.block->time = 2.5;
  h.iuser[velkor::RunSettings] = velkor::TraceEvents;
  h.w[0] = 3;
  h.w[3] = 4;
  velkor::Evaluation e(h.call);
  velkor::compareDiscreteStates(e, States, CheckType::Initial);
  ASSERT_EQ(h.messages.size(), 3u);
  EXPECT_EQ(h.messages[0], "  Variable count = 3 at time 2.5");
  EXPECT_EQ(h.messages[1], "  Variable window[2] = 4 at time 2.5");
  EXPECT_EQ(h.messages[2], "Iterating to find consistent restart conditions.");

  // During initialisation only with initial tracing as well.
  Harness quiet;
  quiet.block->initialFlag = 1;
  quiet.block->eventPhase = velkor::PhaseExitInitialization;
  quiet.iuser[velkor::RunSettings] = velkor::TraceEvents;
  quiet.w[0] = 3;
  velkor::Evaluation initial(quiet.call);
  velkor::compareDiscreteStates(initial, States, CheckType::Final);
  EXPECT_TRUE(quiet.messages.empty());
  quiet.w[0] = 4;
  quiet.iuser[velkor::RunSettings] = velkor::TraceEvents | velkor::TraceInitialEvents;
  velkor::compareDiscreteStates(initial, States, CheckType::Final);
  ASSERT_EQ(quiet.messages.size(), 1u);
  EXPECT_EQ(quiet.messages[0], "  Variable count = 4 at time 0");
}

TEST(RestartCheckCommit, AnAcceptedEventCommitsWhenWordsAndClocks) {
  Harness h;
  auto t = h.tables();
  h.block->event = 1;
  h.block->eventPhase = velkor::PhaseExitInitialization;
  t.whenCondition[1] = 1;
  t.sampleTick[4] = 7;
  t.sampleFired[4] = 1;
  velkor::Evaluation e(h.call);
  velkor::commitEventTables(e, CheckType::AfterInitialEquations);
  EXPECT_EQ(t.whenConditionPre[1], 1);
  EXPECT_EQ(t.sampleNextTick[4], 7);
  EXPECT_EQ(t.sampleFiredPre[4], 1);

  // A caller-driven iteration (phase 2) commits nothing, and its type-0
  // check starts from the words of the last accepted event.
  Harness g;
  auto u = g.tables();
  g.block->event = 1;
  g.block->eventPhase = velkor::PhaseFirstIteration;
  u.whenCondition[0] = 1;
  u.sampleTick[0] = 3;
  velkor::Evaluation later(g.call);
  velkor::commitEventTables(later, CheckType::Final);
  EXPECT_EQ(u.whenConditionPre[0], 0);
  EXPECT_EQ(u.sampleNextTick[0], 0);
  velkor::commitEventTables(later, CheckType::Initial);
  EXPECT_EQ(u.whenCondition[0], 0);
}

// Corvel's four dimension functions, as its interface lists them; nothing in
// the runtime calls the event dimensions.
TEST(CorvelDimensions, AreTheModelsCounts) {
  std::int32_t v[13];
  std::fill(std::begin(v), std::end(v), -1);
  velkor::get_model_dimensions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 9),
            (std::vector<std::int32_t>{0, 0, 1, 3, 699, 25, 7, 0, 0}));
  velkor::get_driver_dimensions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                &v[9], &v[10]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 11),
            (std::vector<std::int32_t>{0, 0, 1, 3, 699, 25, 0, 7, 7, 0, 0}));
  velkor::get_event_dimensions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                               &v[9]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 10),
            (std::vector<std::int32_t>{7, 2, 0, 9, 3, 4, 224, 0, 104, 0}));
  velkor::get_storage_sizes(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                            &v[10], &v[11], &v[12]);
  EXPECT_EQ(std::vector<std::int32_t>(v, v + 13),
            (std::vector<std::int32_t>{0, 0, 1, 3, 699, 25, 0, 7, 7, 0, 0, 0, 0}));
}

// Corvel's check on the shared default block, for a caller without an
// instance: the words it is given gate it as an instance's words do, its
// states are compared in their order (the high-pass state before the probe
// count) and stored in their slots, an accepted event commits the clocks,
// and a negative cleared word becomes its magnitude.
TEST(RestartCheckDefault, RunsCorvelsCheckOnTheSharedBlock) {
  Harness h;  // the vectors and the message route
  velkor::InstanceModelData& shared = velkor::defaultInstanceData();
  auto t = velkor::blockTables(shared, velkor::theModel.shape);
  shared.eventPhase = velkor::PhaseNormal;
  shared.time = 1.5;
  h.iuser[velkor::RunSettings] = velkor::TraceEvents;
  h.iuser[velkor::ClearedEachCall] = -7;
  h.w[222] = 3;    // Probe_Signal.count, pre value in slot 1
  h.w[235] = 0.5;  // HPF.x[1], pre value in slot 102
  t.sampleTick[2] = 4;
  velkor::corvel::check_restart_conditions_default(h.w.data(), h.iuser.data(), CheckType::Final, 0,
                                                   1);
  EXPECT_EQ(h.iuser[velkor::ClearedEachCall], 7);
  EXPECT_EQ(t.storedDiscreteValues[1], 3);
  EXPECT_EQ(t.storedDiscreteValues[102], 0.5);
  EXPECT_EQ(shared.signChange, 1);
  EXPECT_EQ(t.sampleNextTick[2], 4);
  ASSERT_EQ(h.messages.size(), 2u);
  EXPECT_EQ(h.messages[0], "  Variable HPF.x[1] = 0.5 at time 1.5");
  EXPECT_EQ(h.messages[1], "  Variable Probe_Signal.count = 3 at time 1.5");

  // Neither initialisation nor event: nothing is compared or committed.
  shared.signChange = 0;
  h.w[222] = 4;
  t.sampleTick[2] = 5;
  h.iuser[velkor::ClearedEachCall] = std::numeric_limits<std::int32_t>::min();
  velkor::corvel::check_restart_conditions_default(h.w.data(), h.iuser.data(), CheckType::Final, 0,
                                                   0);
  EXPECT_EQ(t.storedDiscreteValues[1], 3);
  EXPECT_EQ(shared.signChange, 0);
  EXPECT_EQ(t.sampleNextTick[2], 4);
  EXPECT_EQ(h.iuser[velkor::ClearedEachCall], std::numeric_limits<std::int32_t>::max());

  // At initialisation in phase 0 every pre value starts from zero.
  velkor::corvel::check_restart_conditions_default(h.w.data(), h.iuser.data(), CheckType::Initial,
                                                   1, 1);
  EXPECT_EQ(t.storedDiscreteValues[1], 0);
  EXPECT_EQ(t.storedDiscreteValues[102], 0);
  EXPECT_EQ(shared.signChange, 1);
  velkor::resetDefaultInstanceData();
}

// One tick of the average, then the commit of its states as the restart
// check would make it.
double averageTick(Harness& h, velkor::MovingAverage& average, double input) {
  velkor::Evaluation e(h.call);
  velkor::mean_filter_equations(e, average, input, 3, {"MEAN", "LPF.y"});
  auto stored = h.tables().storedDiscreteValues;
  for (int i = 0; i < velkor::AverageLength - 1; ++i) stored[3 + i] = average.x[i];
  return average.y;
}

TEST(MovingAverage, IsTheMeanOfTheLastHundredInputs) {
  Harness h;
  velkor::MovingAverageSources sources{};
  velkor::MovingAverage average{};
  velkor::buildMovingAverageCoefficients(sources, average);
  EXPECT_EQ(average.a[0], 1);
  EXPECT_EQ(average.a[1], 0);
  EXPECT_EQ(average.b[99], 0.01);

  EXPECT_NEAR(averageTick(h, average, 3), 0.03, 1e-15);
  for (int n = 2; n <= 100; ++n) averageTick(h, average, 3);
  EXPECT_NEAR(average.y, 3, 1e-13);

  // An impulse stays in the window for exactly 100 ticks.
  Harness g;
  velkor::MovingAverage impulse{};
  velkor::buildMovingAverageCoefficients(sources, impulse);
  for (int n = 1; n <= 120; ++n) {
    const double y = averageTick(g, impulse, n == 1 ? 1 : 0);
    EXPECT_EQ(y, n <= 100 ? 0.01 : 0) << "tick " << n;
    if (n == 2) {
      EXPECT_EQ(impulse.x[1], 1) << "the states shift by one place per tick";
    }
  }
}

TEST(MovingAverage, ZeroLeadingDenominatorNamesTheCutNumerator) {
  char text[401];
  velkor::movingAverageNumeratorText(text, {"MEAN", "LPF.y"});
  const std::string numerator = text;
  EXPECT_EQ(numerator.size(), 400u);
  EXPECT_EQ(numerator.rfind("LPF.y-(MEAN.a[2]*pre(MEAN.x[1])+MEAN.a[3]*pre(MEAN.x[2])", 0), 0u);
  const std::string ending = "+MEAN.a[16]*pre(MEAN.x[15])+ME...";
  EXPECT_EQ(numerator.substr(numerator.size() - ending.size()), ending);

  Harness h;
  velkor::MovingAverage average{};  // all coefficients 0
  velkor::Evaluation e(h.call);
  EXPECT_THROW(velkor::mean_filter_equations(e, average, 1, 3, {"MEAN", "LPF.y"}),
               velkor::ModelError);
  bool named = false;
  for (const std::string& m : h.messages)
    named = named || m.find("(" + numerator + ") / (MEAN.a[1]) = (1) / (0)") != std::string::npos;
  EXPECT_TRUE(named);
}

// A mean's tick restarts its integral at once when the event is handled in
// phase 0, and otherwise leaves it to the driver's next pass, so that the
// rest of the iteration that saw the tick still sees the completed period;
// either way the driver is asked to iterate and the state is marked as
// reinitialised. Without a tick nothing happens.
TEST(PeriodMean, ATickRestartsTheIntegralAtOnceOnlyInPhaseZero) {
  struct Row {
    std::int32_t phase;
    double tick;
    bool atOnce, deferred;
  };
  const Row rows[] = {{velkor::PhaseNormal, 1, true, false},
                      {velkor::PhaseFirstIteration, 1, false, true},
                      {velkor::PhaseIterateAgain, 1, false, true},
                      {velkor::PhaseIterateAgain, 0, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "phase " << r.phase << ", tick " << r.tick);
    Harness h;
    h.block->eventPhase = r.phase;
    double period = 1, tick = r.tick, pendingValue = 7, stored = 0, integral = 2.5;
    std::int32_t pendingFlag = 0;
    velkor::PeriodMean mean{period, tick, pendingValue, pendingFlag, 0, stored};
    velkor::Evaluation e(h.call);
    velkor::resetPeriodMean(e, mean, integral);
    EXPECT_EQ(integral, r.atOnce ? 0 : 2.5);
    EXPECT_EQ(pendingFlag, r.deferred ? 1 : 0);
    if (r.deferred) {
      EXPECT_EQ(pendingValue, 0);
    }
    const bool reset = r.atOnce || r.deferred;
    EXPECT_EQ(h.block->signChange, reset ? 1 : 0);
    EXPECT_EQ(h.block->reinitialized, reset ? 1 : 0);
  }
}

// round.y for a gained average u (in rounding steps) at an event.
double roundedStep(double u) {
  Harness h;
  h.block->event = 1;
  velkor::corvel::Auxiliaries& w = velkor::corvel::auxiliaries(h.call);
  w.round.roundToCopy = 0.1;
  w.round.u = u;
  velkor::Evaluation e(h.call);
  velkor::corvel::roundStep(e, w);
  EXPECT_EQ(w.round.real, w.round.integer);
  return w.round.y;
}

TEST(CorvelRounding, RoundsHalfAwayFromZero) {
  EXPECT_EQ(roundedStep(0.5), 0.1);
  EXPECT_EQ(roundedStep(-0.5), -0.1);
  EXPECT_EQ(roundedStep(0.49), 0);
  EXPECT_EQ(roundedStep(-0.49), 0);
  EXPECT_EQ(roundedStep(2.5), 0.1 * 3);
  EXPECT_EQ(roundedStep(-2.5), 0.1 * -3);
  EXPECT_EQ(roundedStep(0), 0);
}

// Under directional derivatives a period clause fires in a call without an
// event, as if its condition held.
TEST(SquareWave, DirectionalDerivativesRunTheClauseBodies) {
  Harness h;
  h.block->directionalDerivativeMode = 1;
  h.call.time = 0.25;
  velkor::SquareWave wave{0.1, 1, 0, 0, 0, 0};
  h.tables().storedDiscreteValues[velkor::StoredProbeCount] = 4;
  velkor::Evaluation e(h.call);
  velkor::periodClause(e, wave, velkor::probeCounter(6), velkor::ProbePeriodStart,
                       velkor::PeriodClause::StartAndCount);
  EXPECT_EQ(wave.periodStart, 0.25);
  EXPECT_EQ(wave.count, 5);
  EXPECT_EQ(h.block->signChange, 1);
}

// Start values are saved only at the base of a homotopy (lambda 0), so that
// every step starts from the same discrete values; a step below lambda 1
// ends the call after the initial equations with -996, and the step at
// lambda 1 ends the homotopy and goes on to the demand levels.
TEST(CorvelHomotopy, StepsBelowOneEndTheCallAndTheLastOneGoesOn) {
  for (double lambda : {0.0, 0.5, 1.0}) {
    Harness h;
    velkor::set_start_values(nullptr, h.dp.data(), h.u.data(), nullptr);
    h.demandLevel = velkor::DemandInitial;
    h.computedLevel = -1;
    h.block->initialFlag = 1;
    h.block->event = 1;
    h.block->newCall = 1;
    h.block->eventPhase = velkor::PhaseFirstIteration;
    h.block->inHomotopy = 1;
    h.block->lambda = lambda;
    velkor::corvel::auxiliaries(h.call).probe.periodStart = 7;  // saved, not reset
    velkor::corvel::evaluateEquations(h.call);
    // The probe's period start is the first saved value.
    EXPECT_EQ(h.tables().startValues[0], lambda == 0 ? 7 : 0) << "lambda " << lambda;
    if (lambda < 1) {
      EXPECT_EQ(h.qiErr, velkor::QiErrHomotopyStep) << "lambda " << lambda;
      EXPECT_EQ(h.block->inHomotopy, 1);
      EXPECT_EQ(h.computedLevel, 0) << "no demand level was computed";
    } else {
      EXPECT_EQ(h.qiErr, velkor::QiErrOk);
      EXPECT_EQ(h.block->inHomotopy, 0);
      EXPECT_EQ(h.block->lambda, 1);
      EXPECT_EQ(h.computedLevel, 3);
    }
  }
}

// IUSER[SkipBoundParameters], which no unit sets, skips Corvel's bound
// parameters and initial equations: the averaging coefficients are not
// built, while the constants of the initial pass are still written.
TEST(CorvelInitialEquations, AreSkippedWhenTheRunSettingsSaySo) {
  for (std::int32_t skip : {0, 1}) {
    Harness h;
    velkor::set_start_values(nullptr, h.dp.data(), h.u.data(), nullptr);
    h.iuser[velkor::SkipBoundParameters] = skip;
    h.demandLevel = velkor::DemandInitial;
    h.block->initialFlag = 1;
    h.block->event = 1;
    h.block->newCall = 1;
    h.block->eventPhase = velkor::PhaseFirstIteration;
    velkor::corvel::evaluateEquations(h.call);
    EXPECT_EQ(h.qiErr, velkor::QiErrOk) << "skip " << skip;
    EXPECT_EQ(h.w[2], 100) << "skip " << skip;                // a constant
    EXPECT_EQ(h.w[269], skip ? 0 : 0.01) << "skip " << skip;  // MEAN.b[1]
    EXPECT_EQ(h.w[369], skip ? 0 : 1) << "skip " << skip;     // MEAN.a[1]
  }
}

}  // namespace
}  // namespace blocktest

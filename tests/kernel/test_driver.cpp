// The evaluation driver, driven through dsblock_instance on the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "harness.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/relations.hpp"
#include "support/system.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;

// The driver switches tracing on for the last iteration, which opens the
// event log: keep it out of the build tree.
class Driver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto dir = std::filesystem::temp_directory_path() / "velkor-kernel-driver";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
};

TEST_F(Driver, InitialCallWithRelationsEvaluatesTwiceAndCommitsLevelZero) {
  Instance m(Limiter);
  EXPECT_EQ(m.initialise(), 0);
  EXPECT_EQ(m.evaluations(), 2);
  EXPECT_EQ(m.computedLevel, 0);
  EXPECT_EQ(m.block->busy, 0);
  EXPECT_EQ(m.block->initCallCount, 1);
  // The run's fresh start: delay storage, crossing functions set by the model.
  EXPECT_EQ(m.block->delayBuffers[0].size, Buffersize);
  EXPECT_EQ(m.block->maxEventIterations, MaxEventIterations);
  EXPECT_EQ(m.block->defaultEpsilon, 1e-10);
}

TEST_F(Driver, ReentryIsRefusedExceptForInitialCalls) {
  struct Case {
    std::int32_t demand;
    std::int32_t nestedQiErr;  // -7 is the value the nested call starts with
  };
  for (const Case& c : {Case{DemandAuxiliaries, -7}, Case{DemandOutputs, 1},
                        Case{DemandDerivatives, 1}, Case{DemandInitial, 0}}) {
    SCOPED_TRACE(c.demand);
    Instance m(Reentrant);
    m.dp[P1] = c.demand;
    EXPECT_EQ(m.initialise(), 0);
    EXPECT_EQ(m.w[NestedQiErr], c.nestedQiErr);
    EXPECT_EQ(m.block->busy, 0);
    // Only the initial call went on into the model.
    EXPECT_EQ(m.evaluations() > 2, c.demand == DemandInitial);
  }
}

// The plain entry runs on the shared default block under its lock; a call
// that the model makes from inside it must be refused by the re-entry guard,
// not wait for that lock.
TEST_F(Driver, PlainEntryRefusesReentryFromInsideTheModel) {
  Instance m(Reentrant);  // its vectors; the block is the default one
  m.dp[P1] = DemandOutputs;
  std::int32_t demand = DemandInitial, computed = -1, qiErr = 0;
  double time = 0;
  finishesWithin(30, "a call with a nested call of the plain entry", [&] {
    dsblock_(&demand, &computed, &time, m.x, nullptr, m.u, m.dp, nullptr, nullptr, m.f, m.y, m.w,
             m.z, m.duser, m.iuser, nullptr, &qiErr);
  });
  EXPECT_EQ(qiErr, 0);
  EXPECT_EQ(m.w[NestedQiErr], QiErrError);
  EXPECT_EQ(defaultInstanceData().busy, 0);
}

TEST_F(Driver, EventCallResultCodes) {
  struct Case {
    const char* name;
    Scenario scenario;
    double p1;
    double input;
    double time;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"nothing changed", Events, 1, 0, 0.05, QiErrEventDone},
      {"relation changed", Events, 1, 2, 0.05, QiErrEventRelationChanged},
      {"time event reached", Events, 1, 0, 0.5, QiErrOk},
      {"scaled relation changed", ScaledAndRounding, 0.25, 0.5, 0.05, QiErrOk},
      {"rounding changed", ScaledAndRounding, 10, 2, 0.05, QiErrEventDone},
      {"state reset", PendingReset, 1, 2, 0.05, QiErrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance m(c.scenario);
    m.dp[P1] = c.p1;
    m.dp[Interval] = 10;  // no clock tick in the way
    ASSERT_EQ(m.initialise(), 0);
    m.u[InputU] = c.input;
    EXPECT_EQ(m.call(DemandEvent, c.time), c.expected);
    EXPECT_EQ(m.computedLevel, DemandEvent);
    EXPECT_EQ(getEventPhase(m.block), PhaseNormal);
  }
}

TEST_F(Driver, DeferredResetIsAppliedBeforeTheNextIteration) {
  Instance m(PendingReset);
  m.x[Decaying] = 3;
  ASSERT_EQ(m.initialise(), 0);
  m.u[InputU] = 2;
  m.call(DemandEvent, 0.05);
  EXPECT_EQ(m.x[Decaying], 0);
  EXPECT_EQ(m.tables().pendingResetFlag[0], 0);
  EXPECT_EQ(m.block->reinitialized, 1);
}

TEST_F(Driver, ChatteringRelationFailsAfterTwentySixEvaluations) {
  Instance m(Chattering);
  m.dp[P1] = 0.5;
  ASSERT_EQ(m.initialise(), 0);
  const int before = m.evaluations();
  Messages messages;
  EXPECT_EQ(m.call(DemandEvent, 1.0), QiErrError);
  EXPECT_EQ(m.evaluations() - before, 26);
  EXPECT_EQ(m.block->errorFlag, 1);
  EXPECT_EQ(m.block->busy, 0);
  EXPECT_TRUE(messages.contains("On the final iteration for restart conditions we get:"));
  EXPECT_TRUE(messages.contains("ERROR: Finding consistent restart conditions failed at time: "));
  // Only the final, 26th evaluation is traced, and tracing stays on.
  EXPECT_EQ(messages.count("Expression chatter > 0 became"), 1);
  EXPECT_TRUE(m.iuser[RunSettings] & TraceEvents);
  // The failure lines come last: empty, the error with the time, empty.
  ASSERT_GE(messages.texts.size(), 3u);
  const auto n = messages.texts.size();
  EXPECT_EQ(messages.texts[n - 3], "");
  EXPECT_EQ(messages.texts[n - 1], "");
  // The failure line is an error, so that a host sees it with logging off.
  EXPECT_EQ(messages.kinds[n - 2], MessageKind::Error);
}

// An event may take up to 25 iterations: one that converges in its 25th
// succeeds, one that still changes there fails after a 26th.
TEST_F(Driver, EventConvergingInItsLastAllowedIterationSucceeds) {
  struct Case {
    double convergesAt;  // the iteration in which the relation stops changing
    std::int32_t qiErr;
    int evaluations;
  };
  for (const Case& c : {Case{24, QiErrEventRelationChanged, 24},
                        Case{25, QiErrEventRelationChanged, 25}, Case{26, QiErrError, 26}}) {
    SCOPED_TRACE(c.convergesAt);
    Instance m(Chattering);
    m.dp[P1] = 0.5;
    m.dp[FailAt] = c.convergesAt;
    ASSERT_EQ(m.initialise(), 0);
    const int before = m.evaluations();
    Messages messages;
    EXPECT_EQ(m.call(DemandEvent, 1.0), c.qiErr);
    EXPECT_EQ(m.evaluations() - before, c.evaluations);
    EXPECT_EQ(messages.contains("ERROR: Finding consistent restart conditions failed"),
              c.qiErr == QiErrError);
  }
}

// The marks of the relations evaluated in an event are cleared when the
// event starts and before every eleventh iteration (the 11th, the 22nd), and
// kept in between, also across the caller's calls in phase 3. The fixture
// records which iterations found its relation marked.
TEST_F(Driver, EvaluatedMarksAreClearedAtTheEventStartAndEveryEleventhIteration) {
  constexpr int Iterations = 26;  // every one the chattering event takes
  double expected = 0;
  for (int k = 1; k <= Iterations; ++k)
    if (k != 1 && k != 11 && k != 22) expected += std::ldexp(1.0, k - 1);
  for (const bool byTheCaller : {false, true}) {
    SCOPED_TRACE(byTheCaller ? "iterations driven by the caller" : "iterations in the call");
    Instance m(Chattering);
    m.dp[P1] = 0.5;
    ASSERT_EQ(m.initialise(), 0);
    const int before = m.evaluations();
    std::int32_t phase = byTheCaller ? PhaseFirstIteration : PhaseNormal;
    for (int calls = 0; calls < 40; ++calls) {
      if (m.call(DemandEvent, 1.0, phase) != 0) break;
      phase = getEventPhase(m.block);
      if (phase != PhaseIterateAgain) break;
    }
    ASSERT_EQ(m.evaluations() - before, Iterations);
    EXPECT_EQ(m.w[MarksSeen], expected);
  }
}

// With tracing on, an internal iteration is announced and a converged event
// that needed more than one iteration names its time; a caller-driven
// iteration and a quiet event print neither.
TEST_F(Driver, TracedEventsAnnounceTheirIterationsAndTheirTime) {
  struct Case {
    const char* name;
    double input;
    std::int32_t phase;
    bool iterating, during;
  };
  const Case cases[] = {
      {"relation changed", 2, PhaseNormal, true, true},
      {"nothing changed", 0, PhaseNormal, false, false},
      {"iteration left to the caller", 2, PhaseFirstIteration, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance m(Events);
    m.dp[Interval] = 10;
    ASSERT_EQ(m.initialise(), 0);
    m.iuser[RunSettings] = TraceEvents;
    m.u[InputU] = c.input;
    Messages messages;
    m.call(DemandEvent, 0.05, c.phase);
    EXPECT_EQ(messages.count("Iterating to find consistent restart conditions."),
              c.iterating ? 1 : 0);
    EXPECT_EQ(messages.count("      during event at Time : "), c.during ? 1 : 0);
  }
}

TEST_F(Driver, SuppressedMessagesStillReportTheFailure) {
  Instance m(Chattering);
  m.dp[P1] = 0.5;
  ASSERT_EQ(m.initialise(), 0);
  m.iuser[RunSettings] = SuppressMessages;
  Messages messages;
  EXPECT_EQ(m.call(DemandEvent, 1.0), QiErrError);
  EXPECT_FALSE(messages.contains("On the final iteration"));
  EXPECT_FALSE(messages.contains("Expression chatter"));
  EXPECT_TRUE(messages.contains("ERROR: Finding consistent restart conditions failed"));
}

TEST_F(Driver, CallerDrivenIterationContinuesTheCountInPhaseThree) {
  Instance m(Chattering);
  m.dp[P1] = 0.5;
  ASSERT_EQ(m.initialise(), 0);
  const int before = m.evaluations();
  std::int32_t phase = PhaseFirstIteration;
  std::int32_t qiErr = 0;
  int calls = 0;
  do {
    qiErr = m.call(DemandEvent, 1.0, phase);
    ++calls;
    EXPECT_EQ(m.evaluations() - before, calls);  // one evaluation per call
    phase = getEventPhase(m.block);
  } while (phase == PhaseIterateAgain && qiErr == 0 && calls < 40);
  EXPECT_EQ(calls, 26);
  EXPECT_EQ(qiErr, QiErrError);
}

TEST_F(Driver, PhaseTwoHandsTheNextIterationToTheCaller) {
  Instance m(Events);
  m.dp[Interval] = 10;
  ASSERT_EQ(m.initialise(), 0);
  m.u[InputU] = 2;
  EXPECT_EQ(m.call(DemandEvent, 0.05, PhaseFirstIteration), 0);
  EXPECT_EQ(getEventPhase(m.block), PhaseIterateAgain);
  EXPECT_EQ(m.computedLevel, 0);
  EXPECT_EQ(m.call(DemandEvent, 0.05, PhaseIterateAgain), QiErrEventRelationChanged);
  EXPECT_EQ(getEventPhase(m.block), PhaseNormal);
}

// Phase 4 (exit from initialisation) iterates inside the call like phase 0,
// but continues the iteration count and keeps the marks of the initial
// event; phase 2 hands the second iteration to the caller.
TEST_F(Driver, ExitFromInitialisationIteratesInsideTheCallAndContinuesTheCount) {
  struct Case {
    std::int32_t phase;
    int evaluations;
    int iterationsAdded;  // to the count the initial call left; -1: counted afresh
    std::int32_t phaseAfter;
    std::int32_t qiErr;
  };
  const Case cases[] = {
      {PhaseNormal, 2, -1, PhaseNormal, QiErrEventRelationChanged},
      {PhaseExitInitialization, 2, 2, PhaseNormal, QiErrEventRelationChanged},
      {PhaseFirstIteration, 1, -1, PhaseIterateAgain, QiErrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    Instance m(Events);
    m.dp[Interval] = 10;
    ASSERT_EQ(m.initialise(), 0);
    const int before = m.evaluations();
    const std::int32_t count = m.block->eventIteration;
    m.u[InputU] = 2;  // relation u > level changes in the first iteration
    EXPECT_EQ(m.call(DemandEvent, 0.05, c.phase), c.qiErr);
    EXPECT_EQ(m.evaluations() - before, c.evaluations);
    EXPECT_EQ(m.block->eventIteration,
              c.iterationsAdded < 0 ? c.evaluations : count + c.iterationsAdded);
    EXPECT_EQ(getEventPhase(m.block), c.phaseAfter);
  }
}

// Phase 5 evaluates once without preparing the event: the pending time
// event is not reset, the iteration count does not move and a sign change
// left by the previous call still asks for another iteration.
TEST_F(Driver, EventCallInPhaseFiveSkipsThePreparation) {
  Instance m(Events);
  m.dp[Interval] = 10;
  ASSERT_EQ(m.initialise(), 0);
  const int before = m.evaluations();
  const std::int32_t count = m.block->eventIteration;
  m.duser[NextTimeEvent] = 0.06;  // before every request the model makes
  EXPECT_EQ(m.call(DemandEvent, 0.05, PhaseEventCall), QiErrEventDone);
  EXPECT_EQ(m.evaluations() - before, 1);
  EXPECT_EQ(m.duser[NextTimeEvent], 0.06);
  EXPECT_EQ(m.block->eventIteration, count);
  EXPECT_EQ(m.block->eventThisCall, 0);

  m.block->signChange = 1;
  EXPECT_EQ(m.call(DemandEvent, 0.05, PhaseEventCall), QiErrOk);
  EXPECT_EQ(getEventPhase(m.block), PhaseIterateAgain);
  EXPECT_EQ(m.block->eventThisCall, 1);

  // In phase 0 the pending event is reset and lowered to the time event.
  EXPECT_EQ(m.call(DemandEvent, 0.05), QiErrEventDone);
  EXPECT_EQ(m.duser[NextTimeEvent], 0.5);
}

// Under inline integration an event call before the next time event is a
// crossing-function call first; it becomes the event update only when a
// crossing function changed sign since the last accepted event.
TEST_F(Driver, InlineIntegrationTurnsAnEventCallIntoACrossingCallFirst) {
  Instance m(Events);
  m.dp[Interval] = 10;
  ASSERT_EQ(m.initialise(), 0);
  ASSERT_EQ(m.duser[NextTimeEvent], 0.5);
  setInlineIntegration(m.block, 1);
  int before = m.evaluations();
  EXPECT_EQ(m.call(DemandEvent, 0.01), QiErrOk);
  EXPECT_EQ(m.demandLevel, DemandCrossings);
  EXPECT_EQ(m.computedLevel, DemandCrossings);
  EXPECT_EQ(m.evaluations() - before, 1);
  EXPECT_EQ(m.y[RelationOutput], 0);

  m.u[InputU] = 3;  // u - level crosses zero: its crossing functions turn negative
  before = m.evaluations();
  EXPECT_EQ(m.call(DemandEvent, 0.02), QiErrEventRelationChanged);
  EXPECT_EQ(m.demandLevel, DemandEvent);
  EXPECT_EQ(m.evaluations() - before, 3);  // the crossing call and two iterations
  EXPECT_EQ(m.y[RelationOutput], 1);
  // The accepted crossing functions are kept for the next comparison.
  BlockTables t = m.tables();
  for (std::int32_t k = 0; k < 2 * RelationCount; ++k) EXPECT_EQ(t.storedCrossing[k], m.z[k]) << k;
  EXPECT_NEAR(m.z[0], 2, 1e-12);  // |eps| + (u - level)
}

TEST_F(Driver, WhenConditionsAreCommittedOutsidePhaseZeroOnly) {
  for (const std::int32_t phase : {PhaseNormal, PhaseFirstIteration}) {
    SCOPED_TRACE(phase);
    Instance m(Events);
    m.dp[Interval] = 10;
    ASSERT_EQ(m.initialise(), 0);
    m.tables().whenCondition[0] = 1;
    m.call(DemandEvent, 0.05, phase);
    EXPECT_EQ(m.tables().whenConditionPre[0], phase == PhaseNormal ? 0 : 1);
  }
}

TEST_F(Driver, ChangeCounterMakesANewCallAnEventEvaluation) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    Instance m(Events);
    m.dp[Interval] = 10;
    ASSERT_EQ(m.initialise(), 0);
    ASSERT_EQ(m.y[RelationOutput], 0);  // u = 0 is not above level 1
    m.dp[Level] = -1;
    if (changed) m.iuser[ChangeCounter] += 1;
    m.computedLevel = DemandAuxiliaries;
    m.call(DemandOutputs, 0.01);
    // Only an event evaluation lets the relation take its new value.
    EXPECT_EQ(m.y[RelationOutput], changed ? 1 : 0);
    EXPECT_EQ(m.iuser[EventCallFlag], changed ? 1 : 0);
    EXPECT_EQ(m.block->eventThisCall, changed ? 1 : 0);
    EXPECT_EQ(m.computedLevel, DemandOutputs);
  }
}

TEST_F(Driver, IdleRelationsGetConstantCrossingFunctions) {
  Instance m(Events);
  m.dp[Interval] = 10;
  ASSERT_EQ(m.initialise(), 0);
  BlockTables t = m.tables();
  // Relation 2: never away from zero, second crossing value exactly 0.
  m.z[2] = 0.0;
  m.z[3] = 0.0;
  // Relation 3: away from zero.
  m.z[4] = 0.5;
  m.z[5] = 0.7;
  t.relationState[3] = RelationAway | RelationValue | RelationSaved;
  m.call(DemandEvent, 0.05);
  EXPECT_EQ(m.z[2], 0.1);
  EXPECT_EQ(m.z[3], 0.1);
  EXPECT_EQ(m.z[4], 0.1);
  EXPECT_EQ(m.z[5], 0.1);
  EXPECT_EQ(t.relationState[3], RelationValue);
  // The evaluated relation 1 keeps its pair: |eps| - (u - level) = 1 + |eps|.
  EXPECT_NEAR(m.z[0], 1.0, 1e-12);
  EXPECT_EQ(m.z[0], m.z[1]);
  EXPECT_EQ(t.relationState[1], RelationAway);

  // A parked relation that is not away keeps a non-zero pair.
  m.z[2] = 0.3;
  m.z[3] = 0.4;
  m.call(DemandEvent, 0.06);
  EXPECT_EQ(m.z[2], 0.3);
  EXPECT_EQ(m.z[3], 0.4);
}

TEST_F(Driver, ModelErrorEndsTheCallWithQiErrOneAndLeavesTheBlockUsable) {
  Instance m(ModelErrorAt);
  m.dp[P1] = 0.5;
  ASSERT_EQ(m.initialise(), 0);
  Messages messages;
  m.computedLevel = 0;
  EXPECT_EQ(m.call(DemandDerivatives, 0.6), QiErrError);
  EXPECT_EQ(m.block->busy, 0);
  EXPECT_EQ(m.computedLevel, 0);  // left as it was
  EXPECT_TRUE(messages.contains("Error: The following error was detected at time:"));
  EXPECT_TRUE(messages.contains("Fixture: evaluation failed"));
  EXPECT_EQ(m.call(DemandDerivatives, 0.4), 0);
  EXPECT_EQ(m.computedLevel, DemandDerivatives);
  EXPECT_EQ(m.f[Decaying], -m.x[Decaying]);
}

TEST_F(Driver, ForeignExceptionsAreTrappedLikeModelErrors) {
  for (const double kind : {0.0, 1.0}) {
    SCOPED_TRACE(kind);
    Instance m(ForeignException);
    m.dp[P1] = kind;
    Messages messages;
    EXPECT_EQ(m.initialise(), QiErrError);
    EXPECT_EQ(m.block->busy, 0);
    EXPECT_EQ(messages.kinds.size(), 1u);
    EXPECT_EQ(messages.kinds.front(), MessageKind::Error);
  }
}

TEST_F(Driver, TerminateIsReturnedAsItsCode) {
  Instance m(Terminate);
  m.dp[P1] = 0.5;
  ASSERT_EQ(m.initialise(), 0);
  Messages messages;
  EXPECT_EQ(m.call(DemandOutputs, 0.6), QiErrTerminate);
  EXPECT_TRUE(messages.contains("Simulation successfully terminated"));
  EXPECT_EQ(m.block->busy, 0);
}

TEST_F(Driver, EventCallResetsThePendingTimeEventBeforeTheModelLowersIt) {
  Instance m(Events);
  m.dp[Interval] = 0.1;
  m.dp[EventTime] = 0.25;
  ASSERT_EQ(m.initialise(), 0);
  EXPECT_EQ(m.w[Ticks], 1);  // the tick at time 0
  EXPECT_DOUBLE_EQ(m.duser[NextTimeEvent], 0.1);
  EXPECT_EQ(m.call(DemandEvent, 0.1), QiErrEventDone);
  EXPECT_EQ(m.w[Ticks], 2);
  EXPECT_DOUBLE_EQ(m.duser[NextTimeEvent], 0.2);
  m.call(DemandEvent, 0.2);
  EXPECT_DOUBLE_EQ(m.duser[NextTimeEvent], 0.25);  // the time event comes first
}

// The limiter on a crossing function p1 - time that falls by 0.1 per call
// of interval 0.1: at 0.3 the zero lies 0.05 intervals ahead, and the step is
// cut to that plus the margin 0.04, then compensated one interval later.
TEST_F(Driver, CrossingStepLimiterCutsTheStepBeforeACrossing) {
  for (const std::int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Instance m(Limiter);
    m.dp[P1] = 0.305;
    m.iuser[CrossingLimiterMode] = mode;
    ASSERT_EQ(m.initialise(), 0);
    for (const double t : {0.1, 0.2}) {
      m.call(DemandDerivatives, t);
      EXPECT_EQ(m.duser[CrossingStepFactor], 1);
    }
    m.call(DemandDerivatives, 0.3);
    const double factor = 0.04 + 0.05;
    EXPECT_NEAR(m.duser[CrossingStepFactor], factor, 1e-9);
    EXPECT_NEAR(m.block->limiterStep, 0.1 * factor, 1e-9);
    const double scale = mode == 1 ? factor : 1.0;
    EXPECT_NEAR(m.f[Decaying], -m.x[Decaying] * scale, 1e-9);
    EXPECT_NEAR(m.f[Travelled], 0.305 * scale, 1e-9);
    m.call(DemandDerivatives, 0.4);
    EXPECT_NEAR(m.duser[CrossingStepFactor], 2 - factor, 1e-9);
  }
}

// Without delay storage a run cannot start: the initial call evaluates
// nothing, says why at error level and leaves the block free; the next
// initial call, with memory back, starts the run afresh.
TEST_F(Driver, InitialCallWithoutDelayStorageEvaluatesNothing) {
  Instance m(Events);
  Messages messages;
  std::int32_t qiErr = 0;
  {
    // Every allocation made from this program's own code fails meanwhile.
    const testsupport::LibraryHeapFailure failure(reinterpret_cast<void*>(&dsblock_instance));
    if (!failure.active) GTEST_SKIP() << "the heap cannot be made to fail here";
    qiErr = m.initialise();
  }
  EXPECT_EQ(qiErr, QiErrDelayAllocation);
  EXPECT_EQ(m.evaluations(), 0);
  EXPECT_EQ(m.block->busy, 0);
  EXPECT_EQ(m.block->delayBuffers[0].positions, nullptr);
  ASSERT_EQ(messages.count("Failed to allocate memory for delay."), 1);
  EXPECT_EQ(messages.kinds.back(), MessageKind::Error);

  EXPECT_EQ(m.initialise(), 0);
  EXPECT_EQ(m.block->delayBuffers[0].size, Buffersize);
  EXPECT_GE(m.evaluations(), 2);
}

}  // namespace
}  // namespace velkor::testing

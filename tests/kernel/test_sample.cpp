// Time-event requests, sample clocks and time events, with the tolerances
// that decide when a tick or an event counts as reached.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/model_error.hpp"
#include "harness.hpp"
#include "kernel/sample.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;

constexpr double Infinity = std::numeric_limits<double>::infinity();

TEST(TimeEvents, RequestsWithinTheToleranceOfTheEarliestAreMerged) {
  struct Case {
    std::vector<double> requests;
    double pending;
  };
  const Case cases[] = {
      {{1.0, 1.0 + 1e-15}, 1.0 + 1e-15},  // served together, at the later one
      {{2.0, 1.0}, 1.0},
      {{1.0, 3.0}, 1.0},
      {{1.0, 1.0 + 1e-14}, 1.0},  // beyond the tolerance: the earlier one
      // A new earliest request within the tolerance before the pending one
      // leaves that one pending, so that both are served at the later time.
      {{1.0 + 1e-15, 1.0}, 1.0 + 1e-15},
      {{1.0 + 1e-14, 1.0}, 1.0},
      // Within the tolerance of the one served but not of the earliest: the
      // window stays where the earliest request put it.
      {{1.0, 1.0 + 1e-15, 1.0 + 2e-15}, 1.0 + 1e-15},
  };
  for (const Case& c : cases) {
    Clock k;
    for (const double t : c.requests) RegisterTimeEvent(t, k.b);
    EXPECT_EQ(k.next(), c.pending);
  }
}

TEST(SampleClock, TickWithinTheToleranceIsCounted) {
  Clock k;
  k.t.sampleNextTick[0] = 4;
  // Tick 4 of sample(0, 0.1) lies at 0.30000000000000004.
  EXPECT_EQ(SampleOperator(k.b, 0.3, 0, 0.1, 0, SampleNormal, 1), 1);
  EXPECT_EQ(k.t.sampleTick[0], 5);
  EXPECT_EQ(k.t.sampleFired[0], 1);
  EXPECT_DOUBLE_EQ(k.next(), 0.4);

  // The next iteration of the same event sees the clock quiet but still asks
  // for the next tick.
  k.b.eventIteration = 2;
  k.m.duser[NextTimeEvent] = NoTimeEvent;
  EXPECT_EQ(SampleOperator(k.b, 0.3, 0, 0.1, 0, SampleNormal, 1), 0);
  EXPECT_EQ(k.t.sampleTick[0], 5);
  EXPECT_DOUBLE_EQ(k.next(), 0.4);
}

TEST(SampleClock, FirstReachedBetweenTicksStartsAtTheNextOne) {
  Clock k;
  EXPECT_EQ(SampleOperator(k.b, 1.05, 0, 0.1, 0, SampleNormal, 1), 0);
  EXPECT_EQ(k.t.sampleNextTick[0], std::ceil(10.5) + 1);
  EXPECT_DOUBLE_EQ(k.next(), 1.1);
}

TEST(SampleClock, StartRaisesTheTimeScaleAndInactiveModeDoesNothing) {
  Clock k;
  EXPECT_EQ(SampleOperator(k.b, 0, -3, 0.5, 0, SampleInactive, 1), 0);
  EXPECT_EQ(k.m.duser[EventTimeScale], 0);
  EXPECT_EQ(SampleOperator(k.b, 0, -3, 0.5, 0, SampleReinitialise, 1), 1);
  EXPECT_EQ(k.m.duser[EventTimeScale], 3);
  EXPECT_EQ(SampleOperator(k.b, 0, 2, 0.5, 0, SampleNormal, 0), 0);  // no event
}

TEST(SampleClock, NonPositiveIntervalIsAModelError) {
  Clock k;
  Messages messages;
  EXPECT_THROW(SampleOperator(k.b, 0, 0, 0, 0, SampleNormal, 1), ModelError);
  EXPECT_TRUE(messages.contains("Sample did not have positive sample interval"));
  EXPECT_THROW(SubSampleOperator(k.b, 0, 0, 0.1, 0, 0, 0, SampleNormal, 1), ModelError);
  // A negative or NaN interval is refused by every clock, before it touches
  // the clock's tables, whatever the mode and even outside events.
  for (const double interval : {-0.1, std::nan("")}) {
    SCOPED_TRACE(interval);
    for (const std::int32_t event : {0, 1}) {
      EXPECT_THROW(SampleOperator(k.b, 0.3, 0, interval, 0, SampleNormal, event), ModelError);
      EXPECT_THROW(SampleOperator(k.b, 0.3, 0, interval, 0, SampleInactive, event), ModelError);
      EXPECT_THROW(SubSampleOperator(k.b, 0.3, 0, interval, 0, 2, 0, SampleNormal, event),
                   ModelError);
      EXPECT_THROW(SampleOperatorInitial(k.b, 0.3, 0, interval, 0, 1, event), ModelError);
    }
    EXPECT_EQ(k.t.sampleNextTick[0], 0);
    EXPECT_EQ(k.t.sampleFired[0], 0);
    EXPECT_EQ(k.next(), NoTimeEvent);
  }
}

// A clock that starts at no finite time never ticks, in every mode, and
// leaves the event time scale alone, so that the other clocks keep their
// tolerance.
TEST(SampleClock, ClockWithoutAFiniteStartNeverTicks) {
  Clock k;
  for (const double start : {Infinity, -Infinity, std::nan("")}) {
    SCOPED_TRACE(start);
    finishesWithin(30, "a clock without a finite start", [&] {
      for (const std::int32_t mode : {SampleNormal, SampleReinitialise}) {
        EXPECT_EQ(SampleOperator(k.b, 0.3, start, 0.1, 0, mode, 1), 0);
      }
      EXPECT_EQ(SubSampleOperator(k.b, 0.3, start, 0.1, 0, 2, 0, SampleReinitialise, 1), 0);
      EXPECT_EQ(SampleOperatorInitial(k.b, 0.3, start, 0.1, 0, 1, 1), 0);
    });
    EXPECT_EQ(k.m.duser[EventTimeScale], 0);
    EXPECT_EQ(k.t.sampleNextTick[0], 0);
  }
  k.t.sampleNextTick[0] = 4;
  EXPECT_EQ(SampleOperator(k.b, 0.3, 0, 0.1, 0, SampleNormal, 1), 1);
}

// Ticks that could never all be counted end the count without a tick: an
// infinite time, an infinite time scale, and a tick number beyond the exact
// integers of a double (an interval of 1e-300 at time 1).
TEST(SampleClock, TickCountThatCouldNotEndStops) {
  struct Case {
    const char* name;
    double time, interval, scale, nextTick;
  };
  const Case cases[] = {
      {"infinite time", Infinity, 0.1, 0, 0},
      {"infinite time scale", 0.3, 0.1, Infinity, 4},
      {"tick number too large", 1, 1e-300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock k;
    k.m.duser[EventTimeScale] = c.scale;
    k.t.sampleNextTick[0] = c.nextTick;
    finishesWithin(30, c.name, [&] {
      EXPECT_EQ(SampleOperator(k.b, c.time, 0, c.interval, 0, SampleNormal, 1), 0);
    });
  }
}

TEST(SampleClock, TicksAreTracedOutsideInitialisation) {
  Clock k;
  k.m.iuser[RunSettings] = TraceEvents;
  Messages messages;
  SetCurrentInstance(&k.b);
  k.t.sampleNextTick[0] = 2;
  k.b.time = 0.1;  // the message shows the block's time
  SampleOperator(k.b, 0.1, 0, 0.1, 0, SampleNormal, 1);
  SetCurrentInstance(nullptr);
  EXPECT_TRUE(messages.contains("Sample event (sample(0,0.1)) at time: 0.1"));
}

// Every third tick of sample(0, 0.1), the clock committed after each event.
TEST(SampleClock, SubSampledClockTicksOnEveryFactorthBaseTick) {
  Clock k;
  std::vector<int> ticks;
  for (int n = 0; n < 10; ++n) {
    const double time = n * 0.1;
    if (SubSampleOperator(k.b, time, 0, 0.1, 0, 3, 0, SampleNormal, 1)) ticks.push_back(n);
    k.t.sampleNextTick[0] = k.t.sampleTick[0];
  }
  // With shift 0 the ticks fall on the base ticks 2, 5 and 8 (counted from 0).
  EXPECT_EQ(ticks, (std::vector<int>{2, 5, 8}));
}

TEST(SampleClock, ClockWithItsOwnCommitAdvancesTheCommittedTick) {
  Clock k;
  EXPECT_EQ(SampleOperatorInitial(k.b, 0.25, 0, 0.1, 0, 1, 1), 0);
  EXPECT_EQ(k.t.sampleNextTick[0], 4);
  EXPECT_EQ(SampleOperatorInitial(k.b, 0.3, 0, 0.1, 0, 0, 1), 1);
  EXPECT_EQ(k.t.sampleNextTick[0], 5);
  EXPECT_EQ(k.t.sampleTick[0], 5);
}

// A request made without a block goes to the running call's block; with no
// call running, to the shared default block, which has no work arrays of its
// own and so lowers the latest instantiation's DUSER.
TEST(TimeEvents, RequestWithoutABlockGoesToTheRunningCall) {
  Clock k;
  SetCurrentInstance(&k.b);
  RegisterTimeEventCurrent(0.7);
  EXPECT_EQ(k.next(), 0.7);

  double latestDuser[DuserSize] = {};
  std::int32_t latestIuser[IuserSize] = {};
  latestDuser[NextTimeEvent] = NoTimeEvent;
  SetContextUserArrays(latestDuser, latestIuser);
  SetCurrentInstance(nullptr);
  RegisterTimeEventCurrent(0.9);
  EXPECT_EQ(latestDuser[NextTimeEvent], 0.9);
  EXPECT_EQ(k.next(), 0.7);
  ClearContextUserArrays(latestDuser, latestIuser);
}

TEST(TimeEvents, EventCountsAsReachedWithinItsTolerance) {
  struct Case {
    double time;
    std::int32_t reached;
  };
  for (const Case& c : {Case{0.49999999999999, 1}, Case{0.4999999, 0}, Case{0.6, 1}}) {
    SCOPED_TRACE(c.time);
    Clock k;
    std::int32_t changed = 0, discrete = 0, reached = 0;
    TimeEventOperator(0.5, 0, k.b, c.time, 0.5, &changed, &discrete, 0, 1, &reached);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(changed, c.reached);
    EXPECT_EQ(discrete, c.reached);
    EXPECT_EQ(k.next(), c.reached ? NoTimeEvent : 0.5);
  }
}

TEST(TimeEvents, ReachedEventTogglesBackBeforeItsTime) {
  Clock k;
  std::int32_t changed = 0, discrete = 0, reached = 1;
  // In phase 0 (signal 0) a toggle is a discrete change only.
  TimeEventOperator(0.5, 0, k.b, 0.2, 0, &changed, &discrete, 0, 0, &reached);
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(discrete, 1);
  EXPECT_EQ(changed, 0);
  // Null flags make the call do nothing.
  EXPECT_EQ(TimeEventOperator(0.5, 0, k.b, 0.7, 0, nullptr, &discrete, 0, 1, &reached), 0);
  EXPECT_EQ(reached, 0);
  // So is the event reached again in phase 0.
  discrete = 0;
  TimeEventOperator(0.5, 0, k.b, 0.5, 0, &changed, &discrete, 0, 0, &reached);
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(discrete, 1);
  EXPECT_EQ(changed, 0);
}

TEST(TimeEvents, PeriodicEventFollowsTheIntervalBoundaries) {
  Clock k;
  std::int32_t changed = 0;
  EXPECT_EQ(PeriodicTimeEvent(1, 0.25, k.b, 0.3, &changed, nullptr, 0, 0), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(k.t.sampleTick[0], 2);
  EXPECT_EQ(k.next(), 0.5);
  k.t.sampleNextTick[0] = k.t.sampleTick[0];
  changed = 0;
  EXPECT_EQ(PeriodicTimeEvent(1, 0.25, k.b, 0.4, &changed, nullptr, 0, 0), 1);
  EXPECT_EQ(changed, 0);  // still in interval 1
}

}  // namespace
}  // namespace velkor::testing

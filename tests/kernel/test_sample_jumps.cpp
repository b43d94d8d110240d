// Sample clocks far behind the time at which they are evaluated: after a
// late first evaluation or a jump of the host's time they reach the tick
// that counting one by one reaches, and a clock that ticks finer than its
// time can resolve still returns.
#include <gtest/gtest.h>

#include <cmath>

#include "harness.hpp"
#include "kernel/sample.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;

// The first tick not reached at `time`, counted one tick at a time from
// `tick` with the tolerance of a reached tick.
double countedTick(double tick, double time, double start, double interval, double scale) {
  const double reached = time + 5e-14 * (std::fabs(time) + scale);
  while (start + (tick - 1) * interval <= reached) tick += 1;
  return tick;
}

TEST(SampleClockBehind, ReachesTheTickThatCountingReaches) {
  struct Case {
    double time, start, interval, committed;
  };
  const Case cases[] = {
      {1000.05, 0, 0.1, 1},         // between ticks
      {1000.0, 0, 0.1, 3},          // on a tick, within the tolerance
      {12345.6789, 0.3, 0.001, 2},  // twelve million ticks behind
      {1e4, -2, 1.0 / 3.0, 1},      // an interval with no exact binary form
      {7.25, 0, 0.25, 20},          // a few ticks behind only: counted
      {1e6 + 0.5, 1e6, 0.125, 1},   // a late start, evaluated soon after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Clock k;
    k.t.sampleNextTick[0] = c.committed;
    const double expected =
        countedTick(c.committed, c.time, c.start, c.interval, std::fabs(c.start));
    k.m.duser[EventTimeScale] = std::fabs(c.start);
    EXPECT_EQ(SampleOperator(k.b, c.time, c.start, c.interval, 0, SampleNormal, 1), 1);
    EXPECT_EQ(k.t.sampleTick[0], expected);
    EXPECT_EQ(k.m.duser[NextTimeEvent], c.start + (expected - 1) * c.interval);
  }
}

TEST(SampleClockBehind, ClockFinerThanItsTimeReturns) {
  // At 1e300 one second is far below the resolution of the time: every tick
  // up to the tolerance lies at the same time, and there are ~1e286 of them.
  Clock k;
  k.t.sampleNextTick[0] = 1;
  k.m.duser[EventTimeScale] = 1e300;
  finishesWithin(30, "a clock of 1 s at 1e300",
                 [&] { EXPECT_EQ(SampleOperator(k.b, 1e300, 1e300, 1, 0, SampleNormal, 1), 1); });
  EXPECT_GT(k.t.sampleTick[0], 1e280);
}

TEST(SampleClockBehind, ClockWhoseTickNumberCannotGrowAsksForNoEvent) {
  // At 1e15 a clock of 0.1 s has tick numbers beyond 2^53: it cannot count
  // on, and its next tick must not be asked for at a time already reached.
  for (const double committed : {0.0, 1e16}) {
    SCOPED_TRACE(committed);
    Clock k;
    k.t.sampleNextTick[0] = committed;
    SampleOperator(k.b, 1e15, 0, 0.1, 0, SampleNormal, 1);
    EXPECT_GT(k.m.duser[NextTimeEvent], 1e15);
  }
}

}  // namespace
}  // namespace velkor::testing

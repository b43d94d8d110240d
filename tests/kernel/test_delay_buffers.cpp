// Delay buffers: allocation, deep copy and release, and the spatial
// distribution that transports a profile across a domain of length 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/model_error.hpp"
#include "harness.hpp"
#include "kernel/delay_buffers.hpp"

namespace velkor::testing {
namespace {

// One record that frees its storage at the end of the test.
struct Buffer {
  DelayBuffer record{};
  ~Buffer() { DelayBuffersFree(span()); }
  std::span<DelayBuffer> span() { return {&record, 1}; }
};

TEST(DelayBuffers, AllocationGivesZeroedPositionsThenValues) {
  Buffer b;
  ASSERT_EQ(DelayBuffersAllocate(b.span(), Buffersize), 0);
  EXPECT_EQ(b.record.size, 20000);
  EXPECT_EQ(b.record.values, b.record.positions + 20000);
  EXPECT_TRUE(
      std::all_of(b.record.positions, b.record.positions + 40000, [](double v) { return v == 0; }));
}

TEST(DelayBuffers, AllocationFailureIsReportedAndLeavesNoStorage) {
  Buffer b;
  Messages messages;
  EXPECT_EQ(DelayBuffersAllocate(b.span(), -1), 1);
  EXPECT_EQ(b.record.positions, nullptr);
  EXPECT_EQ(b.record.size, 0);
  ASSERT_EQ(messages.kinds.size(), 1u);
  EXPECT_EQ(messages.kinds[0], MessageKind::Error);
  EXPECT_TRUE(messages.contains("Failed to allocate memory for delay."));
}

TEST(DelayBuffers, CopyIsDeepIntoTheDestinationsOwnStorage) {
  Buffer from, same, empty;
  ASSERT_EQ(DelayBuffersAllocate(from.span(), 100), 0);
  ASSERT_EQ(DelayBuffersAllocate(same.span(), 100), 0);
  for (int i = 0; i < 200; ++i) from.record.positions[i] = i;
  from.record.first = 3;
  from.record.cursor = 5;
  from.record.last = 9;
  from.record.scale = 1;
  double* const own = same.record.positions;

  ASSERT_EQ(DelayBuffersCopy(same.span(), from.span()), 0);
  EXPECT_EQ(same.record.positions, own);
  EXPECT_EQ(same.record.values, own + 100);
  EXPECT_EQ(same.record.values[99], 199);
  EXPECT_EQ(same.record.first, 3);
  EXPECT_EQ(same.record.cursor, 5);
  EXPECT_EQ(same.record.last, 9);

  ASSERT_EQ(DelayBuffersCopy(empty.span(), from.span()), 0);
  ASSERT_NE(empty.record.positions, nullptr);
  EXPECT_NE(empty.record.positions, from.record.positions);
  EXPECT_EQ(empty.record.size, 100);
  EXPECT_EQ(empty.record.positions[150], 150);

  // Back to a record without storage.
  Buffer none;
  ASSERT_EQ(DelayBuffersCopy(empty.span(), none.span()), 0);
  EXPECT_EQ(empty.record.positions, nullptr);
  EXPECT_EQ(empty.record.size, 0);
}

TEST(DelayBuffers, FreeZeroesTheRecord) {
  Buffer b;
  DelayBuffersFree(b.span());  // nothing to free
  EXPECT_EQ(b.record.size, 0);
  ASSERT_EQ(DelayBuffersAllocate(b.span(), 10), 0);
  b.record.last = 4;
  DelayBuffersFree(b.span());
  EXPECT_EQ(b.record.positions, nullptr);
  EXPECT_EQ(b.record.values, nullptr);
  EXPECT_EQ(b.record.size, 0);
  EXPECT_EQ(b.record.last, 0);
}

TEST(SpatialDistribution, InitialisedDomainIsConstantBetweenItsEnds) {
  Buffer b;
  ASSERT_EQ(DelayBuffersAllocate(b.span(), Buffersize), 0);
  const double s = -0.25;
  EXPECT_EQ(SpatialDistributionInit(b.span(), 0, 20000, s, 7), 1);
  const DelayBuffer& r = b.record;
  EXPECT_EQ(r.last, 2003);  // 2000 inner points and the two ends with their neighbours
  EXPECT_EQ(r.positions[0], s);
  EXPECT_EQ(r.positions[2003], s + 1);
  EXPECT_TRUE(std::is_sorted(r.positions, r.positions + 2004));
  for (const std::int32_t positive : {0, 1}) {
    const SpatialPair out = SpatialDistributionRead(b.span(), 1, 2, s, positive, 0);
    EXPECT_EQ(positive ? out.out1 : out.out0, 7);
    EXPECT_EQ(positive ? out.out0 : out.out1, positive ? 1 : 2);  // the inflow passes
  }
}

TEST(SpatialDistribution, ReadInterpolatesAndHoldsBeyondTheLastPoint) {
  Buffer b;
  ASSERT_EQ(DelayBuffersAllocate(b.span(), 8), 0);
  DelayBuffer& r = b.record;
  const double points[][2] = {{0, 0}, {0.25, 1}, {0.75, 3}, {1, 4}};
  for (int i = 0; i < 4; ++i) {
    r.positions[i] = points[i][0];
    r.values[i] = points[i][1];
  }
  r.first = 0;
  r.cursor = 1;
  r.last = 3;
  EXPECT_DOUBLE_EQ(SpatialDistributionRead(b.span(), 0, 0, -0.5, 1, 0).out1, 2);
  EXPECT_EQ(SpatialDistributionRead(b.span(), 0, 0, 0.5, 1, 0).out1, 4);
  EXPECT_DOUBLE_EQ(SpatialDistributionRead(b.span(), 0, 0, 0.5, 0, 0).out0, 2);
  // Without storage both inputs pass through.
  Buffer none;
  const SpatialPair out = SpatialDistributionRead(none.span(), 5, 6, 0, 1, 0);
  EXPECT_EQ(out.out0, 5);
  EXPECT_EQ(out.out1, 6);
}

// The operator is a delay of length 1 in x: a step of the input entered at
// x = 0 appears at the outflow once x has passed 1.
TEST(SpatialDistribution, OperatorDelaysTheInflowByTheDomainLength) {
  for (const std::int32_t positive : {1, 0}) {
    SCOPED_TRACE(positive);
    Buffer b;
    ASSERT_EQ(DelayBuffersAllocate(b.span(), Buffersize), 0);
    SpatialDistributionInit(b.span(), 0, 100, 0, 0);
    for (int k = 1; k <= 30; ++k) {
      // Transport towards the outflow end: the domain moves to lower
      // positions for positive flow, to higher ones otherwise.
      const double x = 0.05 * k;
      const SpatialPair out =
          SpatialDistributionOperator(b.span(), 0, 1, 1, positive ? x : -x, positive, 1);
      const double outflow = positive ? out.out1 : out.out0;
      if (k != 20) {
        EXPECT_EQ(outflow, k < 20 ? 0 : 1) << k;
      }
    }
  }
}

// A ring too small for the whole history drops points at the far end and
// still delays a square wave correctly.
TEST(SpatialDistribution, FullRingKeepsTheProfileInsideTheDomain) {
  Buffer b;
  ASSERT_EQ(DelayBuffersAllocate(b.span(), 16), 0);
  SpatialDistributionInit(b.span(), 0, 0, 0, 0);
  const auto input = [](int k) { return static_cast<double>((k / 10) % 2); };
  for (int k = 1; k <= 60; ++k) {
    const SpatialPair out =
        SpatialDistributionOperator(b.span(), 0, input(k), input(k), 0.1 * k, 1, 1);
    // Away from the switches the outflow is the input one length earlier.
    if (k > 10 && k % 10 >= 2 && k % 10 <= 8) {
      EXPECT_EQ(out.out1, input(k - 10)) << k;
    }
  }
  const DelayBuffer& r = b.record;
  EXPECT_LT(r.first, r.size);
  EXPECT_LT(r.last, r.size);
}

// A full ring makes room for a new point at one end by dropping the point
// at the other; a read cursor that stood on the dropped point moves to its
// neighbour inside the ring, where the next search starts.
TEST(SpatialDistribution, CursorFollowsThePointAFullRingDrops) {
  struct Case {
    const char* name;
    std::int32_t positive;  // 1: enters at the lower end, the last point goes
    double s;
    std::int32_t cursor, first, last, cursorAfter;
  };
  const Case cases[] = {
      {"lower end", 1, -0.5, 5, 5, 4, 4},
      {"upper end", 0, 0.5, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b;
    ASSERT_EQ(DelayBuffersAllocate(b.span(), 6), 0);
    DelayBuffer& r = b.record;
    // Six points over [0, 1], all of one value: full, and no new point can
    // be given up for an old one that stands for it.
    for (int i = 0; i < 6; ++i) {
      r.positions[i] = 0.2 * i;
      r.values[i] = 1;
    }
    r.first = 0;
    r.last = 5;
    r.cursor = c.cursor;
    SpatialDistributionStore(b.span(), 1, 1, c.s, c.positive, 0);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.cursor, c.cursorAfter);
    EXPECT_EQ(r.positions[c.positive ? r.first : r.last], c.positive ? c.s : c.s + 1);
  }
}

TEST(SpatialDistribution, InitialProfileFromPointsAndValues) {
  Buffer b;
  ASSERT_EQ(DelayBuffersAllocate(b.span(), Buffersize), 0);
  std::int32_t three = 3;
  double points[] = {0, 0.5, 1};
  double values[] = {1, 2, 3};
  const RealArray p{1, &three, points}, v{1, &three, values};
  EXPECT_EQ(SpatialDistributionInitial(b.span(), 0, 100, 2, 0, p, v), 1);
  EXPECT_EQ(SpatialDistributionRead(b.span(), 0, 0, 2, 0, 0).out0, 1);
  EXPECT_DOUBLE_EQ(SpatialDistributionRead(b.span(), 0, 0, 1.5, 1, 0).out1, 2);
  EXPECT_EQ(SpatialDistributionRead(b.span(), 0, 0, 2, 1, 0).out1, 3);

  std::int32_t two = 2;
  const RealArray shorter{1, &two, values};
  Messages messages;
  EXPECT_THROW(SpatialDistributionInitial(b.span(), 0, 100, 2, 0, p, shorter), ModelError);
  EXPECT_TRUE(messages.contains("Initial Points and Values should have size"));
}

}  // namespace
}  // namespace velkor::testing

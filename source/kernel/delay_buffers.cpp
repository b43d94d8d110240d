// Delay buffers and the spatial-distribution operator. A buffer is a ring of
// points from `first` forward to `last` whose positions never decrease; the
// transported profile enters at one end of the domain [s, s + 1] and is read
// at the other.
#include "kernel/delay_buffers.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_report.hpp"
#include "core/messages.hpp"

namespace velkor {
namespace {

// Keeps a transported profile as (position, value) points and transports it by shifting the window
// [s, s + 1] along them. Storing adds, moves or removes points at the inflow end; reading
// interpolates at the other end and changes nothing but `cursor`, where the next search starts.
// Allocation has to come first, then an initialisation that sets `first`, `last` and `cursor`;
// without storage, stores do nothing and reads pass the inputs through. Each record owns one heap
// block, positions in its first half and values in its second.
constexpr double EndGap = 1e-9;      // inner points next to the domain ends
constexpr double LowerShift = 1e-8;  // a point pushed just inside the lower end
constexpr double UpperInside = 0.999999999;
// With a capacity of 20000 this is 1.4 / 20000 = 0.00007.
constexpr double MergeDistance = 1.4;  // in units of 1 / size
constexpr double KeepWeight = 0.7;     // in units of 1 / size
constexpr double FirstPointGap = 1e-13;

double* allocatePoints(std::int32_t size, bool zeroed) {
  // Widened before doubling, so that a large size cannot overflow 32 bits.
  const std::size_t n = 2 * static_cast<std::size_t>(size);
  return static_cast<double*>(zeroed ? std::calloc(n, sizeof(double))
                                     : std::malloc(n * sizeof(double)));
}

void clearRecord(DelayBuffer& b) { b = DelayBuffer{}; }

// Index arithmetic over a borrowed record: with size 5, next(4) is 0 and prev(0) is 4. Copies of a
// Ring act on the same buffer.
struct Ring {
  DelayBuffer& b;
  std::int32_t prev(std::int32_t i) const { return i == 0 ? b.size - 1 : i - 1; }
  std::int32_t next(std::int32_t i) const { return i + 1 == b.size ? 0 : i + 1; }
  double& pos(std::int32_t i) const { return b.positions[i]; }
  double& val(std::int32_t i) const { return b.values[i]; }
};

DelayBuffer* rowOf(std::span<DelayBuffer> buffers, std::int32_t row) {
  // The sign is tested before the cast, which would turn a negative row into a huge index.
  if (row < 0 || static_cast<std::size_t>(row) >= buffers.size()) return nullptr;
  DelayBuffer& b = buffers[static_cast<std::size_t>(row)];
  return b.positions && b.size > 0 ? &b : nullptr;
}

// A point (s, in0) enters at the lower end; points the end has passed go.
void storeLower(Ring r, double in0, double s) {
  DelayBuffer& b = r.b;
  std::int32_t e = b.first;
  std::int32_t n = r.next(b.first);
  if (s >= r.pos(b.first)) {
    if (s > r.pos(b.first) && b.first != b.last) {
      for (;;) {
        if (s <= r.pos(n)) break;
        // Removal stops at the point before `last`, which is put just inside the new end. The end
        // point, this one and `last` therefore remain.
        if (r.next(n) == b.last) {
          r.pos(n) = s + LowerShift;
          break;
        }
        // The cursor must not stay on a slot that leaves the ring.
        if (b.cursor == e) b.cursor = n;
        e = n;
        n = r.next(n);
        // Reached when the ring held just two points: it shrinks to the single point at `last`.
        if (e == b.last) break;
      }
    }
  } else if (std::fabs(r.pos(n) - s) >= MergeDistance / b.size) {
    // The gap is measured from the second point, so small steps slide the first one along. With
    // size 20000 and the second point at 0.00003, s = -0.00002 (gap 0.00005) moves the first
    // point, and s = -0.00005 (gap 0.00008) takes a new slot.
    const std::int32_t p = r.prev(b.first);
    if (p == b.last) {
      // Full: give up the new point where the first one stands for it well
      // enough; otherwise make room by dropping the last point.
      if (!(std::fabs(in0 - r.val(p)) * KeepWeight / b.size >
            std::fabs(in0 - r.val(n)) + std::fabs(in0 - r.val(b.first)))) {
        if (b.cursor == b.last) b.cursor = r.prev(b.last);
        b.last = r.prev(b.last);
        e = p;
      }
    } else {
      e = p;
    }
  }
  // Here e is either the old first slot, now overwritten, a later one after removals, or the free
  // slot before it.
  b.first = e;
  r.pos(e) = s;
  r.val(e) = in0;
}

// The mirror image: a point (s + 1, in1) enters at the upper end.
void storeUpper(Ring r, double in1, double s) {
  DelayBuffer& b = r.b;
  const double top = s + 1;
  std::int32_t d = b.last;
  std::int32_t e = r.prev(b.last);
  if (r.pos(b.last) >= top) {
    if (r.pos(b.last) > top && b.last != b.first) {
      for (;;) {
        if (r.pos(e) <= top) break;
        if (r.prev(e) == b.first) {
          // Keeps an inner point 1e-9 below the new end, as the lower end does with its own shift.
          r.pos(e) = s + UpperInside;
          break;
        }
        if (b.cursor == d) b.cursor = e;
        d = e;
        e = r.prev(e);
        if (d == b.first) break;
      }
    }
  } else if (std::fabs(r.pos(e) - top) >= MergeDistance / b.size) {
    const std::int32_t q = r.next(b.last);
    if (q == b.first) {
      // Slot q holds the first point here. With size 20000, in1 = 1, a first value of 0 and both
      // upper values 1, 0.000035 > 0 holds and the last point is overwritten. With all values
      // equal, 0 > 0 fails and the first point is dropped.
      if (!(std::fabs(in1 - r.val(q)) * KeepWeight / b.size >
            std::fabs(in1 - r.val(e)) + std::fabs(in1 - r.val(b.last)))) {
        if (b.cursor == b.first) b.cursor = r.next(b.first);
        b.first = r.next(b.first);
        d = q;
      }
    } else {
      d = q;
    }
  }
  b.last = d;
  r.pos(d) = top;
  r.val(d) = in1;
}

}  // namespace

std::int32_t DelayBuffersAllocate(std::span<DelayBuffer> records, std::int32_t size) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A size of 0 or less takes the same path as a failed allocation.
    double* points = size > 0 ? allocatePoints(size, true) : nullptr;
    if (!points) {
      char message[512];
      (void)std::snprintf(message, sizeof message,  // the text fits
                          "Failed to allocate memory for delay.\n You might decrease the number of "
                          "delays\n  or the 'double Buffersize=%d;' in velkor/source/dsblock5\n",
                          size);
      ReportMessage(2, message);
      // Record i and those after it keep the storage they had before the call.
      for (std::size_t j = 0; j < i; ++j) {
        std::free(records[j].positions);
        records[j].positions = records[j].values = nullptr;
        records[j].size = 0;
      }
      return 1;
    }
    std::free(records[i].positions);  // a record is never left holding two blocks
    records[i].positions = points;
    // Points into the same block, so only `positions` is ever passed to free.
    records[i].values = points + size;
    records[i].size = size;
  }
  return 0;
}

std::int32_t DelayBuffersCopy(std::span<DelayBuffer> to, std::span<const DelayBuffer> from) {
  if (to.size() != from.size()) return 1;
  for (std::size_t i = 0; i < from.size(); ++i) {
    DelayBuffer& d = to[i];
    const DelayBuffer& s = from[i];
    // Remembered because the whole-record assignment below overwrites both pointers.
    double* own = d.positions;
    if (d.size != s.size) {
      std::free(d.positions);
      own = s.size > 0 ? allocatePoints(s.size, false) : nullptr;
      if (s.size > 0 && !own) {
        clearRecord(d);
        return 1;
      }
    }
    if (s.size > 0 && s.positions) {
      std::memcpy(own, s.positions, 2 * static_cast<std::size_t>(s.size) * sizeof(double));
    }
    // Brings over the ring indices and scale, but also the source's pointers; the next two lines
    // must replace them, or two records would free one block.
    d = s;
    d.positions = own;
    d.values = own ? own + s.size : nullptr;
  }
  return 0;
}

void DelayBuffersFree(std::span<DelayBuffer> records) {
  for (DelayBuffer& b : records) {
    std::free(b.positions);
    clearRecord(b);
  }
}

std::int32_t SpatialDistributionInit(std::span<DelayBuffer> buffers, std::int32_t row,
                                     std::int32_t n, double s, double v) {
  DelayBuffer* b = rowOf(buffers, row);
  // The two ends and their inner neighbours take four points; the inner
  // points are as many as fit.
  if (!b || b->size < 4) return 1;
  // With n = 100 there are 10 inner points, at s + 0.05, s + 0.15 up to s + 0.95. With m = 0 the
  // loop that divides by m does not run.
  std::int32_t m = n > 0 ? n / 10 : 0;
  if (m > b->size - 4) m = b->size - 4;
  b->positions[0] = s;
  b->positions[1] = s + EndGap;
  for (std::int32_t j = 0; j < m; ++j) b->positions[2 + j] = s + (j + 0.5) / m;
  b->positions[m + 2] = s + 1 - EndGap;
  b->positions[m + 3] = s + 1;
  for (std::int32_t j = 0; j <= m + 3; ++j) b->values[j] = v;
  b->first = 0;
  // One past `first`, since a read interpolates between the cursor and the point before it.
  b->cursor = 1;
  b->last = m + 3;
  b->scale = 1.0;
  return 1;
}

SpatialPair SpatialDistributionRead(std::span<DelayBuffer> buffers, double in0, double in1,
                                    double s, std::int32_t positive, std::int32_t row) {
  DelayBuffer* b = rowOf(buffers, row);
  if (!b) return {in0, in1};
  const Ring ring{*b};
  const double r = positive ? s + 1 : s;
  // Starting from the last read's position keeps the search short while s moves in small steps.
  std::int32_t c = b->cursor;
  // The search needs a point before the cursor.
  if (c == b->first && b->first != b->last) c = ring.next(c);
  while (c != b->last && (positive ? ring.pos(c) < r : ring.pos(c) <= r)) c = ring.next(c);
  // Walks back when s has reversed; it stops with `first` as the left neighbour at the latest.
  while (ring.prev(c) != b->first &&
         (positive ? r < ring.pos(ring.prev(c)) : r <= ring.pos(ring.prev(c)))) {
    c = ring.prev(c);
  }
  b->cursor = c;
  const std::int32_t j = ring.prev(c);
  double result;
  // Outside the bracket the nearer point's value is used; nothing is extrapolated.
  if (ring.pos(j) >= r) {
    result = ring.val(j);
  } else if (r >= ring.pos(c)) {
    result = ring.val(c);
  } else {
    // Here pos(j) < r < pos(c), so the divisor is not zero. Between (0.9, 2) and (1.1, 4), r = 1.0
    // gives 2 + 0.1 * 2 / 0.2 = 3.
    result =
        ring.val(j) + (r - ring.pos(j)) * (ring.val(c) - ring.val(j)) / (ring.pos(c) - ring.pos(j));
  }
  return positive ? SpatialPair{in0, result} : SpatialPair{result, in1};
}

void SpatialDistributionStore(std::span<DelayBuffer> buffers, double in0, double in1, double s,
                              std::int32_t positive, std::int32_t row) {
  DelayBuffer* b = rowOf(buffers, row);
  if (!b) return;
  if (positive) {
    storeLower(Ring{*b}, in0, s);
  } else {
    storeUpper(Ring{*b}, in1, s);
  }
}

SpatialPair SpatialDistributionStep(std::span<DelayBuffer> buffers, double in0, double in1,
                                    double s, std::int32_t positive, std::int32_t row,
                                    std::int32_t store) {
  // Stored before reading, so that a shift longer than the domain reads between the new inflow
  // point and the former end rather than the former end's value alone.
  if (store) SpatialDistributionStore(buffers, in0, in1, s, positive, row);
  return SpatialDistributionRead(buffers, in0, in1, s, positive, row);
}

SpatialPair SpatialDistributionOperator(std::span<DelayBuffer> buffers, std::int32_t row,
                                        double in0, double in1, double x, std::int32_t positive,
                                        std::int32_t store) {
  // As x grows, s falls and new points enter below `first`: x = 0.25 gives the domain [-0.25,
  // 0.75].
  return SpatialDistributionStep(buffers, in0, in1, -x, positive, row, store);
}

std::int32_t SpatialDistributionInitial(std::span<DelayBuffer> buffers, std::int32_t row,
                                        std::int32_t n, double s, double /*ignored*/,
                                        RealArray initialPoints, RealArray initialValues) {
  RuntimeAssert(initialPoints.ndims == 1, "initialPoints.ndims==1",
                "Initial Points should be a vector");
  RuntimeAssert(initialValues.ndims == 1, "initialValues.ndims==1",
                "Initial Values should be a vector");
  RuntimeAssert(initialPoints.dims[0] == initialValues.dims[0],
                "initialPoints.dims[0]==initialValues.dims[0]",
                "Initial Points and Values should have size");
  const std::int32_t k = initialPoints.dims[0];
  if (k < 1) return SpatialDistributionInit(buffers, row, n, s, 0.0);
  const double* points = initialPoints.data;
  const double* values = initialValues.data;
  // From the last point down: each earlier point enters at the lower end.
  std::int32_t result = SpatialDistributionInit(buffers, row, n, s + points[k - 1], values[k - 1]);
  for (std::int32_t i = k - 2; i >= 0; --i) {
    const double p = s + points[i];
    const double v = values[i];
    if (i == 0 && points[0] == 0 && k > 1 && points[1] > FirstPointGap) {
      // A twin of the first point, just above it. A later store at exactly s overwrites the value
      // at the end, and the twin still holds the initial value there.
      SpatialDistributionStep(buffers, v, v, p + FirstPointGap, 1, row, 1);
    }
    // The direction is 1, so v enters at the lower end; the pair returned is not needed.
    SpatialDistributionStep(buffers, v, v, p, 1, row, 1);
  }
  return result;
}

}  // namespace velkor

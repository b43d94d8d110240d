/*
 * Reads variadic subscript lists into entries, counts the indices of a range, and puts a plain
 * function per element type (Real, Integer, String) over shared templates. A subscript list flows
 * from FillVaHandler into a buffer of entries ending in an End entry, which the gather and scatter
 * functions hand to the recursive walks. The other functions build array records from sizes, form
 * views that share a source's elements, or copy with the dimensions reversed. Array records are
 * passed around by value while their sizes and elements are reached by pointer, so a function can
 * fill an array through a copy of its record.
 */
#include "modelica/subscript.hpp"

#include <algorithm>

#include "modelica/array_family.hpp"
#include "modelica/subscript_walk.hpp"

namespace velkor {

// Takes the list by address so that the caller's own list advances past the end code. The returned
// span points into `buffer`, which must therefore outlive it.
std::span<SubscriptEntry> FillVaHandler(std::va_list* args,
                                        std::span<SubscriptEntry, num_VA_handler> buffer) {
  for (std::int32_t i = 0;; ++i) {
    // Tested before the slot is written: the last index let through is 95, so a list holds at most
    // 96 entries, its end entry included.
    Require(i + 4 < num_VA_handler, "i+4<num_VA_handler", "Out of memory for va_list");
    SubscriptEntry& e = buffer[std::size_t(i)];
    // Clears what an earlier use of the buffer left, so fields a kind does not read hold their
    // defaults.
    e = SubscriptEntry{};
    // The caller started the list; the analyzer does not follow a list
    // that is passed by its address, and takes it as never started.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    e.kind = static_cast<SubscriptKind>(va_arg(*args, int));
    switch (e.kind) {
      case SubscriptKind::Range:
        // Each operand is read in a statement of its own, because the order of the va_arg calls
        // must match the order of the arguments.
        e.start = va_arg(*args, int);
        e.stop = va_arg(*args, int);
        e.step = 1;
        break;
      case SubscriptKind::SteppedRange:
        e.start = va_arg(*args, int);
        // The step comes before the stop here, as in start:step:stop.
        e.step = va_arg(*args, int);
        e.stop = va_arg(*args, int);
        break;
      case SubscriptKind::Vector:
        e.vector = *va_arg(*args, const IntegerArray*);
        // Copies the record only; the index vector's sizes and elements must stay valid until the
        // walk is done.
        break;
      case SubscriptKind::Index:
        e.start = va_arg(*args, int);
        break;
      case SubscriptKind::End:
        return buffer.first(std::size_t(i) + 1);
      default:
        // The next int is then taken as a kind code, so an operand passed after such a code would
        // be read as an entry.
        break;  // ":" and unknown codes carry no operands
    }
  }
}

// Examples: 2:3:10 gives (8 + 3) / 3 = 3, the indices 2, 5, 8; 5:-2:1 gives (-4 - 2) / -2 = 3, the
// indices 5, 3, 1.
std::int64_t RangeCount(std::int32_t start, std::int32_t step, std::int32_t stop) {
  // floor((stop - start) / step) + 1, by division toward zero of a sum that
  // is not negative whenever the count is positive.
  const std::int64_t count = (std::int64_t(stop) - start + step) / step;
  // An empty range can come out negative: 5:1:3 gives (-2 + 1) / 1 = -1, returned as 0.
  return count > 0 ? count : 0;
}

namespace {

// Only the sizes are replaced; a.data still points to the former elements, so the caller must see
// that they fit the new sizes.
template <Element T>
Array<T> DimsFrom(Array<T>& a, std::int32_t ndims, std::span<const std::int32_t> sizes,
                  Storage storage) {
  a.dims = StoreSizes(ndims, sizes, storage).dims;
  a.ndims = ndims;
  return a;
}

// Overwrites the whole record, so a's former sizes and data pointer are lost to the caller unless
// copied before.
template <Element T>
Array<T> AllocFrom(Array<T>& a, std::int32_t ndims, std::span<const std::int32_t> sizes,
                   Storage storage) {
  a = NewArray<T>(ndims, sizes, storage);
  return a;
}

// `b` is zero-based and counts row by row over the first `a` dimensions. For a 2x3x4 source with a
// = 1, b = 1 the view is 3x4 and starts at element 12; with a = 2, b = 5 it has 4 elements from 20
// on.
template <class T>
Array<T> SubArray(Array<T>& result, std::int32_t a, std::int32_t b, Array<T> source) {
  result.ndims = source.ndims - a;
  result.dims = source.dims + a;
  // Needs ndims and dims set above, since the count is that of the view. Writing through the view
  // changes the source.
  result.data = source.data + std::int64_t(b) * CountElements(result);
  return result;
}

using walk::Position;

// Walks the output's dimensions from first to last, which are the source's from last to first;
// `stride` is the distance in the source between neighbours along the current one. For a 2x3
// source the output is 3x2: level 0 steps by 1, level 1 by 3, so out[1 * 2 + 1] takes source[1 + 1
// * 3]. The output must not share elements with the source, as later reads would meet values
// already overwritten.
template <class T>
void ReverseLevel(Array<T> out, Position outPos, Array<T> source, Position sourceOffset,
                  Position stride, std::int32_t depth) {
  const std::int32_t n = out.dims[depth];
  if (depth < source.ndims - 1) {
    for (std::int32_t i = 0; i < n; ++i)
      ReverseLevel(out, outPos * n + i, source, sourceOffset + i * stride, stride * n, depth + 1);
    return;
  }
  // In the last dimension the output is filled contiguously while the source is read `stride`
  // apart.
  for (std::int32_t i = 0; i < n; ++i)
    out.data[outPos * n + i] = source.data[sourceOffset + i * stride];
}

}  // namespace

// The null `end` makes the list's own End entry the only regular stop, so `e` must lead to one.
// Positions widen to 64 bits on entry to the walk.
void RealSubscriptGather(RealArray r, std::int32_t rPos, std::int32_t rDim, RealArray s,
                         std::int32_t sPos, std::int32_t sDim, std::int32_t block,
                         const SubscriptEntry* e) {
  walk::Gather(r, rPos, rDim, s, sPos, sDim, block, e, nullptr);
}
void IntegerSubscriptGather(IntegerArray r, std::int32_t rPos, std::int32_t rDim, IntegerArray s,
                            std::int32_t sPos, std::int32_t sDim, std::int32_t block,
                            const SubscriptEntry* e) {
  walk::Gather(r, rPos, rDim, s, sPos, sDim, block, e, nullptr);
}
void StringSubscriptGather(StringArray r, std::int32_t rPos, std::int32_t rDim, StringArray s,
                           std::int32_t sPos, std::int32_t sDim, std::int32_t block,
                           const SubscriptEntry* e) {
  walk::Gather(r, rPos, rDim, s, sPos, sDim, block, e, nullptr);
}
// Target comes first here, whereas the shared walk takes the dense array first; walk::Scatter
// swaps them.
void RealSubscriptScatter(RealArray t, std::int32_t tPos, std::int32_t tDim, RealArray v,
                          std::int32_t vPos, std::int32_t vDim, std::int32_t block,
                          const SubscriptEntry* e) {
  walk::Scatter(t, tPos, tDim, v, vPos, vDim, block, e, nullptr);
}
void IntegerSubscriptScatter(IntegerArray t, std::int32_t tPos, std::int32_t tDim, IntegerArray v,
                             std::int32_t vPos, std::int32_t vDim, std::int32_t block,
                             const SubscriptEntry* e) {
  walk::Scatter(t, tPos, tDim, v, vPos, vDim, block, e, nullptr);
}
void StringSubscriptScatter(StringArray t, std::int32_t tPos, std::int32_t tDim, StringArray v,
                            std::int32_t vPos, std::int32_t vDim, std::int32_t block,
                            const SubscriptEntry* e) {
  walk::Scatter(t, tPos, tDim, v, vPos, vDim, block, e, nullptr);
}

RealArray RealTempCopy(RealArray a) { return TempCopy(a); }
IntegerArray IntegerTempCopy(IntegerArray a) { return TempCopy(a); }
// The copy shares its texts with `a` and is usable only while they are valid.
StringArray StringTempCopy(StringArray a) { return TempCopy(a); }

using Sizes = std::span<const std::int32_t>;

RealArray RealDimsFromVa(RealArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Scratch);
}
IntegerArray IntegerDimsFromVa(IntegerArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Scratch);
}
StringArray StringDimsFromVa(StringArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Scratch);
}
RealArray RealAllocFromVa(RealArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Scratch);
}
IntegerArray IntegerAllocFromVa(IntegerArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Scratch);
}
StringArray StringAllocFromVa(StringArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Scratch);
}
// Static storage covers the sizes alone; the record as a whole lasts no longer than the elements
// it already had.
RealArray RealDimsFromVaNon(RealArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Static);
}
IntegerArray IntegerDimsFromVaNon(IntegerArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Static);
}
StringArray StringDimsFromVaNon(StringArray& a, std::int32_t n, Sizes s) {
  return DimsFrom(a, n, s, Storage::Static);
}
// Sizes and elements both come from static storage, unlike RealDimsFromVaNon.
RealArray RealAllocFromVaNon(RealArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Static);
}
IntegerArray IntegerAllocFromVaNon(IntegerArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Static);
}
StringArray StringAllocFromVaNon(StringArray& a, std::int32_t n, Sizes s) {
  return AllocFrom(a, n, s, Storage::Static);
}

RealArray RealSubArray(RealArray& r, std::int32_t a, std::int32_t b, RealArray s) {
  return SubArray(r, a, b, s);
}
IntegerArray IntegerSubArray(IntegerArray& r, std::int32_t a, std::int32_t b, IntegerArray s) {
  return SubArray(r, a, b, s);
}
StringArray StringSubArray(StringArray& r, std::int32_t a, std::int32_t b, StringArray s) {
  return SubArray(r, a, b, s);
}

// Position, offset, stride and depth must belong together: for a 2x3 source, p = 2, off = 2,
// stride = 3, depth = 1 copies the source's last column into the output's last row.
void RealReverseDimsLevel(RealArray o, std::int32_t p, RealArray s, std::int32_t off,
                          std::int32_t stride, std::int32_t depth) {
  ReverseLevel(o, p, s, off, stride, depth);
}
void IntegerReverseDimsLevel(IntegerArray o, std::int32_t p, IntegerArray s, std::int32_t off,
                             std::int32_t stride, std::int32_t depth) {
  ReverseLevel(o, p, s, off, stride, depth);
}
void StringReverseDimsLevel(StringArray o, std::int32_t p, StringArray s, std::int32_t off,
                            std::int32_t stride, std::int32_t depth) {
  ReverseLevel(o, p, s, off, stride, depth);
}

}  // namespace velkor

// The subscript engine shared by the three array families: subscript
// entries, the range count, the walks that copy selected elements out of an
// array (gather) or into one (scatter), temporary copies, records built from
// a list of sizes, sub-array views and one level of the dimension-reversing
// copy. The walks trust the checks of the Subscript and SubscriptAssign
// operations (array_subscript.hpp) and make none of their own.
#pragma once

#include <array>
#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <span>

#include "modelica/array.hpp"

namespace velkor {

enum class SubscriptKind : std::int32_t {
  Whole = 0,         // ":"
  Range = 1,         // start:stop
  SteppedRange = 2,  // start:step:stop
  Vector = 3,        // an index vector
  Index = 4,         // one index; the dimension is dropped
  End = 5,           // end of a list
};

// One subscript of a list; indices are 1-based.
struct SubscriptEntry {
  SubscriptKind kind = SubscriptKind::End;
  std::int32_t start = 0;  // ranges; the index of kind Index
  std::int32_t step = 1;   // ranges (1 for start:stop; may be negative)
  std::int32_t stop = 0;   // ranges, included when the steps reach it
  IntegerArray vector;     // kind Vector: only its first size and elements are read
};

constexpr SubscriptEntry MakeSubscript(SubscriptKind kind, std::int32_t start = 0,
                                       std::int32_t step = 1, std::int32_t stop = 0) {
  SubscriptEntry e;
  e.kind = kind;
  e.start = start;
  e.step = step;
  e.stop = stop;
  return e;
}
constexpr SubscriptEntry SubscriptAll() { return MakeSubscript(SubscriptKind::Whole); }
constexpr SubscriptEntry SubscriptRange(std::int32_t start, std::int32_t stop) {
  return MakeSubscript(SubscriptKind::Range, start, 1, stop);
}
constexpr SubscriptEntry SubscriptRange(std::int32_t start, std::int32_t step, std::int32_t stop) {
  return MakeSubscript(SubscriptKind::SteppedRange, start, step, stop);
}
constexpr SubscriptEntry SubscriptVector(IntegerArray v) {
  SubscriptEntry e = MakeSubscript(SubscriptKind::Vector);
  e.vector = v;
  return e;
}
constexpr SubscriptEntry SubscriptIndex(std::int32_t k) {
  return MakeSubscript(SubscriptKind::Index, k);
}
constexpr SubscriptEntry SubscriptEnd() { return MakeSubscript(SubscriptKind::End); }

// Capacity of the entry buffer of a C variadic subscript list.
inline constexpr std::int32_t num_VA_handler = 100;

// Reads a C variadic subscript list (kind codes as int, then their operands:
// Range start, stop; SteppedRange start, step, stop; Vector a pointer to an
// IntegerArray; Index the index) up to and including the end entry. More
// than num_VA_handler - 4 entries are a model error ("Out of memory for
// va_list"). Returns the filled entries, the end entry included.
std::span<SubscriptEntry> FillVaHandler(std::va_list* args,
                                        std::span<SubscriptEntry, num_VA_handler> buffer);

// Number of indices of start:step:stop, 0 when it selects none. The step must
// not be 0. Taken in 64 bits, so that no range overflows.
std::int64_t RangeCount(std::int32_t start, std::int32_t step, std::int32_t stop);

// The walks, from the first entry of a list that ends with SubscriptEnd.
// `block` is the product of the trailing sizes that have no subscript.
void RealSubscriptGather(RealArray result, std::int32_t resultPos, std::int32_t resultDim,
                         RealArray source, std::int32_t sourcePos, std::int32_t sourceDim,
                         std::int32_t block, const SubscriptEntry* entry);
void IntegerSubscriptGather(IntegerArray result, std::int32_t resultPos, std::int32_t resultDim,
                            IntegerArray source, std::int32_t sourcePos, std::int32_t sourceDim,
                            std::int32_t block, const SubscriptEntry* entry);
void StringSubscriptGather(StringArray result, std::int32_t resultPos, std::int32_t resultDim,
                           StringArray source, std::int32_t sourcePos, std::int32_t sourceDim,
                           std::int32_t block, const SubscriptEntry* entry);
void RealSubscriptScatter(RealArray target, std::int32_t targetPos, std::int32_t targetDim,
                          RealArray value, std::int32_t valuePos, std::int32_t valueDim,
                          std::int32_t block, const SubscriptEntry* entry);
void IntegerSubscriptScatter(IntegerArray target, std::int32_t targetPos, std::int32_t targetDim,
                             IntegerArray value, std::int32_t valuePos, std::int32_t valueDim,
                             std::int32_t block, const SubscriptEntry* entry);
void StringSubscriptScatter(StringArray target, std::int32_t targetPos, std::int32_t targetDim,
                            StringArray value, std::int32_t valuePos, std::int32_t valueDim,
                            std::int32_t block, const SubscriptEntry* entry);

// A new record with its own sizes and elements (String: the pointers) at the
// current mark.
RealArray RealTempCopy(RealArray a);
IntegerArray IntegerTempCopy(IntegerArray a);
StringArray StringTempCopy(StringArray a);

// Records from a list of sizes: DimsFromVa sets ndims and new sizes and
// leaves data alone; AllocFromVa also allocates the (unset) elements. The
// Non members take the process-wide static buffers. ndims must equal the
// number of sizes; negative sizes and counts beyond 32 bits are model errors.
RealArray RealDimsFromVa(RealArray& a, std::int32_t ndims, std::span<const std::int32_t> sizes);
IntegerArray IntegerDimsFromVa(IntegerArray& a, std::int32_t ndims,
                               std::span<const std::int32_t> sizes);
StringArray StringDimsFromVa(StringArray& a, std::int32_t ndims,
                             std::span<const std::int32_t> sizes);
RealArray RealAllocFromVa(RealArray& a, std::int32_t ndims, std::span<const std::int32_t> sizes);
IntegerArray IntegerAllocFromVa(IntegerArray& a, std::int32_t ndims,
                                std::span<const std::int32_t> sizes);
StringArray StringAllocFromVa(StringArray& a, std::int32_t ndims,
                              std::span<const std::int32_t> sizes);
RealArray RealDimsFromVaNon(RealArray& a, std::int32_t ndims, std::span<const std::int32_t> sizes);
IntegerArray IntegerDimsFromVaNon(IntegerArray& a, std::int32_t ndims,
                                  std::span<const std::int32_t> sizes);
StringArray StringDimsFromVaNon(StringArray& a, std::int32_t ndims,
                                std::span<const std::int32_t> sizes);
RealArray RealAllocFromVaNon(RealArray& a, std::int32_t ndims, std::span<const std::int32_t> sizes);
IntegerArray IntegerAllocFromVaNon(IntegerArray& a, std::int32_t ndims,
                                   std::span<const std::int32_t> sizes);
StringArray StringAllocFromVaNon(StringArray& a, std::int32_t ndims,
                                 std::span<const std::int32_t> sizes);

// A list of sizes or indices given as arguments, for the forms that take
// them one by one.
template <std::integral... Values>
constexpr std::array<std::int32_t, sizeof...(Values)> Int32List(Values... values) {
  return {static_cast<std::int32_t>(values)...};
}

// The view of element b of the first `a` dimensions of `source`: the
// remaining sizes and the elements from b times their product, shared with
// the source. Nothing is allocated or checked.
RealArray RealSubArray(RealArray& result, std::int32_t a, std::int32_t b, RealArray source);
IntegerArray IntegerSubArray(IntegerArray& result, std::int32_t a, std::int32_t b,
                             IntegerArray source);
StringArray StringSubArray(StringArray& result, std::int32_t a, std::int32_t b, StringArray source);

// One level of the copy that reverses the order of the dimensions; the
// output's sizes are the source's reversed. Started at (0, source, 0, 1, 0).
void RealReverseDimsLevel(RealArray output, std::int32_t outputPos, RealArray source,
                          std::int32_t sourceOffset, std::int32_t stride, std::int32_t depth);
void IntegerReverseDimsLevel(IntegerArray output, std::int32_t outputPos, IntegerArray source,
                             std::int32_t sourceOffset, std::int32_t stride, std::int32_t depth);
void StringReverseDimsLevel(StringArray output, std::int32_t outputPos, StringArray source,
                            std::int32_t sourceOffset, std::int32_t stride, std::int32_t depth);

}  // namespace velkor

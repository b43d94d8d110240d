// Small services the array families, the matrix-file functions and model
// code share: element counts, floor to Integer, the edge logic of a `when`
// over a vector of conditions, copies with the dimensions reversed, records
// around existing elements, and conversions to and from plain vectors.
// Failed checks are model errors (RuntimeAssert) and do not return.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "modelica/array.hpp"
#include "modelica/subscript.hpp"

namespace velkor {

// floor(x) as int32; -2147483648 for NaN and for a floor outside int32.
std::int32_t FloorToInteger(double x);

// Product of n sizes in 32-bit arithmetic; 1 when n <= 0.
std::int32_t DimsProduct(std::int32_t n, const std::int32_t* sizes);

// Element counts: the product of the sizes, 1 when ndims <= 0.
std::int32_t RealNrElements(RealArray a);
std::int32_t IntegerNrElements(IntegerArray a);
std::int32_t StringNrElements(StringArray a);

// The edge logic of `when` over a vector of Boolean conditions: an element
// whose condition is false re-arms; one that is true and armed fires at an
// event (when its eval element is true) and disarms. Sets *fired to 1 when
// an element fires (never clears it) and returns 1 then, else 0. cond and
// eval must match in sizes, and armed must have at least as many elements.
std::int32_t BooleanArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray armed,
                              std::int32_t atEvent, std::int32_t* fired);

// a with its dimensions in reverse order (for a matrix, the transpose): a
// itself when it has at most one dimension, else a new array.
RealArray RealReverseDims(RealArray a);
IntegerArray IntegerReverseDims(IntegerArray a);
StringArray StringReverseDims(StringArray a);
// Fills destination, whose sizes must be the source's reversed, so that
// destination[j_n, ..., j_1] = source[j_1, ..., j_n].
void RealReverseDimsCopy(RealArray destination, RealArray source);
void IntegerReverseDimsCopy(IntegerArray destination, IntegerArray source);
void StringReverseDimsCopy(StringArray destination, StringArray source);

// Records on elements the caller owns and keeps alive (only the sizes are
// new); later changes of the elements show through.
RealArray RealArrayOnData(double* data, std::int32_t ndims, std::span<const std::int32_t> sizes);
IntegerArray IntegerArrayOnData(std::int32_t* data, std::int32_t ndims,
                                std::span<const std::int32_t> sizes);
StringArray StringArrayOnData(const char** data, std::int32_t ndims,
                              std::span<const std::int32_t> sizes);

// A new Integer array of the given sizes from doubles, each truncated toward
// zero (-2147483648 for NaN and values outside int32).
IntegerArray IntegerArrayFromReals(const double* values, std::int32_t ndims,
                                   std::span<const std::int32_t> sizes);

// Copies the elements of a, in storage order, to dst.
void RealCopyOut(double* dst, RealArray a);

template <std::integral... S>
RealArray RealArrayOnData(double* data, std::int32_t ndims, S... sizes) {
  return RealArrayOnData(data, ndims, std::span<const std::int32_t>(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerArrayOnData(std::int32_t* data, std::int32_t ndims, S... sizes) {
  return IntegerArrayOnData(data, ndims, std::span<const std::int32_t>(Int32List(sizes...)));
}
template <std::integral... S>
StringArray StringArrayOnData(const char** data, std::int32_t ndims, S... sizes) {
  return StringArrayOnData(data, ndims, std::span<const std::int32_t>(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerArrayFromReals(const double* values, std::int32_t ndims, S... sizes) {
  return IntegerArrayFromReals(values, ndims, std::span<const std::int32_t>(Int32List(sizes...)));
}

}  // namespace velkor

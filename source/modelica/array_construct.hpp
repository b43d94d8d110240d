// Construction, filling, element access and sizes of Real, Integer (and
// Boolean) and String arrays. New arrays take their sizes and elements at
// the current mark of the calling thread's scratch buffers ("not set": the
// elements hold whatever the buffer held). Each failed check (sizes that do
// not match, a negative size or count, a count beyond 32 bits, an index out
// of bounds) is a model error reported through RuntimeAssert; it does not
// return. Sizes and indices given one by one are int32 values.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "core/messages.hpp"
#include "modelica/array.hpp"
#include "modelica/subscript.hpp"

namespace velkor {

using SizeList = std::span<const std::int32_t>;

// New arrays with the sizes of a.
RealArray RealAllocLike(RealArray a);
IntegerArray IntegerAllocLike(IntegerArray a);
StringArray StringAllocLike(StringArray a);

// New arrays of the given sizes.
RealArray RealAllocDims(std::int32_t ndims, SizeList sizes);
IntegerArray IntegerAllocDims(std::int32_t ndims, SizeList sizes);
StringArray StringAllocDims(std::int32_t ndims, SizeList sizes);
RealArray RealAllocDimsNon(std::int32_t ndims, SizeList sizes);  // in the static buffers
IntegerArray IntegerAllocDimsNon(std::int32_t ndims, SizeList sizes);
StringArray StringAllocDimsNon(std::int32_t ndims, SizeList sizes);
RealArray RealAllocMatrix(std::int32_t rows, std::int32_t cols);
IntegerArray IntegerAllocMatrix(std::int32_t rows, std::int32_t cols);
StringArray StringAllocMatrix(std::int32_t rows, std::int32_t cols);
RealArray RealAllocVector(std::int32_t n);
IntegerArray IntegerAllocVector(std::int32_t n);
StringArray StringAllocVector(std::int32_t n);

// n dimensions of size 1 holding x.
RealArray RealScalarArray(double x, std::int32_t n);
IntegerArray IntegerScalarArray(std::int32_t x, std::int32_t n);
StringArray StringScalarArray(const char* x, std::int32_t n);

// The vector {x1, ..., xn}; n must equal the number of values.
RealArray RealFromScalars(std::int32_t n, std::span<const double> values);
IntegerArray IntegerFromScalars(std::int32_t n, std::span<const std::int32_t> values);
StringArray StringFromScalars(std::int32_t n, std::span<const char* const> values);

// The n arrays (of equal sizes) as the rows of an array of one more
// dimension; n must equal the number of arrays and be at least 1.
RealArray RealArrayOfArrays(std::int32_t n, std::span<const RealArray> arrays);
IntegerArray IntegerArrayOfArrays(std::int32_t n, std::span<const IntegerArray> arrays);
StringArray StringArrayOfArrays(std::int32_t n, std::span<const StringArray> arrays);

// Concatenation of n arrays along dimension k (1-based, within the first
// array's dimensions).
RealArray RealCat(std::int32_t k, std::int32_t n, std::span<const RealArray> arrays);
IntegerArray IntegerCat(std::int32_t k, std::int32_t n, std::span<const IntegerArray> arrays);
StringArray StringCat(std::int32_t k, std::int32_t n, std::span<const StringArray> arrays);

// Sets every element of a to x and returns a itself (String: the same
// pointer everywhere).
RealArray RealFill(RealArray a, double x);
IntegerArray IntegerFill(IntegerArray a, std::int32_t x);
StringArray StringFill(StringArray a, const char* x);

// A new array of the given sizes filled with x.
RealArray RealFillDims(double x, std::int32_t ndims, SizeList sizes);
IntegerArray IntegerFillDims(std::int32_t x, std::int32_t ndims, SizeList sizes);
StringArray StringFillDims(const char* x, std::int32_t ndims, SizeList sizes);

// A new array of sizes {d1, ..., dn, sizes of a}: d1*...*dn copies of a.
RealArray RealFillArray(RealArray a, std::int32_t n, SizeList sizes);
IntegerArray IntegerFillArray(IntegerArray a, std::int32_t n, SizeList sizes);
StringArray StringFillArray(StringArray a, std::int32_t n, SizeList sizes);

// A record of n >= a.ndims dimensions, the added ones of size 1, on new
// sizes; the elements are a's.
RealArray RealPromote(RealArray a, std::int32_t n);
IntegerArray IntegerPromote(IntegerArray a, std::int32_t n);
StringArray StringPromote(StringArray a, std::int32_t n);

// Copies the elements of b into a (String: the pointers); sizes must match.
void RealAssign(RealArray a, RealArray b);
void IntegerAssign(IntegerArray a, IntegerArray b);
void StringAssign(StringArray a, StringArray b);

// The i-th size (1-based) and the vector of all sizes.
std::int32_t RealSize(RealArray a, std::int32_t i);
std::int32_t IntegerSize(IntegerArray a, std::int32_t i);
std::int32_t StringSize(StringArray a, std::int32_t i);
IntegerArray RealSizes(RealArray a);
IntegerArray IntegerSizes(IntegerArray a);
IntegerArray StringSizes(StringArray a);

// 1 when a and b have the same number of dimensions and sizes, else 0.
std::int32_t RealMatchingSizes(RealArray a, RealArray b);
std::int32_t IntegerMatchingSizes(IntegerArray a, IntegerArray b);
std::int32_t StringMatchingSizes(StringArray a, StringArray b);

// Logs "Dims: " with ndims, one line per size and one per element.
void RealPrint(RealArray a);
void IntegerPrint(IntegerArray a);
void StringPrint(StringArray a);

// The forms that take their sizes, values, arrays and indices one by one.

template <std::integral... S>
RealArray RealAllocDims(std::int32_t ndims, S... sizes) {
  return RealAllocDims(ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerAllocDims(std::int32_t ndims, S... sizes) {
  return IntegerAllocDims(ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
StringArray StringAllocDims(std::int32_t ndims, S... sizes) {
  return StringAllocDims(ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
RealArray RealAllocDimsNon(std::int32_t ndims, S... sizes) {
  return RealAllocDimsNon(ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerAllocDimsNon(std::int32_t ndims, S... sizes) {
  return IntegerAllocDimsNon(ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
StringArray StringAllocDimsNon(std::int32_t ndims, S... sizes) {
  return StringAllocDimsNon(ndims, SizeList(Int32List(sizes...)));
}

template <std::convertible_to<double>... X>
RealArray RealFromScalars(std::int32_t n, X... values) {
  const double list[sizeof...(X) + 1] = {static_cast<double>(values)..., 0.0};
  return RealFromScalars(n, std::span<const double>(list, sizeof...(X)));
}
template <std::integral... X>
IntegerArray IntegerFromScalars(std::int32_t n, X... values) {
  return IntegerFromScalars(n, SizeList(Int32List(values...)));
}
template <std::convertible_to<const char*>... X>
StringArray StringFromScalars(std::int32_t n, X... values) {
  const char* const list[sizeof...(X) + 1] = {static_cast<const char*>(values)..., nullptr};
  return StringFromScalars(n, std::span<const char* const>(list, sizeof...(X)));
}

template <std::same_as<RealArray>... More>
RealArray RealArrayOfArrays(std::int32_t n, RealArray first, More... more) {
  const RealArray list[] = {first, more...};
  return RealArrayOfArrays(n, std::span<const RealArray>(list));
}
template <std::same_as<IntegerArray>... More>
IntegerArray IntegerArrayOfArrays(std::int32_t n, IntegerArray first, More... more) {
  const IntegerArray list[] = {first, more...};
  return IntegerArrayOfArrays(n, std::span<const IntegerArray>(list));
}
template <std::same_as<StringArray>... More>
StringArray StringArrayOfArrays(std::int32_t n, StringArray first, More... more) {
  const StringArray list[] = {first, more...};
  return StringArrayOfArrays(n, std::span<const StringArray>(list));
}

template <std::same_as<RealArray>... More>
RealArray RealCat(std::int32_t k, std::int32_t n, RealArray first, More... more) {
  const RealArray list[] = {first, more...};
  return RealCat(k, n, std::span<const RealArray>(list));
}
template <std::same_as<IntegerArray>... More>
IntegerArray IntegerCat(std::int32_t k, std::int32_t n, IntegerArray first, More... more) {
  const IntegerArray list[] = {first, more...};
  return IntegerCat(k, n, std::span<const IntegerArray>(list));
}
template <std::same_as<StringArray>... More>
StringArray StringCat(std::int32_t k, std::int32_t n, StringArray first, More... more) {
  const StringArray list[] = {first, more...};
  return StringCat(k, n, std::span<const StringArray>(list));
}

template <std::integral... S>
RealArray RealFillDims(double x, std::int32_t ndims, S... sizes) {
  return RealFillDims(x, ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerFillDims(std::int32_t x, std::int32_t ndims, S... sizes) {
  return IntegerFillDims(x, ndims, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
StringArray StringFillDims(const char* x, std::int32_t ndims, S... sizes) {
  return StringFillDims(x, ndims, SizeList(Int32List(sizes...)));
}

template <std::integral... S>
RealArray RealFillArray(RealArray a, std::int32_t n, S... sizes) {
  return RealFillArray(a, n, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
IntegerArray IntegerFillArray(IntegerArray a, std::int32_t n, S... sizes) {
  return IntegerFillArray(a, n, SizeList(Int32List(sizes...)));
}
template <std::integral... S>
StringArray StringFillArray(StringArray a, std::int32_t n, S... sizes) {
  return StringFillArray(a, n, SizeList(Int32List(sizes...)));
}

// Element access with one 1-based index per dimension; each index is
// checked against its size, and the count against ndims.
template <class T, std::integral... I>
T& ElementAt(Array<T> a, I... indices) {
  return a.data[ElementIndex(a.ndims, a.dims, indices...)];
}

template <std::integral... I>
double RealElement(RealArray a, I... indices) {
  return ElementAt(a, indices...);
}
template <std::integral... I>
std::int32_t IntegerElement(IntegerArray a, I... indices) {
  return ElementAt(a, indices...);
}
template <std::integral... I>
const char* StringElement(StringArray a, I... indices) {
  return ElementAt(a, indices...);
}
template <std::integral... I>
double* RealElementAddr(RealArray a, I... indices) {
  return &ElementAt(a, indices...);
}
template <std::integral... I>
void RealSetElement(double x, RealArray a, I... indices) {
  ElementAt(a, indices...) = x;
}
template <std::integral... I>
void IntegerSetElement(std::int32_t x, IntegerArray a, I... indices) {
  ElementAt(a, indices...) = x;
}
template <std::integral... I>
void StringSetElement(const char* x, StringArray a, I... indices) {
  ElementAt(a, indices...) = x;
}

}  // namespace velkor

/*
 * Reshapes arrays and gathers fields out of record arrays, with one template per operation and
 * thin public functions that choose the element type. Vector and Matrix put a new size vector on
 * the argument's elements, while the transposing, mirroring and slicing templates fill new arrays.
 * Both slices first have RecordWidth check the field's place and then read it through FieldOf,
 * which relies on that check. Trailing sizes matter throughout: Transpose moves them as blocks,
 * and in a record array the last one is the record width.
 */
#include "modelica/array_shape.hpp"

#include <algorithm>
#include <cstring>

#include "modelica/array_construct.hpp"
#include "modelica/array_family.hpp"

namespace velkor {

namespace {

// The number of dimensions does not matter, just the count: sizes {1, 1, 1} are accepted.
template <Element T>
T Scalar(Array<T> a) {
  Require(CountElements(a) == 1, Family<T>::texts.oneElement,
          "scalar requires exactly one element");
  return a.data[0];
}

// Sizes {1, 4, 1} give a vector of 4, while {2, 3} fails at its second size above 1. A size of 0
// passes the loop, so {0, 4} gives an empty vector. Writes through the result change a.
template <Element T>
Array<T> Vector(Array<T> a) {
  bool found_non_one = false;
  for (std::int32_t k = 0; k < a.ndims; ++k) {
    if (a.dims[k] <= 1) continue;
    Require(!found_non_one, "!found_non_one",
            "vector requires exactly one vector non-unit dimension");
    found_non_one = true;
  }
  Array<T> result{1, AllocSizes(1), a.data};
  result.dims[0] = CountElements(a);
  return result;
}

// Missing sizes become 1, so a vector of n elements becomes an n x 1 column.
template <Element T>
Array<T> Matrix(Array<T> a) {
  Array<T> result{2, AllocSizes(2), a.data};
  result.dims[0] = a.ndims >= 1 ? a.dims[0] : 1;
  result.dims[1] = a.ndims >= 2 ? a.dims[1] : 1;
  // Comparing counts detects elements that the two sizes kept do not cover: {2, 3, 1} passes with
  // 6 on both sides, {2, 3, 4} fails with 24 against 6.
  Require(CountElements(a) == CountElements(result), Family<T>::texts.sameCount,
          "matrix requires size(x,i)=1 for i>2");
  return result;
}

template <Element T>
Array<T> Transpose(Array<T> a) {
  Require(a.ndims >= 2, "a.ndims>=2", "transpose requires ndims>=2");
  Array<T> result = NewArrayLike(a);
  // Needs result to have a size vector of its own, since a.dims is read again below in its old
  // order.
  std::swap(result.dims[0], result.dims[1]);
  const std::int64_t d0 = a.dims[0], d1 = a.dims[1];
  // The length of the block behind each pair of leading indices, 1 for a matrix; the test avoids
  // dividing by zero. For sizes {2, 3, 4} it is 24 / 6 = 4, and the block at (0, 1) moves from
  // element 4 to element (1 * 2 + 0) * 4 = 8.
  const std::int64_t t = d0 * d1 == 0 ? 0 : CountElements(a) / (d0 * d1);
  for (std::int64_t i = 0; i < d1; ++i)
    for (std::int64_t j = 0; j < d0; ++j)
      std::copy_n(a.data + (j * d1 + i) * t, t, result.data + (i * d0 + j) * t);
  return result;
}

// Row i is b scaled by a[i]: {1, 2} and {3, 4, 5} give {3, 4, 5, 6, 8, 10}.
template <Element T>
Array<T> OuterProduct(Array<T> a, Array<T> b) {
  Require(a.ndims == 1, "a.ndims==1", "Outerproduct require a vector as first argument");
  Require(b.ndims == 1, "b.ndims==1", "Outerproduct require a vector as second argument");
  Array<T> result = NewMatrix<T>(a.dims[0], b.dims[0]);
  const std::int64_t n = b.dims[0];
  for (std::int64_t i = 0; i < a.dims[0]; ++i)
    for (std::int64_t j = 0; j < n; ++j) result.data[i * n + j] = Times(a.data[i], b.data[j]);
  return result;
}

// Elements of a below the diagonal are not read, so {1, 2, 9, 4} gives {1, 2, 2, 4}. For strings
// the pointers are copied, not the text.
template <Element T>
Array<T> Symmetric(Array<T> a) {
  Require(a.ndims == 2, "a.ndims==2", "symmetric requires ndims==2");
  Require(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]", "symmetric requires square matrix");
  const std::int64_t n = a.dims[0];
  Array<T> result = NewMatrix<T>(a.dims[0], a.dims[1]);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j)
      result.data[i * n + j] = i <= j ? a.data[i * n + j] : a.data[j * n + i];
  return result;
}

// The width of the records of a record array in words, after checking that
// it has a dimension, a width of at least 1, and room for a field of
// `fieldSize` bytes at `offset`.
std::int64_t RecordWidth(RealArray a, std::size_t offset, std::size_t fieldSize) {
  Require(a.ndims >= 1 && a.dims[a.ndims - 1] >= 1, "a.ndims>=1 && a.dims[a.ndims-1]>=1",
          "Record arrays need a dimension and a record width of at least 1");
  const std::int64_t w = a.dims[a.ndims - 1];
  // Testing offset first keeps the unsigned subtraction from wrapping, and no sum is formed that
  // could overflow. With a width of 3 words, 24 bytes, a double fits at offset 16 but not at 20,
  // where 4 bytes remain.
  Require(offset <= std::size_t(w) * sizeof(double) && fieldSize <= w * sizeof(double) - offset,
          "offset+sizeof(field)<=a.dims[a.ndims-1]*sizeof(double)",
          "Record field lies outside the record");
  return w;
}

// Copies bytes because the field's type differs from the double storage and its offset need not be
// aligned for F. Nothing is checked here: RecordWidth must have accepted the same offset and size.
template <class F>
F FieldOf(RealArray a, std::int64_t record, std::int64_t width, std::size_t offset) {
  F field;
  std::memcpy(&field, reinterpret_cast<const char*>(a.data + record * width) + offset,
              sizeof field);
  return field;
}

// The result drops the last size: a sized {5, 3} gives 5 elements, element r read from the record
// that starts at word r * 3. A single record, with one dimension, gives an array without
// dimensions that holds one element.
template <Element T>
Array<T> RecordFieldSlice(RealArray a, std::size_t offset) {
  const std::int64_t w = RecordWidth(a, offset, sizeof(T));
  Array<T> result =
      NewArray<T>(a.ndims - 1, std::span<const std::int32_t>(a.dims, std::size_t(a.ndims - 1)));
  std::span<T> elements = Elements(result);
  for (std::size_t r = 0; r < elements.size(); ++r)
    elements[r] = FieldOf<T>(a, std::int64_t(r), w, offset);
  return result;
}

// Each record holds an Array<T> record at offset, whose pointers lead to the field's elements. The
// field in record 0 sets the sizes for the whole result, so there must be at least one record.
// With a sized {4, 3} and fields sized {2, 5} the result is {4, 2, 5}.
template <Element T>
Array<T> RecordArrayFieldSlice(RealArray a, std::size_t offset) {
  Require(CountElements(a) > 0, "RealNrElements(a)>0",
          "Can only make record slices of non-empty arrays");
  const std::int64_t w = RecordWidth(a, offset, sizeof(Array<T>));
  const Array<T> elem = FieldOf<Array<T>>(a, 0, w, offset);
  Require(elem.ndims >= 0, "elem.ndims>=0", "Number of dimensions must not be negative");
  CountCheck count;
  for (std::int32_t k = 0; k + 1 < a.ndims; ++k) count.add(a.dims[k]);
  for (std::int32_t k = 0; k < elem.ndims; ++k) count.add(elem.dims[k]);
  const std::int32_t lenTemp = count.finish();
  Array<T> result = AllocRecord<T>(a.ndims - 1 + elem.ndims, lenTemp);
  std::copy_n(a.dims, a.ndims - 1, result.dims);
  std::copy_n(elem.dims, elem.ndims, result.dims + a.ndims - 1);
  // The width is the last factor of the count and at least 1, so the division is exact: sizes {4,
  // 3} give 12 / 3 = 4 records.
  const std::int64_t lenElem = CountElements(elem), lenA = CountElements(a) / w;
  Require(lenTemp == lenA * lenElem, "lenTemp==lenA*lenElem", "Consistency");
  for (std::int64_t r = 0; r < lenA; ++r) {
    const Array<T> elemi = FieldOf<Array<T>>(a, r, w, offset);
    // Must precede the copy, which takes lenElem elements from each field and would read past the
    // end of a smaller one.
    Require(SameSizes(elemi, elem), Family<T>::texts.matchingField,
            "Can only slice homogenous record arrays");
    std::copy_n(elemi.data, lenElem, result.data + r * lenElem);
  }
  return result;
}

}  // namespace

double RealScalar(RealArray a) { return Scalar(a); }
std::int32_t IntegerScalar(IntegerArray a) { return Scalar(a); }
const char* StringScalar(StringArray a) { return Scalar(a); }

RealArray RealVector(RealArray a) { return Vector(a); }
IntegerArray IntegerVector(IntegerArray a) { return Vector(a); }
StringArray StringVector(StringArray a) { return Vector(a); }

RealArray RealMatrix(RealArray a) { return Matrix(a); }
IntegerArray IntegerMatrix(IntegerArray a) { return Matrix(a); }
StringArray StringMatrix(StringArray a) { return Matrix(a); }

RealArray RealTranspose(RealArray a) { return Transpose(a); }
IntegerArray IntegerTranspose(IntegerArray a) { return Transpose(a); }
StringArray StringTranspose(StringArray a) { return Transpose(a); }

RealArray RealOuterProduct(RealArray a, RealArray b) { return OuterProduct(a, b); }
IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b) { return OuterProduct(a, b); }

RealArray RealSymmetric(RealArray a) { return Symmetric(a); }
IntegerArray IntegerSymmetric(IntegerArray a) { return Symmetric(a); }
StringArray StringSymmetric(StringArray a) { return Symmetric(a); }

RealArray RealRecordFieldSlice(RealArray a, std::size_t f) {
  return RecordFieldSlice<double>(a, f);
}
IntegerArray IntegerRecordFieldSlice(RealArray a, std::size_t f) {
  return RecordFieldSlice<std::int32_t>(a, f);
}
StringArray StringRecordFieldSlice(RealArray a, std::size_t f) {
  return RecordFieldSlice<const char*>(a, f);
}
RealArray RealRecordArrayFieldSlice(RealArray a, std::size_t f) {
  return RecordArrayFieldSlice<double>(a, f);
}
IntegerArray IntegerRecordArrayFieldSlice(RealArray a, std::size_t f) {
  return RecordArrayFieldSlice<std::int32_t>(a, f);
}
StringArray StringRecordArrayFieldSlice(RealArray a, std::size_t f) {
  return RecordArrayFieldSlice<const char*>(a, f);
}

std::int32_t RecordArraySize(RealArray a, std::int32_t i) { return RealSize(a, i); }

RealArray RecordArrayElement(std::int32_t k, std::int32_t b, RealArray a) {
  RealArray view;
  return RealSubArray(view, k, b, a);
}

// Shortens the vector of sizes by one and leaves the sizes of a as they are: for a sized {4, 3}, b
// goes from {4, 3} to {4}. The check keeps its length from becoming negative.
IntegerArray RecordArraySizes(RealArray a) {
  IntegerArray b = RealSizes(a);
  Require(b.ndims > 0 && b.dims[0] > 0, "b.ndims>0 && b.dims[0]>0", "Error in record logic");
  --b.dims[0];
  return b;
}

}  // namespace velkor

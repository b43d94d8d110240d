/*
 * Builds, joins, fills, extends and prints arrays through one set of templates, to which the typed
 * functions at the end forward. An array is a small record passed by value whose dims and data are
 * pointers, so copying a record still shares its elements. The constructing templates check their
 * count argument, pass the sizes through CountCheck where a product can overflow, allocate, and
 * only then write sizes and elements. The last dimension varies fastest in memory, which lets
 * ArrayOfArrays, Cat and FillArray copy whole blocks.
 */
#include "modelica/array_construct.hpp"

#include <algorithm>

#include "modelica/array_family.hpp"

namespace velkor {

namespace {

// With n == 0 the record has no dimensions but still holds one element, because an empty product
// of sizes is 1. That is why the count passed to AllocRecord is 1 for every n.
template <Element T>
Array<T> ScalarArray(T x, std::int32_t n) {
  Require(n >= 0, "n>=0", "Number of dimensions must not be negative");
  Array<T> a = AllocRecord<T>(n, 1);
  std::fill_n(a.dims, n, 1);
  a.data[0] = x;
  return a;
}

template <Element T>
Array<T> FromScalars(std::int32_t n, std::span<const T> values) {
  // The sign is tested first because a negative n cast to size_t would become a huge unsigned
  // value. n == 0 with no values gives an empty vector.
  Require(n >= 0 && std::size_t(n) == values.size(), "n==number of values",
          "Number of values must match n");
  Array<T> a = NewVector<T>(n);
  std::ranges::copy(values, a.data);
  return a;
}

// Puts n in front of the sizes of the first array and lays the arrays end to end. Three arrays of
// sizes {2,4} give {3,2,4} with 24 elements, and array j starts at element j * 8.
template <Element T>
Array<T> ArrayOfArrays(std::int32_t n, std::span<const Array<T>> arrays) {
  // At least one array is required because arrays[0] supplies the sizes of the result.
  Require(n >= 1 && std::size_t(n) == arrays.size(), "n==number of arrays",
          "Number of arrays must match n");
  const Array<T>& first = arrays[0];
  CountCheck count;
  count.add(n);
  for (std::int32_t k = 0; k < first.ndims; ++k) count.add(first.dims[k]);
  Array<T> result = AllocRecord<T>(first.ndims + 1, count.finish());
  result.dims[0] = n;
  std::copy_n(first.dims, first.ndims, result.dims + 1);
  const std::int32_t m = CountElements(first);
  for (std::size_t j = 0; j < arrays.size(); ++j) {
    // Runs before the copy of each array, since m is taken from the first array and would be the
    // wrong length for an array of another shape.
    Require(SameSizes(first, arrays[j]), Family<T>::texts.matchingNext,
            "Arrays in array must be of equal sizes");
    std::copy_n(arrays[j].data, m, result.data + std::int64_t(j) * m);
  }
  return result;
}

// Joins along dimension k by interleaving blocks. For k = 2, sizes {2,2} and {2,3} give {2,5} with
// pre = 2, post = 1 and total = 5. The first array fills elements 0-1 and 5-6; the second, with
// offset 2, fills 2-4 and 7-9.
template <Element T>
Array<T> Cat(std::int32_t k, std::int32_t n, std::span<const Array<T>> arrays) {
  Require(n >= 1 && std::size_t(n) == arrays.size(), "n==number of arrays",
          "Number of arrays must match n");
  const Array<T>& first = arrays[0];
  Require(k >= 1 && k <= first.ndims, "(k>=1)&&(k<=first.ndims)",
          "Dimension for cat must be between 1 and ndims of array");
  const std::int32_t d = k - 1;
  // Summed in 64 bits so that adding many int32 sizes cannot overflow before CountCheck sees the
  // total.
  std::int64_t joined = first.dims[d];
  for (const Array<T>& a : arrays.subspan(1)) {
    Require(a.ndims == first.ndims, "a.ndims==first.ndims",
            "Number of dimensions must match for cat");
    // Only the joined dimension may differ between arrays; the block copy below uses the same pre
    // and post for each of them.
    for (std::int32_t j = 0; j < first.ndims; ++j)
      if (j != d)
        Require(first.dims[j] == a.dims[j], "first.dims[j]==a.dims[j]", "Sizes must match for cat");
    joined += a.dims[d];
  }
  CountCheck count;
  for (std::int32_t j = 0; j < first.ndims; ++j) count.add(j == d ? joined : first.dims[j]);
  Array<T> result = AllocRecord<T>(first.ndims, count.finish());
  // Copies all sizes of the first array, then replaces the joined one with the sum.
  std::copy_n(first.dims, first.ndims, result.dims);
  result.dims[d] = static_cast<std::int32_t>(joined);

  // pre counts the index combinations before dimension d and post the elements in one step along
  // it. Either stays 1 when there are no dimensions on that side.
  std::int64_t pre = 1, post = 1;
  for (std::int32_t j = 0; j < d; ++j) pre *= result.dims[j];
  for (std::int32_t j = d + 1; j < result.ndims; ++j) post *= result.dims[j];
  const std::int64_t total = result.dims[d];
  std::int64_t offset = 0;
  for (const Array<T>& a : arrays) {
    const std::int64_t own = a.dims[d];
    // own is the stride in the source and total the stride in the result, so each outer step o
    // skips the room that belongs to the other arrays. An array with size 0 in the joined
    // dimension copies nothing.
    for (std::int64_t o = 0; o < pre; ++o)
      for (std::int64_t p = 0; p < own; ++p)
        std::copy_n(a.data + (o * own + p) * post, post,
                    result.data + (o * total + offset + p) * post);
    // The next array starts where this one ended along the joined dimension.
    offset += own;
  }
  return result;
}

// Writes through the shared data pointer, so the caller's elements change although the record is
// passed by value.
template <class T>
Array<T> Fill(Array<T> a, T x) {
  std::ranges::fill(Elements(a), x);
  return a;
}

// Repeats a for each combination of the new leading sizes. A vector of 4 elements with sizes {2,3}
// gives {2,3,4}: 24 elements, m = 4, so 6 copies. With n == 0 the result is one plain copy of a in
// new storage.
template <Element T>
Array<T> FillArray(Array<T> a, std::int32_t n, SizeList sizes) {
  Require(n >= 0 && std::size_t(n) == sizes.size(), "n==number of sizes",
          "Number of sizes must match n");
  CountCheck count;
  for (std::int32_t size : sizes) count.add(size);
  for (std::int32_t k = 0; k < a.ndims; ++k) count.add(a.dims[k]);
  Array<T> result = AllocRecord<T>(n + a.ndims, count.finish());
  std::ranges::copy(sizes, result.dims);
  std::copy_n(a.dims, a.ndims, result.dims + n);
  const std::int64_t m = CountElements(a);
  // An empty a would otherwise divide by zero. A zero among the new sizes makes the result count 0
  // and so also gives no copies.
  const std::int64_t copies = m == 0 ? 0 : CountElements(result) / m;
  for (std::int64_t r = 0; r < copies; ++r) std::copy_n(a.data, m, result.data + r * m);
  return result;
}

// Allocates sizes only: the result shares its elements with a, so a write through one shows in the
// other. Sizes {3} promoted to n = 3 become {3,1,1}. Factors of 1 leave the element count
// unchanged, so no CountCheck is needed.
template <Element T>
Array<T> Promote(Array<T> a, std::int32_t n) {
  Require(n >= a.ndims, "n>=a.ndims", "Promote cannot decrease number of dimensions");
  Array<T> result{n, AllocSizes(n), a.data};
  std::copy_n(a.dims, a.ndims, result.dims);
  std::fill(result.dims + a.ndims, result.dims + n, 1);
  return result;
}

template <Element T>
void Assign(Array<T> a, Array<T> b) {
  // The shapes must match, not just the counts: {2,3} and {3,2} are refused although both hold 6
  // elements.
  Require(SameSizes(a, b), Family<T>::texts.matchingOperands, "Array dimensions did not match");
  std::copy_n(b.data, CountElements(a), a.data);
}

template <class T>
std::int32_t Size(Array<T> a, std::int32_t i) {
  // An array without dimensions fails this for every i.
  Require((i >= 1) && (i <= a.ndims), "(i>=1)&&(i<=a.ndims)",
          "Size must be between 1 and ndims of array");
  return a.dims[i - 1];
}

// The result is an Integer vector whatever T is, and is empty for an array without dimensions. It
// holds copies, so writing to it does not change the sizes of a.
template <class T>
IntegerArray Sizes(Array<T> a) {
  IntegerArray result = NewVector<std::int32_t>(a.ndims);
  std::copy_n(a.dims, a.ndims, result.data);
  return result;
}

template <class T>
void Print(Array<T> a) {
  RuntimeMessageInteger("Dims: ", a.ndims);
  for (std::int32_t k = 0; k < a.ndims; ++k) RuntimeMessageInteger(" ", a.dims[k]);
  const std::span<T> elements = Elements(a);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Chosen at compile time because a text pointer cannot be cast to double. Numeric elements are
    // labelled with their flat 0-based position, not with one index per dimension.
    if constexpr (std::same_as<T, const char*>)
      RuntimeMessage(elements[i]);
    else
      PrintMatrixElement("", static_cast<std::int32_t>(i), 1, static_cast<double>(elements[i]));
  }
}

}  // namespace

RealArray RealAllocLike(RealArray a) { return NewArrayLike(a); }
IntegerArray IntegerAllocLike(IntegerArray a) { return NewArrayLike(a); }
StringArray StringAllocLike(StringArray a) { return NewArrayLike(a); }

RealArray RealAllocDims(std::int32_t n, SizeList s) { return NewArray<double>(n, s); }
IntegerArray IntegerAllocDims(std::int32_t n, SizeList s) { return NewArray<std::int32_t>(n, s); }
StringArray StringAllocDims(std::int32_t n, SizeList s) { return NewArray<const char*>(n, s); }
// The Non forms differ from those above only in Storage::Static, which selects the other set of
// allocators for both sizes and elements.
RealArray RealAllocDimsNon(std::int32_t n, SizeList s) {
  return NewArray<double>(n, s, Storage::Static);
}
IntegerArray IntegerAllocDimsNon(std::int32_t n, SizeList s) {
  return NewArray<std::int32_t>(n, s, Storage::Static);
}
StringArray StringAllocDimsNon(std::int32_t n, SizeList s) {
  return NewArray<const char*>(n, s, Storage::Static);
}
RealArray RealAllocMatrix(std::int32_t r, std::int32_t c) { return NewMatrix<double>(r, c); }
IntegerArray IntegerAllocMatrix(std::int32_t r, std::int32_t c) {
  return NewMatrix<std::int32_t>(r, c);
}
StringArray StringAllocMatrix(std::int32_t r, std::int32_t c) {
  return NewMatrix<const char*>(r, c);
}
RealArray RealAllocVector(std::int32_t n) { return NewVector<double>(n); }
IntegerArray IntegerAllocVector(std::int32_t n) { return NewVector<std::int32_t>(n); }
StringArray StringAllocVector(std::int32_t n) { return NewVector<const char*>(n); }

// T is deduced from x here, and from the span or record in most of the forwarders below.
RealArray RealScalarArray(double x, std::int32_t n) { return ScalarArray(x, n); }
IntegerArray IntegerScalarArray(std::int32_t x, std::int32_t n) { return ScalarArray(x, n); }
StringArray StringScalarArray(const char* x, std::int32_t n) { return ScalarArray(x, n); }

RealArray RealFromScalars(std::int32_t n, std::span<const double> v) { return FromScalars(n, v); }
IntegerArray IntegerFromScalars(std::int32_t n, std::span<const std::int32_t> v) {
  return FromScalars(n, v);
}
StringArray StringFromScalars(std::int32_t n, std::span<const char* const> v) {
  return FromScalars(n, v);
}

RealArray RealArrayOfArrays(std::int32_t n, std::span<const RealArray> a) {
  return ArrayOfArrays(n, a);
}
IntegerArray IntegerArrayOfArrays(std::int32_t n, std::span<const IntegerArray> a) {
  return ArrayOfArrays(n, a);
}
StringArray StringArrayOfArrays(std::int32_t n, std::span<const StringArray> a) {
  return ArrayOfArrays(n, a);
}

RealArray RealCat(std::int32_t k, std::int32_t n, std::span<const RealArray> a) {
  return Cat(k, n, a);
}
IntegerArray IntegerCat(std::int32_t k, std::int32_t n, std::span<const IntegerArray> a) {
  return Cat(k, n, a);
}
StringArray StringCat(std::int32_t k, std::int32_t n, std::span<const StringArray> a) {
  return Cat(k, n, a);
}

RealArray RealFill(RealArray a, double x) { return Fill(a, x); }
IntegerArray IntegerFill(IntegerArray a, std::int32_t x) { return Fill(a, x); }
StringArray StringFill(StringArray a, const char* x) { return Fill(a, x); }

// NewArray checks n and the sizes before Fill writes, so a bad size is reported before any element
// is touched. A zero size leaves nothing to fill.
RealArray RealFillDims(double x, std::int32_t n, SizeList s) {
  return Fill(NewArray<double>(n, s), x);
}
IntegerArray IntegerFillDims(std::int32_t x, std::int32_t n, SizeList s) {
  return Fill(NewArray<std::int32_t>(n, s), x);
}
StringArray StringFillDims(const char* x, std::int32_t n, SizeList s) {
  return Fill(NewArray<const char*>(n, s), x);
}

RealArray RealFillArray(RealArray a, std::int32_t n, SizeList s) { return FillArray(a, n, s); }
IntegerArray IntegerFillArray(IntegerArray a, std::int32_t n, SizeList s) {
  return FillArray(a, n, s);
}
StringArray StringFillArray(StringArray a, std::int32_t n, SizeList s) {
  return FillArray(a, n, s);
}

RealArray RealPromote(RealArray a, std::int32_t n) { return Promote(a, n); }
IntegerArray IntegerPromote(IntegerArray a, std::int32_t n) { return Promote(a, n); }
StringArray StringPromote(StringArray a, std::int32_t n) { return Promote(a, n); }

void RealAssign(RealArray a, RealArray b) { Assign(a, b); }
void IntegerAssign(IntegerArray a, IntegerArray b) { Assign(a, b); }
void StringAssign(StringArray a, StringArray b) { Assign(a, b); }

std::int32_t RealSize(RealArray a, std::int32_t i) { return Size(a, i); }
std::int32_t IntegerSize(IntegerArray a, std::int32_t i) { return Size(a, i); }
std::int32_t StringSize(StringArray a, std::int32_t i) { return Size(a, i); }
IntegerArray RealSizes(RealArray a) { return Sizes(a); }
IntegerArray IntegerSizes(IntegerArray a) { return Sizes(a); }
IntegerArray StringSizes(StringArray a) { return Sizes(a); }

// The bool from SameSizes converts to 1 or 0.
std::int32_t RealMatchingSizes(RealArray a, RealArray b) { return SameSizes(a, b); }
std::int32_t IntegerMatchingSizes(IntegerArray a, IntegerArray b) { return SameSizes(a, b); }
std::int32_t StringMatchingSizes(StringArray a, StringArray b) { return SameSizes(a, b); }

void RealPrint(RealArray a) { Print(a); }
void IntegerPrint(IntegerArray a) { Print(a); }
void StringPrint(StringArray a) { Print(a); }

}  // namespace velkor

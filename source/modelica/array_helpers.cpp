/*
 * Supplies conversions between doubles and integers, element counts, the array form of a when
 * condition, reversal of dimension order, and records laid over existing data. The reversing
 * functions check shapes here and leave the element moves to the typed level functions. The OnData
 * functions allocate sizes but no elements, whereas IntegerArrayFromReals converts into a new
 * array.
 */
#include "modelica/array_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modelica/array_family.hpp"

namespace velkor {

namespace {

constexpr std::int32_t NoInteger = std::numeric_limits<std::int32_t>::min();

// The integer part of a whole-numbered double, NoInteger when it is outside
// int32 or NaN (the conversion itself would be undefined there).
std::int32_t ToInt32(double whole) {
  // Written as a negated range test because every comparison with NaN is false, so NaN also takes
  // this return. Both limits are exact as doubles.
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return NoInteger;
  return static_cast<std::int32_t>(whole);
}

// These overloads let the templates below pick the typed function by argument type, each starting
// at level 0 with zero offsets.
void ReverseLevel(RealArray o, RealArray s) { RealReverseDimsLevel(o, 0, s, 0, 1, 0); }
void ReverseLevel(IntegerArray o, IntegerArray s) { IntegerReverseDimsLevel(o, 0, s, 0, 1, 0); }
void ReverseLevel(StringArray o, StringArray s) { StringReverseDimsLevel(o, 0, s, 0, 1, 0); }

template <class T>
void ReverseDimsCopy(Array<T> destination, Array<T> source) {
  // Sizes are compared back to front: a source of {2,3,4} needs a destination of {4,3,2}. The loop
  // stops at the first mismatch, and differing dimension counts skip it, so dims is not read out
  // of range.
  bool reversed = destination.ndims == source.ndims;
  for (std::int32_t k = 0; reversed && k < source.ndims; ++k)
    reversed = destination.dims[k] == source.dims[source.ndims - 1 - k];
  Require(reversed, "destination.dims[k]==source.dims[ndims-1-k]",
          "Reversed copy requires the sizes of the source in reverse order");
  // An array without dimensions has no level to start from but still holds one element.
  if (source.ndims == 0)
    destination.data[0] = source.data[0];
  else
    ReverseLevel(destination, source);
}

template <Element T>
Array<T> ReverseDims(Array<T> a) {
  // Reversing one dimension or none changes nothing, so a itself is returned and shares its
  // elements with the result. Callers get new storage only from two dimensions up.
  if (a.ndims <= 1) return a;
  Array<T> result = NewArrayLike(a);
  // NewArrayLike copied the sizes of a in their own order. They must be reversed before
  // ReverseDimsCopy, which checks them.
  std::reverse(result.dims, result.dims + a.ndims);
  ReverseDimsCopy(result, a);
  return result;
}

// The record borrows data: writes through it reach the caller's memory, which must stay alive and
// hold as many elements as the sizes call for. That length cannot be checked here.
template <Element T>
Array<T> OnData(T* data, std::int32_t ndims, std::span<const std::int32_t> sizes) {
  Array<T> a;
  a.ndims = ndims;
  a.dims = StoreSizes(ndims, sizes).dims;
  a.data = data;
  return a;
}

}  // namespace

// Rounds towards minus infinity, so -2.5 gives -3, while the truncation in IntegerArrayFromReals
// gives -2.
std::int32_t FloorToInteger(double x) { return ToInt32(std::floor(x)); }

// Does not check the sizes. It returns 1 when n is 0, and {65536, 65536} wraps to 0.
std::int32_t DimsProduct(std::int32_t n, const std::int32_t* sizes) {
  std::uint32_t product = 1;  // wraps, as 32-bit products do, without overflow
  for (std::int32_t k = 0; k < n; ++k) product *= static_cast<std::uint32_t>(sizes[k]);
  return static_cast<std::int32_t>(product);
}

std::int32_t RealNrElements(RealArray a) { return CountElements(a); }
std::int32_t IntegerNrElements(IntegerArray a) { return CountElements(a); }
std::int32_t StringNrElements(StringArray a) { return CountElements(a); }

// A false condition arms its element; a true one fires only at an event and where eval is set.
// With atEvent = 1, cond {0,1,1} and eval {1,1,0}, armed[0] becomes 1, armed[1] becomes 0,
// armed[2] keeps its value, and the result is 1. fired is only ever set, not cleared, so one flag
// can collect several calls.
std::int32_t BooleanArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray armed,
                              std::int32_t atEvent, std::int32_t* fired) {
  Require(SameSizes(cond, eval), "IntegerMatchingSizes(cond,eval)",
          "Internal error in array when.");
  const std::int32_t n = CountElements(cond);
  // armed may be longer than cond and of another shape, since it is indexed flat; extra elements
  // stay untouched.
  Require(CountElements(armed) >= n, "IntegerNrElements(armed)>=IntegerNrElements(cond)",
          "Internal error in array when.");
  std::int32_t result = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (cond.data[k] == 0) {
      armed.data[k] = 1;
    } else if (atEvent != 0 && eval.data[k] != 0) {
      *fired = 1;
      armed.data[k] = 0;
      result = 1;
    }
  }
  return result;
}

RealArray RealReverseDims(RealArray a) { return ReverseDims(a); }
IntegerArray IntegerReverseDims(IntegerArray a) { return ReverseDims(a); }
StringArray StringReverseDims(StringArray a) { return ReverseDims(a); }
void RealReverseDimsCopy(RealArray d, RealArray s) { ReverseDimsCopy(d, s); }
void IntegerReverseDimsCopy(IntegerArray d, IntegerArray s) { ReverseDimsCopy(d, s); }
void StringReverseDimsCopy(StringArray d, StringArray s) { ReverseDimsCopy(d, s); }

RealArray RealArrayOnData(double* data, std::int32_t n, std::span<const std::int32_t> s) {
  return OnData(data, n, s);
}
IntegerArray IntegerArrayOnData(std::int32_t* data, std::int32_t n,
                                std::span<const std::int32_t> s) {
  return OnData(data, n, s);
}
StringArray StringArrayOnData(const char** data, std::int32_t n, std::span<const std::int32_t> s) {
  return OnData(data, n, s);
}

IntegerArray IntegerArrayFromReals(const double* values, std::int32_t n,
                                   std::span<const std::int32_t> s) {
  IntegerArray a = NewArray<std::int32_t>(n, s);
  // values must hold one double per element, read in storage order. Fractions are dropped towards
  // zero before the range test.
  for (std::int32_t& element : Elements(a)) element = ToInt32(std::trunc(*values++));
  return a;
}

// dst must have room for every element of a; the sizes are not passed on.
void RealCopyOut(double* dst, RealArray a) { std::ranges::copy(Elements(a), dst); }

}  // namespace velkor

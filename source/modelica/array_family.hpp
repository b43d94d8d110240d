// What the three element families of the array runtime differ in: the
// element allocators and the condition texts that name the family. Written
// for the runtime's own algorithms, each of which is a template over the
// element type; the typed names (RealCat, IntegerCat, StringCat) forward.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>

#include "core/messages.hpp"
#include "core/scratch.hpp"
#include "modelica/array.hpp"

namespace velkor {

// Condition texts that carry the family's name.
struct FamilyTexts {
  const char* matchingOperands;  // "RealMatchingSizes(a,b)"
  const char* matchingResult;    // "RealMatchingSizes(res,a)"
  const char* matchingNext;      // "RealMatchingSizes(first,next)"
  const char* matchingField;     // "RealMatchingSizes(elemi,elem)"
  const char* oneElement;        // "RealNrElements(a)==1"
  const char* sameCount;         // "RealNrElements(a)==RealNrElements(res)"
};

template <class T>
struct Family;

template <>
struct Family<double> {
  static constexpr FamilyTexts texts = {
      "RealMatchingSizes(a,b)",        "RealMatchingSizes(res,a)",
      "RealMatchingSizes(first,next)", "RealMatchingSizes(elemi,elem)",
      "RealNrElements(a)==1",          "RealNrElements(a)==RealNrElements(res)"};
  static double* allocate(std::int32_t n) { return AllocReals(n); }
  static double* allocateStatic(std::int32_t n) { return AllocRealsNon(n); }
};

template <>
struct Family<std::int32_t> {
  static constexpr FamilyTexts texts = {
      "IntegerMatchingSizes(a,b)",        "IntegerMatchingSizes(res,a)",
      "IntegerMatchingSizes(first,next)", "IntegerMatchingSizes(elemi,elem)",
      "IntegerNrElements(a)==1",          "IntegerNrElements(a)==IntegerNrElements(res)"};
  static std::int32_t* allocate(std::int32_t n) { return AllocIntegers(n); }
  static std::int32_t* allocateStatic(std::int32_t n) { return AllocIntegersNon(n); }
};

template <>
struct Family<const char*> {
  static constexpr FamilyTexts texts = {
      "StringMatchingSizes(a,b)",        "StringMatchingSizes(res,a)",
      "StringMatchingSizes(first,next)", "StringMatchingSizes(elemi,elem)",
      "StringNrElements(a)==1",          "StringNrElements(a)==StringNrElements(res)"};
  // The buffers hold plain text pointers; the family never writes a text.
  static const char** allocate(std::int32_t n) { return const_cast<const char**>(AllocStrings(n)); }
  static const char** allocateStatic(std::int32_t n) {
    return const_cast<const char**>(AllocStringsNon(n));
  }
};

template <class T>
concept Element = requires {
  Family<T>::texts;
};

// A failed check reports the condition and the message and does not return.
inline void Require(bool ok, const char* conditionText, const char* message) {
  if (!ok) RuntimeAssert(0, conditionText, message);
}

// Where new arrays take their sizes and elements from.
enum class Storage { Scratch, Static };

// Element count of an array record: the product of its sizes, 1 with no
// dimensions. Valid arrays always fit; the product wraps instead of
// overflowing for records made elsewhere.
template <class T>
std::int32_t CountElements(const Array<T>& a) {
  std::uint32_t n = 1;
  for (std::int32_t k = 0; k < a.ndims; ++k) n *= static_cast<std::uint32_t>(a.dims[k]);
  return static_cast<std::int32_t>(n);
}

template <class T>
bool SameSizes(const Array<T>& a, const Array<T>& b) {
  if (a.ndims != b.ndims) return false;
  for (std::int32_t k = 0; k < a.ndims; ++k)
    if (a.dims[k] != b.dims[k]) return false;
  return true;
}

// The element count of sizes given one by one: a negative size is a model
// error at once; a count beyond 32 bits is one at Finish (unless a size is
// 0). Nothing is allocated, so constructors check before they allocate.
struct CountCheck {
  std::int64_t product = 1;
  bool empty = false;
  bool tooLarge = false;
  void add(std::int64_t size);
  std::int32_t finish() const;
};

// Checks ndims and the sizes and returns the element count.
std::int32_t CheckedCount(std::int32_t ndims, std::span<const std::int32_t> sizes);

// A record of ndims unset sizes and `count` unset elements; the caller has
// checked both and fills the sizes.
template <Element T>
Array<T> AllocRecord(std::int32_t ndims, std::int32_t count, Storage storage = Storage::Scratch);

// New copies of checked sizes and their element count.
struct NewSizes {
  std::int32_t* dims;
  std::int32_t count;
};
NewSizes StoreSizes(std::int32_t ndims, std::span<const std::int32_t> sizes,
                    Storage storage = Storage::Scratch);

// A record with copies of checked sizes and unset elements.
template <Element T>
Array<T> NewArray(std::int32_t ndims, std::span<const std::int32_t> sizes,
                  Storage storage = Storage::Scratch);

// A record with the sizes of `a` and unset elements.
template <Element T>
Array<T> NewArrayLike(const Array<T>& a) {
  return NewArray<T>(a.ndims, std::span<const std::int32_t>(a.dims, std::size_t(a.ndims)));
}

template <Element T>
Array<T> NewVector(std::int32_t n) {
  return NewArray<T>(1, std::span<const std::int32_t>(&n, 1));
}

template <Element T>
Array<T> NewMatrix(std::int32_t rows, std::int32_t columns) {
  const std::int32_t sizes[2] = {rows, columns};
  return NewArray<T>(2, sizes);
}

// Integer arithmetic is two's complement and wraps modulo 2^32; it is done
// in unsigned 32 bits, where wrapping is defined. Real arithmetic is the
// plain operation.
template <class T>
constexpr T Plus(T a, T b) {
  if constexpr (std::same_as<T, std::int32_t>)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  else
    return a + b;
}
template <class T>
constexpr T Minus(T a, T b) {
  if constexpr (std::same_as<T, std::int32_t>)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  else
    return a - b;
}
template <class T>
constexpr T Times(T a, T b) {
  if constexpr (std::same_as<T, std::int32_t>)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
  else
    return a * b;
}
template <class T>
constexpr T Negated(T a) {
  if constexpr (std::same_as<T, std::int32_t>)
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
  else
    return -a;
}

template <class T>
std::span<T> Elements(const Array<T>& a) {
  return std::span<T>(a.data, std::size_t(CountElements(a)));
}

// A new array with copies of the sizes and elements (String: the pointers).
template <Element T>
Array<T> TempCopy(const Array<T>& a) {
  Array<T> copy = NewArrayLike(a);
  std::copy_n(a.data, CountElements(a), copy.data);
  return copy;
}

}  // namespace velkor

/*
 * Checks array sizes and allocates the records that the array templates fill. CountCheck
 * accumulates the element count, CheckedCount runs it over a list of sizes, and NewArray and
 * StoreSizes call that before taking any storage. AllocRecord checks nothing and leaves the sizes
 * unset, so its callers must do both.
 */
#include "modelica/array_family.hpp"

#include <algorithm>
#include <limits>

namespace velkor {

namespace {

constexpr std::int64_t MaxCount = std::numeric_limits<std::int32_t>::max();

std::int32_t* AllocSizesIn(Storage storage, std::int32_t n) {
  return storage == Storage::Static ? AllocSizesNon(n) : AllocSizes(n);
}

}  // namespace

// Called once per size, in any order. The sign test comes before the early return, so a negative
// size is reported even after a zero or an overflow.
void CountCheck::add(std::int64_t size) {
  Require(size >= 0, "dims[i]>=0", "Array sizes must not be negative");
  // A zero outweighs an overflow wherever it stands: {70000, 70000, 0} first sets tooLarge, then
  // empty, and finish returns 0.
  if (size == 0) empty = true;
  if (tooLarge || empty) return;
  // Both factors are at most 2^31 - 1 here, so the product fits 64 bits.
  if (size > MaxCount) {
    tooLarge = true;
    return;
  }
  product *= size;
  if (product > MaxCount) tooLarge = true;
}

std::int32_t CountCheck::finish() const {
  if (empty) return 0;
  Require(!tooLarge, "NrElements<=2147483647", "Array has too many elements");
  return static_cast<std::int32_t>(product);
}

std::int32_t CheckedCount(std::int32_t ndims, std::span<const std::int32_t> sizes) {
  Require(ndims >= 0, "ndims>=0", "Number of dimensions must not be negative");
  Require(std::size_t(ndims) == sizes.size(), "ndims==number of sizes",
          "Number of sizes must equal the number of dimensions");
  CountCheck count;
  for (std::int32_t size : sizes) count.add(size);
  return count.finish();
}

template <Element T>
Array<T> AllocRecord(std::int32_t ndims, std::int32_t count, Storage storage) {
  Array<T> a;
  a.ndims = ndims;
  a.dims = AllocSizesIn(storage, ndims);
  a.data =
      storage == Storage::Static ? Family<T>::allocateStatic(count) : Family<T>::allocate(count);
  return a;
}

// For callers that already have the elements: it takes storage for the sizes only and returns the
// count beside them.
NewSizes StoreSizes(std::int32_t ndims, std::span<const std::int32_t> sizes, Storage storage) {
  NewSizes result;
  result.count = CheckedCount(ndims, sizes);
  result.dims = AllocSizesIn(storage, ndims);
  std::ranges::copy(sizes, result.dims);
  return result;
}

template <Element T>
Array<T> NewArray(std::int32_t ndims, std::span<const std::int32_t> sizes, Storage storage) {
  const std::int32_t count = CheckedCount(ndims, sizes);
  Array<T> a = AllocRecord<T>(ndims, count, storage);
  std::ranges::copy(sizes, a.dims);
  return a;
}

// The template bodies are visible only in this source file, so these instantiations are what other
// files link against. A new element type needs its own lines here as well as a Family
// specialization.
template RealArray AllocRecord<double>(std::int32_t, std::int32_t, Storage);
template IntegerArray AllocRecord<std::int32_t>(std::int32_t, std::int32_t, Storage);
template StringArray AllocRecord<const char*>(std::int32_t, std::int32_t, Storage);
template RealArray NewArray<double>(std::int32_t, std::span<const std::int32_t>, Storage);
template IntegerArray NewArray<std::int32_t>(std::int32_t, std::span<const std::int32_t>, Storage);
template StringArray NewArray<const char*>(std::int32_t, std::span<const std::int32_t>, Storage);

}  // namespace velkor

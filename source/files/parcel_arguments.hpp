#pragma once
// The argument lists of parcel_map, parcel_dump, parcel_load and parcel_gather:
// the caller writes them as ordinary arguments, and each becomes a tagged
// ParcelArgument, so that an operation takes exactly the kind it needs and
// refuses a list that is short or of the wrong kinds instead of misreading it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

#include "files/parcel_tree.hpp"

namespace velkor {

enum class ParcelArgumentKind {
  number,       // a count, a size or a descriptor
  address,      // the address of a variable or a buffer
  text,         // a file name (any char pointer)
  size_out,     // where to store a size (std::size_t*)
  address_out,  // where to store a buffer's address (void**)
  partial_out,  // a gather stream's state (parcel_partial**)
  callback,     // a gather callback
};

struct ParcelArgument {
  ParcelArgumentKind kind;
  void* address;
  std::int64_t number;  // unsigned values above the range saturate
  parcel_callback callback;
};

template <class T>
constexpr ParcelArgument parcel_argument(T value) {
  using Kind = ParcelArgumentKind;
  if constexpr (std::is_integral_v<T>) {
    std::int64_t number = 0;
    if constexpr (std::is_unsigned_v<T>) {
      constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      number = static_cast<std::uint64_t>(value) > top ? std::numeric_limits<std::int64_t>::max()
                                                       : static_cast<std::int64_t>(value);
    } else {
      number = static_cast<std::int64_t>(value);
    }
    return {Kind::number, nullptr, number, nullptr};
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return {Kind::address, nullptr, 0, nullptr};
  } else if constexpr (std::is_same_v<T, parcel_callback>) {
    return {Kind::callback, nullptr, 0, value};
  } else if constexpr (std::is_same_v<T, std::size_t*>) {
    return {Kind::size_out, value, 0, nullptr};
  } else if constexpr (std::is_same_v<T, void**>) {
    return {Kind::address_out, value, 0, nullptr};
  } else if constexpr (std::is_same_v<T, parcel_partial**>) {
    return {Kind::partial_out, value, 0, nullptr};
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return {Kind::text, const_cast<char*>(value), 0, nullptr};
  } else {
    static_assert(std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>,
                  "a parcel argument is a number, an address or a gather callback");
    return {Kind::address, const_cast<void*>(static_cast<const void*>(value)), 0, nullptr};
  }
}

template <class... Arguments>
constexpr std::array<ParcelArgument, sizeof...(Arguments)> parcel_arguments(
    Arguments... arguments) {
  return {parcel_argument(arguments)...};
}

}  // namespace velkor

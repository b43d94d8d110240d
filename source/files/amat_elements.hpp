// Elements of matrix files: the little-endian byte form of int32, float and
// double values, and the conversions between stored and delivered elements.
// Conversions to int32 truncate toward zero and saturate at the int32 range
// (NaN gives 0), so that no value converts with undefined behaviour.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace velkor {

template <typename T>
concept AmatElement =
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double>;

inline std::int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The delivered element for a stored one: int32 to float rounds to nearest,
// widening is exact, narrowing a double to float rounds to nearest.
template <AmatElement Delivered, AmatElement Stored>
Delivered convertElement(Stored value) {
  if constexpr (std::is_same_v<Delivered, Stored>) {
    return value;
  } else if constexpr (std::is_same_v<Delivered, std::int32_t>) {
    return truncateToInt32(static_cast<double>(value));
  } else {
    return static_cast<Delivered>(value);
  }
}

template <AmatElement T>
using AmatBits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

template <AmatElement T>
void storeLittleEndian(unsigned char* out, T value) {
  auto bits = std::bit_cast<AmatBits<T>>(value);
  for (std::size_t k = 0; k < sizeof(T); ++k) {
    out[k] = static_cast<unsigned char>(bits & 0xFFu);
    bits = static_cast<AmatBits<T>>(bits >> 8);
  }
}

template <AmatElement T>
T loadLittleEndian(const unsigned char* in) {
  AmatBits<T> bits = 0;
  for (std::size_t k = sizeof(T); k-- > 0;) {
    bits = static_cast<AmatBits<T>>((bits << 8) | in[k]);
  }
  return std::bit_cast<T>(bits);
}

}  // namespace velkor

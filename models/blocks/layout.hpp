// A model's vectors as named records laid over them: the position of a
// member in its vector, and the record over a vector of doubles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// The position of a member in its vector, from its byte offset in the record
// laid over the vector.
constexpr std::int32_t slotOf(std::size_t byteOffset) {
  return static_cast<std::int32_t>(byteOffset / sizeof(double));
}

// The record `Record` laid over the doubles from `vector` on.
template <class Record>
Record& laidOver(double* vector) {
  return *reinterpret_cast<Record*>(vector);
}

// The number of doubles of a record.
template <class Record>
constexpr std::int32_t doublesOf() {
  static_assert(sizeof(Record) % sizeof(double) == 0);
  return static_cast<std::int32_t>(sizeof(Record) / sizeof(double));
}

}  // namespace velkor

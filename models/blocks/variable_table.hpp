// Helpers for a model's table of variables: names of array elements made at
// compile time ("MEAN.x[1]" .. "MEAN.x[99]") and a table built row by row in
// a constant expression, so that the whole table is constant data.
#pragma once

#include <cstddef>
#include <span>

#include "kernel/model.hpp"

namespace velkor {

// "<base>[first]" .. "<base>[first + Count - 1]", or with a prefix
// "<prefix>.<base>[1]" .., each at most Length - 1 characters.
template <std::size_t Count, std::size_t Length = 32>
struct IndexedNames {
  char text[Count][Length] = {};

  consteval explicit IndexedNames(const char* base, int first = 1)
      : IndexedNames("", base, first) {}
  consteval IndexedNames(const char* prefix, const char* base, int first = 1) {
    for (std::size_t i = 0; i < Count; ++i) {
      std::size_t n = 0;
      for (const char* c = prefix; *c; ++c) text[i][n++] = *c;
      if (n > 0) text[i][n++] = '.';
      for (const char* c = base; *c; ++c) text[i][n++] = *c;
      text[i][n++] = '[';
      char digits[12] = {};
      int d = 0;
      for (int v = first + static_cast<int>(i); v > 0 || d == 0; v /= 10)
        digits[d++] = char('0' + v % 10);
      while (d > 0) text[i][n++] = digits[--d];
      text[i][n++] = ']';
      if (n >= Length) throw "name too long";  // fails the constant evaluation
      text[i][n] = 0;
    }
  }
  constexpr const char* operator[](std::size_t i) const { return text[i]; }
};

// A table of at most Capacity rows, filled by `add` in a constant expression.
template <std::size_t Capacity>
struct VariableTable {
  Variable rows[Capacity] = {};
  std::size_t size = 0;

  constexpr void add(const Variable& v) {
    if (size == Capacity) throw "variable table full";
    rows[size++] = v;
  }
  constexpr std::span<const Variable> view() const { return {rows, size}; }
};

}  // namespace velkor

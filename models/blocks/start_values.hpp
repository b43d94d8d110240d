// The values that a controller saves at the base of its initialisation: a
// sampled-data controller gives them back at the start of its initial
// equations, so that every homotopy step starts from the same values. A
// table lists runs of consecutive auxiliaries, outputs or states; each value
// has one slot of the block's `startValues`, in the order of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "blocks/discrete_filter.hpp"
#include "blocks/evaluation.hpp"
#include "blocks/layout.hpp"

namespace velkor {

enum class SavedVector : std::uint8_t { Auxiliaries, Outputs, States };  // W, Y, X

struct SavedRun {
  SavedVector vector;
  std::int32_t first;
  std::int32_t count;
};

// A table of at most Capacity runs, filled in a constant expression.
template <std::size_t Capacity>
struct StartValueTable {
  SavedRun runs[Capacity] = {};
  std::size_t size = 0;

  // `count` consecutive auxiliaries from byte `offset` of the model's W.
  constexpr void auxiliaries(std::size_t offset, std::int32_t count = 1) {
    add({SavedVector::Auxiliaries, slotOf(offset), count});
  }
  constexpr void output(std::int32_t index) { add({SavedVector::Outputs, index, 1}); }
  // The state at byte `offset` of the model's X.
  constexpr void state(std::size_t offset) { add({SavedVector::States, slotOf(offset), 1}); }
  // A discrete filter at byte `offset`, its values in the order of their
  // names: firstTrigger, x[1], x1, xext[1], xext[2], y.
  template <class Filter>
  constexpr void filter(std::size_t offset) {
    auxiliaries(offset + offsetof(Filter, clock.firstTrigger));
    auxiliaries(offset + offsetof(Filter, state));
    auxiliaries(offset + offsetof(Filter, newState), 3);
    auxiliaries(offset + offsetof(Filter, y));
  }

  constexpr std::int32_t slots() const {
    std::int32_t n = 0;
    for (std::size_t i = 0; i < size; ++i) n += runs[i].count;
    return n;
  }
  constexpr std::span<const SavedRun> view() const { return {runs, size}; }

 private:
  constexpr void add(const SavedRun& r) {
    if (size == Capacity) throw "start-value table full";  // fails the constant evaluation
    runs[size++] = r;
  }
};

void saveStartValues(Evaluation& e, std::span<const SavedRun> runs);
void restoreStartValues(Evaluation& e, std::span<const SavedRun> runs);

}  // namespace velkor

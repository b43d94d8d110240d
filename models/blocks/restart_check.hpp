// The restart check of a sampled-data controller: keeps the pre values of
// its discrete states in storedDiscreteValues and tells the driver whether
// an event-relevant one still moves.
//
// A model runs the check three times per call: type 0 before its sections,
// type 2 after its initial equations, type 1 at the end. Which comparisons
// are made, which changes are stored and which are only reported depends on
// the type, the initialisation word and the event phase (`compareDiscreteStates`);
// an accepted event then commits the when-clause words and the clock tables
// (`commitEventTables`).
#pragma once

#include <cstdint>
#include <span>

#include "blocks/evaluation.hpp"

namespace velkor {

enum class CheckType : std::int32_t { Initial = 0, Final = 1, AfterInitialEquations = 2 };

// One discrete state, or `count` consecutive ones named "<name>[1]" ..
// "<name>[count]": the auxiliary holding its value, the slot of its pre value
// and whether a change of it makes the driver iterate again.
struct DiscreteState {
  const char* name;
  std::int32_t w;
  std::int32_t stored;
  std::int32_t count = 1;
  bool marksChange = false;
};

// The number of discrete states of a table.
constexpr std::int32_t stateCount(std::span<const DiscreteState> states) {
  std::int32_t n = 0;
  for (const DiscreteState& s : states) n += s.count;
  return n;
}

// Compares the states in table order; traces changes with
// "  Variable <name> = <value> at time <time>" when event tracing is on
// (during initialisation only with initial tracing too).
void compareDiscreteStates(Evaluation& e, std::span<const DiscreteState> states, CheckType type);

// Commits the when-clause words and the sample tables of an accepted event,
// and starts each event iteration from the words of the last accepted event.
void commitEventTables(Evaluation& e, CheckType type);

}  // namespace velkor

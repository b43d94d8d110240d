// A model's relations as generated code evaluates them: the crossing value
// (left side minus right side) is stored for the relation, then the kernel's
// handler decides its Boolean value with hysteresis and keeps its pair of
// crossing functions in Z. Relations are numbered from 1.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"

namespace velkor {

// The texts of a relation pass to the handlers (and the event log) as they
// stand.
struct RelationText {
  std::int32_t number;
  const char* expression;
  const char* crossing;
};

enum class Side : std::int32_t { Above = 0, Below = 1 };  // lhs > rhs, lhs < rhs

// lhs > rhs (or lhs < rhs) with crossing functions, at every evaluation.
bool relation(Evaluation& e, const RelationText& r, double lhs, double rhs, Side side);

// lhs > rhs (or <) whose epsilon scales with max(|lhs|, 1); its value may
// change at events only, and both of its crossing functions are the crossing
// value less its epsilon.
bool scaledRelation(Evaluation& e, const RelationText& r, double lhs, double rhs, Side side);

}  // namespace velkor

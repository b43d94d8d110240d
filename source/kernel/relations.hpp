// Relations with hysteresis and their crossing functions.
//
// A relation (x > 0, or x < 0 with `less` 1; complemented with `negate` 1)
// may change its Boolean value only at an event. Each handler keeps a state
// word and an epsilon per relation in the block, flags changes so that the
// driver iterates, and (for `InstanceRelation`) writes the pair of crossing
// functions Z[2i-2], Z[2i-1] whose sign change locates the next state event.
// Relations are numbered from 1. The handlers cannot fail.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"

namespace velkor {

// Bits of a relation's state word.
enum RelationBit : std::int32_t {
  RelationValue = 1,         // current Boolean value
  RelationAway = 2,          // |x| has exceeded the away threshold: hysteresis active
  RelationCrossingOnly = 4,  // changed during a crossing-function-only evaluation
  RelationSavedValue = 16,   // RelationValue at the start of the event
  RelationSavedAway = 32,    // RelationAway at the start of the event
  RelationSaved = 64,        // the two saved bits are valid
};

inline constexpr double RelationAwayThreshold = 0.1;  // on |x|
inline constexpr double IdleCrossingValue = 0.1;
inline constexpr double RelationEpsilonBound = 1e-4;

// The relation wrapper of generated code: relation i with the crossing value
// the model stored in crossingValue[i-1]. `crossingOnly` is 1 at demand 4,
// `flags` is IUSER[RunSettings]; `time` is not read. Returns the value; a
// change sets signChange and relationChanged.
std::int32_t InstanceRelation(InstanceModelData& block, const char* expression,
                              const char* crossing, double* z, std::int32_t i,
                              std::int32_t crossingOnly, double time, std::int32_t flags,
                              std::int32_t less, std::int32_t negate);

// A relation whose epsilon scales with relationNominal[i-1]; called at event
// evaluations only. Its value is relationState[i]; a change sets signChange
// and discreteChange. The model then writes its crossing pair itself.
void InstanceScaledRelation(InstanceModelData& block, const char* expression, const char* crossing,
                            std::int32_t i, std::int32_t flags, std::int32_t less,
                            std::int32_t negate);

// The relation handler proper. `changed` is only ever written with 1.
std::int32_t EvaluateRelation(const char* expression, const char* crossing, std::int32_t* state,
                              double* eps, double* signedDefault, double defaultEpsilon, double x,
                              double* zPair, std::int32_t initial, std::int32_t event,
                              std::int32_t crossingOnly, std::int32_t flags, std::int32_t* changed,
                              std::int32_t less, std::int32_t negate, std::int32_t* evaluated,
                              double bound, std::int32_t iterationAbove5, double time,
                              std::int32_t firstIteration, std::int32_t number);

// The scaled handler; `discreteChange` may be null. The value is left in
// *state (0 or 1).
void EvaluateScaledRelation(const char* expression, const char* crossing, std::int32_t* state,
                            double* eps, double* signedDefault, double defaultEpsilon, double x,
                            std::int32_t initial, std::int32_t flags, std::int32_t* signChange,
                            std::int32_t* discreteChange, std::int32_t less, std::int32_t negate,
                            std::int32_t evaluated, double bound, std::int32_t iterationAbove5,
                            std::int32_t number);

// Rounding events (integer() and the like): *stored := rounding(unrounded),
// *defaultSlot := defaultEpsilon; a change of the rounded value sets *changed
// unless `initial`. The three `unused*`, `evaluated`, `bound` and
// `iterationAbove5` are not read.
void EvaluateRoundingEvent(const char* expression, double (*rounding)(double), double unrounded,
                           double* stored, double* defaultSlot, double defaultEpsilon,
                           std::int32_t unused1, std::int32_t unused2, std::int32_t unused3,
                           std::int32_t initial, std::int32_t flags, std::int32_t* changed,
                           std::int32_t evaluated, double bound, std::int32_t iterationAbove5,
                           std::int32_t number);

// Scales the next step of the inline integration so that it ends where a
// crossing function or the next time event is extrapolated to lie: writes
// DUSER[CrossingStepFactor], the block's limiterStep and, for nScale > 0,
// scales F[0..nScale-1]. Its history is kept in the block. `iuser` is unused.
void CrossingStepLimiter(InstanceModelData& block, double time, std::int32_t initial,
                         std::int32_t event, const double* z, std::int32_t ncross, double* f,
                         std::int32_t nScale, double* duser, std::int32_t* iuser);

}  // namespace velkor

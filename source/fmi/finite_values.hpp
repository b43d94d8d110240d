// Values that are not finite numbers. A host may not hand one in (the
// setters refuse NaN and the infinities), and an evaluation that yields one
// from finite values has failed like any other error in the model's
// equations: the FMI layer names the variable after its entry in the model
// description, so that the host can tell which one overflowed.
#pragma once

#include <cstdint>

#include "fmi/instance.hpp"
#include "kernel/model.hpp"

namespace velkor {

// A variable named for a message: its name in the model's table of
// variables (the name of the model description), or its slot where the
// table lists none.
struct VariableText {
  char text[160];
};
VariableText variableText(VariableCategory category, std::uint64_t index);
// The same for the variable at a value reference.
VariableText referenceText(fmi2ValueReference vr);

// The vectors an evaluation computes.
enum class ResultVector { Outputs, Derivatives, EventIndicators };

// A computed value that is not finite and where it was found.
struct NonFinite {
  ResultVector vector;
  std::uint64_t index;
  double value;
};
// The name of that variable; an event indicator, which the model
// description does not list, by its position.
VariableText resultText(const NonFinite& found);

// Whether all `count` values are finite numbers: x - x is 0 for a finite x
// and NaN for NaN and the infinities, so the sum is 0 exactly when all are.
// No branch per value: the check runs after every model call.
inline bool allValuesFinite(const double values[], std::uint64_t count) {
  double sum = 0;
  for (std::uint64_t i = 0; i < count; ++i) sum += values[i] - values[i];
  return sum == 0;
}

// Whether a model call with `demand` computes the vector of `level` (see
// `levelDue` of the models): every level up to the demand, everything at the
// initial call, at events and at crossing-function calls, nothing in the
// terminal section.
inline bool demandComputes(std::int32_t demand, std::int32_t level) {
  if (demand == DemandTerminal) return false;
  return demand == DemandInitial || demand >= DemandCrossings || demand >= level;
}

// Whether every output, derivative and event indicator that an evaluation
// with `demand` computed is a finite number (see firstNonFiniteResult).
inline bool resultsFinite(const ModelInstance& m, std::int32_t demand) {
  return (!demandComputes(demand, DemandOutputs) || allValuesFinite(m.Y, m.ny)) &&
         (!demandComputes(demand, DemandDerivatives) || allValuesFinite(m.F, m.nx)) &&
         (!demandComputes(demand, DemandCrossings) || allValuesFinite(m.Z, m.nz));
}

// The first output, derivative or event indicator that an evaluation with
// `demand` computed and that is not a finite number. Only the vectors the
// demand computes are looked at (outputs from level 1, derivatives from
// level 2, event indicators at level 4, every one at the initial call and at
// events); the terminal section computes none of them.
bool firstNonFiniteResult(const ModelInstance& instance, std::int32_t demand, NonFinite& found);

// The same over every output, derivative and event indicator the instance
// holds, whatever computed them.
bool firstNonFiniteHeld(const ModelInstance& instance, NonFinite& found);

// The first of `count` values that is not finite, or `count`.
std::uint64_t firstNonFinite(const double values[], std::uint64_t count);

}  // namespace velkor

// The evaluation order of the sampled-data controllers. A model gives its
// steps, its saved start values and its discrete states; the guards, their
// order, the save and restore of the start values and the restart check are
// here.
//
// One call: at initialisation the constants and the initialisation hook; on
// a new call at the base of a homotopy the values that depend on parameters;
// at initialisation the discrete reset, the hook again, and, at the base of
// a homotopy, the save of the start values, all around the type-0 restart
// check. Then at initialisation the initial equations (every saved value
// given back first) and the initial event with the end of a homotopy step;
// then the demand levels and the final restart check.
#pragma once

#include <span>

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"
#include "blocks/start_values.hpp"

namespace velkor {

struct SampledModel {
  void (*writeConstants)(Evaluation& e);
  void (*parameterValues)(Evaluation& e);
  void (*resetDiscreteStates)(Evaluation& e);
  // The initial equations, from the given-back start values to the held
  // output in Y[2].
  void (*initialEquations)(Evaluation& e);
  void (*outputLevel)(Evaluation& e);
  void (*auxiliaryLevel)(Evaluation& e);
  std::span<const SavedRun> startValues;
  // The discrete states in the order of comparison, in parts (one at least)
  // that each pass the restart check's gate on their own.
  std::span<const std::span<const DiscreteState>> discreteStates;
  // IUSER[SkipBoundParameters] skips the initial equations (no unit sets it).
  bool boundParametersSkippable = false;
};

// A step that a model does not have.
inline void noStep(Evaluation&) {}

// One evaluation of the model (the driver's `evaluateEquations`).
void evaluateSampledModel(ModelCall& call, const SampledModel& model);

}  // namespace velkor

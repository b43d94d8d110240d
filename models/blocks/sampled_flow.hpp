// The evaluation order of the sampled-data models whose generated code is
// one flat sequence of guarded sections (Istrel, Garrow): the initial
// sections (constants, parameter-dependent values, discrete reset, the save
// of the start values, the initial outputs from them, the initial event with
// the end of a homotopy step), then the demand levels and the final restart
// check. A model supplies its sections; the guards and the order are here.
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"

namespace velkor {

struct SampledSections {
  void (*writeConstants)(Evaluation& e);
  void (*parameterValues)(Evaluation& e);  // when parameters changed
  void (*resetDiscreteStates)(Evaluation& e);
  void (*saveStartValues)(Evaluation& e);
  // The outputs and the hold from the saved values, the held output in
  // Y[2], and every other saved value given back.
  void (*initialOutputs)(Evaluation& e);
  void (*outputLevel)(Evaluation& e);
  void (*auxiliaryLevel)(Evaluation& e);
  void (*checkRestartConditions)(Evaluation& e, CheckType type);
};

// One evaluation of the model (the driver's `evaluateEquations`).
void evaluateSampledModel(ModelCall& call, const SampledSections& sections);

// The initial event: the type-2 restart check with the initialisation word
// cleared around it, then the end of a homotopy step. False when the call
// ends there (a step below lambda 1, whose status -996 is pending in
// errorFlag unless another one is).
bool finishInitialEvent(Evaluation& e, void (*check)(Evaluation& e, CheckType type));

}  // namespace velkor

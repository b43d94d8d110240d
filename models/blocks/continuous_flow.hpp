// The evaluation order of the continuous-time controllers. A model gives its
// steps, the values it saves at initialisation and its mean integrals; the
// guards, their order and the restart check are here.
//
// One call: at initialisation the constants and the initialisation hook; on
// a new call the values that depend on parameters (at the base of a
// homotopy) and the reciprocals of the filters' time constants; the start
// values of the states (before a homotopy has moved), the hook again and the
// type-0 restart check. Then at initialisation the initial equations, the
// save of the start values (at the base of a homotopy) and the end of the
// initial equations with the end of a homotopy step; then the demand levels
// and the final restart check.
#pragma once

#include <span>

#include "blocks/evaluation.hpp"
#include "blocks/period_mean.hpp"
#include "blocks/start_values.hpp"

namespace velkor {

struct ContinuousModel {
  void (*writeConstants)(Evaluation& e);
  void (*parameterValues)(Evaluation& e);
  void (*timeConstants)(Evaluation& e);
  void (*startStates)(Evaluation& e);
  void (*initialEquations)(Evaluation& e);
  void (*outputLevel)(Evaluation& e);
  void (*derivativeLevel)(Evaluation& e);
  // Level 4, the resets of the mean integrals at their clocks' ticks; null
  // for a model without means (which then computes no level 4).
  void (*crossingLevel)(Evaluation& e) = nullptr;
  std::span<const SavedRun> startValues = {};
  std::span<const MeanIntegral> meanIntegrals = {};
};

// One evaluation of the model (the driver's `evaluateEquations`).
void evaluateContinuousModel(ModelCall& call, const ContinuousModel& model);

}  // namespace velkor

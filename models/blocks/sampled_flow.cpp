#include "blocks/sampled_flow.hpp"

#include "blocks/sections.hpp"
#include "core/error_report.hpp"

namespace velkor {
namespace {

void checkRestartConditions(Evaluation& e, const SampledModel& m, CheckType type) {
  for (std::span<const DiscreteState> part : m.discreteStates) compareDiscreteStates(e, part, type);
  commitEventTables(e, type);
}

// From the initial equations to the final restart check; a homotopy step
// below lambda 1 ends the call after the initial event.
void evaluateSections(Evaluation& e, const SampledModel& m, bool initialBase) {
  const bool initialPass = e.block.initialFlag == 1;
  const bool equations = m.boundParametersSkippable ? boundParameterCondition(e) : initialPass;
  if (equations) {
    restoreStartValues(e, m.startValues);
    m.initialEquations(e);
  }
  if (initialBase) e.call.y[0] = 0;  // the block clock never ticks in the initial equations
  const auto check = [&](CheckType type) { checkRestartConditions(e, m, type); };
  if (initialPass && !endInitialEquations(e, check)) return;

  if (levelDue(e, DemandOutputs)) m.outputLevel(e);
  levelDue(e, DemandDerivatives);  // no continuous states: nothing beyond the level itself
  if (levelDue(e, DemandAuxiliaries)) m.auxiliaryLevel(e);
  checkRestartConditions(e, m, CheckType::Final);
  ResetMarksAndStack();
}

}  // namespace

void evaluateSampledModel(ModelCall& call, const SampledModel& m) {
  Evaluation e(call);
  // Every pass of an initialisation asks for another; the levels raise the
  // computed level again.
  if (firstIterationCondition(e)) call.computedLevel = 0;
  const bool initial = initialCondition(e);
  const bool base = homotopyBase(e);
  if (initial) {
    m.writeConstants(e);
    runInitialisationHook(e);
  }
  // At the base of a homotopy only, so that every step starts from the same
  // parameter values and saved start values.
  if (e.block.newCall != 0 && base) m.parameterValues(e);
  if (initial) {
    m.resetDiscreteStates(e);
    runInitialisationHook(e);
  }
  checkRestartConditions(e, m, CheckType::Initial);
  if (initial && base) saveStartValues(e, m.startValues);
  if (e.block.skipEvaluation == 0 && sectionMayRun(call)) evaluateSections(e, m, initial && base);
  passErrorOn(e);
}

}  // namespace velkor

#include "blocks/sampled_flow.hpp"

#include "blocks/layout.hpp"
#include "blocks/sampled_output.hpp"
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
  // The block clock never ticks in the initial equations.
  if (initialBase) laidOver<SampledOutputs>(e.call.y).sampleTrigger = 0;
  const auto check = [&](CheckType type) { checkRestartConditions(e, m, type); };
  if (initialPass && !endInitialEquations(e, check)) return;

  if (levelDue(e, DemandOutputs)) m.outputLevel(e);
  levelDue(e, DemandDerivatives);  // no continuous states: nothing beyond the level itself
  if (levelDue(e, DemandAuxiliaries)) m.auxiliaryLevel(e);
  checkRestartConditions(e, m, CheckType::Final);
  ResetMarksAndStack(e.call.thread);
}

}  // namespace

void evaluateSampledModel(ModelCall& call, const SampledModel& m) {
  Evaluation e(call);
  const CallStart start = startModelCall(e, m.writeConstants, m.parameterValues);
  if (start.initial) {
    m.resetDiscreteStates(e);
    runInitialisationHook(e);
  }
  checkRestartConditions(e, m, CheckType::Initial);
  const bool initialBase = start.initial && start.base;
  // At the base of a homotopy only, so that every step starts from the same
  // discrete values.
  if (initialBase) saveStartValues(e, m.startValues);
  if (e.block.skipEvaluation == 0 && sectionMayRun(call)) evaluateSections(e, m, initialBase);
  passErrorOn(e);
}

}  // namespace velkor

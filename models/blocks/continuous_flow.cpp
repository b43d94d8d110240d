#include "blocks/continuous_flow.hpp"

#include "blocks/sections.hpp"
#include "core/error_report.hpp"

namespace velkor {
namespace {

// From the initial equations to the final restart check; a homotopy step
// below lambda 1 ends the call after the initial equations.
void evaluateSections(Evaluation& e, const ContinuousModel& m, bool initialBase) {
  const auto check = [&](CheckType type) { checkMeanIntegrals(e, m.meanIntegrals, type); };
  if (e.block.initialFlag == 1) {
    m.initialEquations(e);
    if (initialBase) saveStartValues(e, m.startValues);
    if (!endInitialEquations(e, check)) return;
  }
  if (levelDue(e, DemandOutputs)) m.outputLevel(e);
  if (levelDue(e, DemandDerivatives)) m.derivativeLevel(e);
  levelDue(e, DemandAuxiliaries);  // no further auxiliaries
  if (m.crossingLevel && levelDue(e, DemandCrossings)) m.crossingLevel(e);
  check(CheckType::Final);
  ResetMarksAndStack(e.call.thread);
}

}  // namespace

void evaluateContinuousModel(ModelCall& call, const ContinuousModel& m) {
  Evaluation e(call);
  const CallStart start = startModelCall(e, m.writeConstants, m.parameterValues);
  if (e.block.newCall != 0) m.timeConstants(e);
  if (stateStartCondition(e)) m.startStates(e);
  if (start.initial) runInitialisationHook(e);
  checkMeanIntegrals(e, m.meanIntegrals, CheckType::Initial);
  if (sectionMayRun(call)) evaluateSections(e, m, start.initial && start.base);
  passErrorOn(e);
}

}  // namespace velkor

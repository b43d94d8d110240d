#include "blocks/continuous_flow.hpp"

#include "blocks/sections.hpp"
#include "core/error_report.hpp"

namespace velkor {
namespace {

// The restart check of a continuous-time controller: its mean integrals.
void check_restart_conditions(Evaluation& e, const ContinuousModel& m, CheckType type) {
  checkMeanIntegrals(e, m.meanIntegrals, type);
}

// The end of the initial equations, the demand levels and the final restart
// check; a homotopy step below lambda 1 ends the call after the initial
// equations.
void dynamic_section(Evaluation& e, const ContinuousModel& m, bool initialPass) {
  const auto check = [&](CheckType type) { check_restart_conditions(e, m, type); };
  if (initialPass && !endInitialEquations(e, check)) return;
  if (levelDue(e, DemandOutputs)) m.outputLevel(e);
  if (levelDue(e, DemandDerivatives)) m.derivativeLevel(e);
  levelDue(e, DemandAuxiliaries);  // no further auxiliaries
  if (m.crossingLevel && levelDue(e, DemandCrossings)) m.crossingLevel(e);
  check(CheckType::Final);
  ResetMarksAndStack(e.call.thread);
}

// From the initial equations to the final restart check.
void evaluate_sections(Evaluation& e, const ContinuousModel& m, bool initialBase) {
  const bool initialPass = e.block.initialFlag == 1;
  if (initialPass) {
    m.initialEquations(e);
    if (initialBase) saveStartValues(e, m.startValues);
  }
  dynamic_section(e, m, initialPass);
}

}  // namespace

void evaluateContinuousModel(ModelCall& call, const ContinuousModel& m) {
  Evaluation e(call);
  const CallStart start = startModelCall(e, m.writeConstants, m.parameterValues);
  if (e.block.newCall != 0) m.timeConstants(e);
  if (stateStartCondition(e)) m.startStates(e);
  if (start.initial) runInitialisationHook(e);
  check_restart_conditions(e, m, CheckType::Initial);
  if (sectionMayRun(call)) evaluate_sections(e, m, start.initial && start.base);
  passErrorOn(e);
}

}  // namespace velkor

#include "blocks/sampled_flow.hpp"

#include "core/error_report.hpp"
#include "kernel/homotopy.hpp"

namespace velkor {
namespace {

void runInitialisationHook(Evaluation& e) {
  if (e.block.inHomotopy == 0) initialization_hook(e.call, 1);
}

}  // namespace

bool finishInitialEvent(Evaluation& e, void (*check)(Evaluation& e, CheckType type)) {
  e.block.initialFlag = 0;
  check(e, CheckType::AfterInitialEquations);
  e.block.initialFlag = 1;
  if (e.block.inHomotopy == 0) return true;
  if (e.block.lambda < 1) {
    if (e.block.errorFlag == 0) e.block.errorFlag = QiErrHomotopyStep;
    return false;
  }
  e.block.inHomotopy = 0;
  e.block.lambda = 1;
  return true;
}

void evaluateSampledModel(ModelCall& call, const SampledSections& s) {
  Evaluation e(call);
  // Every pass of an initialisation is followed by another; the level
  // sections raise the computed level again.
  const bool initialPass = e.block.initialFlag == 1;
  if (initialPass) {
    e.requestIteration();
    call.computedLevel = 0;
  }
  if (initialCondition(e)) {
    s.writeConstants(e);
    runInitialisationHook(e);
  }
  // At the base of a homotopy only, so that every step starts from the same
  // parameter values and saved start values.
  if (e.block.newCall != 0 && homotopyBase(e)) s.parameterValues(e);
  if (initialCondition(e)) s.resetDiscreteStates(e);
  if (initialCondition(e)) runInitialisationHook(e);
  s.checkRestartConditions(e, CheckType::Initial);
  if (initialCondition(e) && homotopyBase(e)) s.saveStartValues(e);
  if (initialPass) s.initialOutputs(e);
  if (initialCondition(e) && homotopyBase(e)) call.y[0] = 0;  // the block clock never ticks here
  if (initialPass && !finishInitialEvent(e, s.checkRestartConditions)) {
    passErrorOn(e);
    return;
  }

  if (levelDue(e, 1)) s.outputLevel(e);
  levelDue(e, 2);  // no continuous states: nothing to compute beyond the level itself
  if (levelDue(e, 3)) s.auxiliaryLevel(e);

  s.checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
  passErrorOn(e);
}

}  // namespace velkor

/*
 * Steers the start and the end of a model call through flags in the shared block. startModelCall
 * settles both conditions before the callbacks they select can run. endHomotopyStep later clears
 * inHomotopy, after which homotopyNotStarted holds again although lambda is then 1.
 */
#include "blocks/sections.hpp"

#include "kernel/homotopy.hpp"

namespace velkor {

void runInitialisationHook(Evaluation& e) {
  if (e.block.inHomotopy == 0) initialization_hook(e.call, 1);
}

CallStart startModelCall(Evaluation& e, void (*writeConstants)(Evaluation&),
                         void (*parameterValues)(Evaluation&)) {
  if (firstIterationCondition(e)) e.call.computedLevel = 0;
  const CallStart start{initialCondition(e), homotopyBase(e)};
  if (start.initial) {
    writeConstants(e);
    runInitialisationHook(e);
  }
  if (e.block.newCall != 0 && start.base) parameterValues(e);
  return start;
}

bool homotopyNotStarted(const Evaluation& e) {
  return e.block.inHomotopy == 0 || e.block.lambda <= 0;
}

bool stateStartCondition(Evaluation& e) {
  if (e.block.initialFlag != 1) return false;
  e.requestIteration();
  return homotopyNotStarted(e) && e.block.eventPhase < PhaseIterateAgain;
}

bool endHomotopyStep(Evaluation& e) {
  if (e.block.inHomotopy == 0) return true;
  if (e.block.lambda < 1) {
    // At lambda 0.5, say, inHomotopy stays set, and an errorFlag that is already nonzero is not
    // overwritten.
    if (e.block.errorFlag == 0) e.block.errorFlag = QiErrHomotopyStep;
    return false;
  }
  e.block.inHomotopy = 0;  // a NaN lambda ends the homotopy too
  e.block.lambda = 1;
  return true;
}

}  // namespace velkor

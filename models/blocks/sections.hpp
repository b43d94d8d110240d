// Guards and steps that the equations of the continuous-time controllers
// share beyond those of evaluation.hpp.
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"

namespace velkor {

// Outside a homotopy, or before it has moved (lambda <= 0).
bool homotopyNotStarted(const Evaluation& e);

// The start values of the states: initialFlag = 1, homotopy not started and
// eventPhase < 3; whenever initialFlag = 1 it asks for another iteration.
bool stateStartCondition(Evaluation& e);

// The end of the initial equations (initialFlag = 1): the type-2 restart
// check with the initialisation word cleared for it, then the end of a
// homotopy step. False when the call ends here (a step below lambda 1,
// with errorFlag holding the homotopy status).
bool endInitialEquations(Evaluation& e, void (*check)(Evaluation&, CheckType));

}  // namespace velkor

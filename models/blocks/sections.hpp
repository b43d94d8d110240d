// Steps and guards that the evaluation orders of the controllers share
// beyond the tests of evaluation.hpp: the initialisation hook, the start of
// the continuous states, and the end of the initial equations with the end
// of a homotopy step.
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"

namespace velkor {

// The model's own call of the (empty) initialisation hook, outside a
// homotopy only: during a homotopy the driver calls it at every step.
void runInitialisationHook(Evaluation& e);

// The head of every model call. Every pass of an initialisation asks for
// another and starts from computed level 0 (the levels raise it again); at
// initialisation come the constants and the initialisation hook, and on a
// new call at the base of a homotopy the values that depend on parameters,
// so that every homotopy step starts from the same values.
struct CallStart {
  bool initial;  // initialCondition
  bool base;     // homotopyBase
};
CallStart startModelCall(Evaluation& e, void (*writeConstants)(Evaluation&),
                         void (*parameterValues)(Evaluation&));

// Outside a homotopy, or before it has moved (lambda <= 0).
bool homotopyNotStarted(const Evaluation& e);

// The start values of the states: initialFlag = 1, homotopy not started and
// eventPhase < 3; whenever initialFlag = 1 it asks for another iteration.
bool stateStartCondition(Evaluation& e);

// The end of a homotopy step: false when the call ends here (a step below
// lambda 1, whose status -996 is pending in errorFlag unless another one
// is); at lambda 1 (or a NaN lambda) the homotopy is over.
bool endHomotopyStep(Evaluation& e);

// The end of the initial equations: the type-2 restart check `check(type)`
// with the initialisation word cleared around it, then the end of a
// homotopy step. False when the call ends here.
template <class Check>
bool endInitialEquations(Evaluation& e, Check&& check) {
  e.call.computedLevel = 0;
  e.block.initialFlag = 0;
  check(CheckType::AfterInitialEquations);
  e.block.initialFlag = 1;
  return endHomotopyStep(e);
}

}  // namespace velkor

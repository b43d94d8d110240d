// The driver's side of global homotopy at initialisation: when to start it
// and how lambda is stepped, after each evaluation and after a trapped model
// error. Everything lives in the block; the driver evaluates again when told.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"
#include "kernel/model.hpp"

namespace velkor {

enum class HomotopyNext {
  Continue,       // go on with the event iteration (QiErr may hold an error)
  EvaluateAgain,  // lambda was set: evaluate once more
};

// After an evaluation that returned (QiErr as the model left it).
HomotopyNext homotopyAfterEvaluation(ModelCall& call);
// After a model error was trapped (QiErr is 1): Continue means the error stays.
HomotopyNext homotopyAfterTrap(ModelCall& call);

}  // namespace velkor

// Dantry: a sampled-data optimising controller, Corvel's twin in all but
// its step law. It adds a square-wave probe to its set-point, high-pass
// filters the measured objective, demodulates it with a second square wave,
// low-pass filters the product and averages the last 100 samples (the
// square-wave chain); every update period the set-point steps by a fixed
// size against the sign of that average, or by a configurable value while
// the average lies inside a band around zero, and is held inside fixed
// bounds.
#pragma once

#include "dantry/dantry_layout.hpp"
#include "kernel/model.hpp"

namespace velkor::dantry {

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::dantry

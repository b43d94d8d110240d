// Istrel: a sampled-data optimising controller with the plain chain. It adds
// a sine probe to its held set-point, high-pass filters the measured
// objective, demodulates it with a second sine, low-pass filters the product
// and at every tick of its hold clock moves the set-point by -k Ts times that
// gradient estimate, without limits. It has no relations and no homotopy.
#pragma once

#include "istrel/istrel_layout.hpp"
#include "kernel/model.hpp"

namespace velkor::istrel {

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::istrel

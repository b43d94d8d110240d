// Garrow: a sampled-data optimising controller with a sine probe, band-pass
// filtering and a limited integrator. It adds a sine probe to its held
// set-point, high-pass and low-pass filters the measured objective at the
// probe frequency, gains it, demodulates it with a second sine, low-pass
// filters the product once more and at every tick of its hold clock moves
// the set-point by -k Ts times that gradient estimate, limited to the output
// bound less the probe amplitude (through homotopy at initialisation).
#pragma once

#include "garrow/garrow_layout.hpp"
#include "kernel/model.hpp"

namespace velkor::garrow {

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::garrow

// Istrel: a sampled-data optimising controller with the plain chain. It adds
// a sine probe to its held set-point, high-pass filters the measured
// objective, demodulates it with a second sine, low-pass filters the product
// and at every tick of its hold clock moves the set-point by -k Ts times that
// gradient estimate, without limits. It has no relations and no homotopy.
//
// One evaluation runs the guarded sections of the generated model in order:
// the initial sections (equations.cpp), then the demand levels
// (level_sections.cpp). The restart check keeps the pre values of the three
// discrete states (restart.cpp).
#pragma once

#include "blocks/evaluation.hpp"
#include "istrel/istrel_layout.hpp"

namespace velkor::istrel {

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

// The probe signal and the output before its hold.
void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p);

// The level sections: 1 the outputs, 3 the clocks, filters and integrator.
void outputLevel(Evaluation& e, Auxiliaries& w, const Parameters& p, Outputs& y);
void auxiliaryLevel(Evaluation& e, Auxiliaries& w, const Parameters& p);

}  // namespace velkor::istrel

// Garrow: a sampled-data optimising controller with a sine probe, band-pass
// filtering and a limited integrator. It adds a sine probe to its held
// set-point, high-pass and low-pass filters the measured objective at the
// probe frequency, gains it, demodulates it with a second sine, low-pass
// filters the product once more and at every tick of its hold clock moves
// the set-point by -k Ts times that gradient estimate, limited to the output
// bound less the probe amplitude (through homotopy at initialisation).
//
// One evaluation runs the guarded sections of the generated model in order:
// the initial sections (equations.cpp), then the demand levels
// (level_sections.cpp). The restart check keeps the pre values of the four
// discrete states (restart.cpp).
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/limited_hold.hpp"
#include "garrow/garrow_layout.hpp"

namespace velkor::garrow {

inline constexpr LimiterRelations OutputLimits = integratorLimits(1);

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

// The probe signal and the output before its hold.
void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p);

// The level sections: 1 the outputs, 3 the clocks, filters, limiter and hold.
void outputLevel(Evaluation& e, Auxiliaries& w, const Parameters& p, Outputs& y);
void auxiliaryLevel(Evaluation& e, Auxiliaries& w, const Parameters& p);

}  // namespace velkor::garrow

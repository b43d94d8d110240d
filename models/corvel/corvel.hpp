// Corvel: a sampled-data optimising controller. It adds a square-wave probe
// to its set-point, high-pass filters the measured objective, demodulates it
// with a second square wave, low-pass filters the product and averages the
// last 100 samples (the square-wave chain); every update period its
// set-point steps by a rounded, rate-limited multiple of that gradient
// estimate, inside fixed bounds.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"
#include "corvel/corvel_layout.hpp"
#include "kernel/model.hpp"

namespace velkor::corvel {

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

// The rounding of the step: round.u in rounding steps, rounded half away
// from zero (which side counts is the relation's, with hysteresis), times
// the rounding step.
void roundStep(Evaluation& e, Auxiliaries& w);

// The restart check of the given type on the shared default block, for a
// caller that has no instance (no unit calls it): IUSER[ClearedEachCall] is
// made non-negative, the initialisation and event words of the block take
// the given values, and the check reads W and IUSER as an instance's would.
void check_restart_conditions_default(double* w, std::int32_t* iuser, CheckType type,
                                      std::int32_t initial, std::int32_t event);

}  // namespace velkor::corvel

// Dantry: a sampled-data optimising controller, Corvel's twin in all but
// its step law. It adds a square-wave probe to its set-point, high-pass
// filters the measured objective, demodulates it with a second square wave,
// low-pass filters the product and averages the last 100 samples; every
// update period the set-point steps by a fixed size against the sign of that
// average, or by a configurable value while the average lies inside a band
// around zero, and is held inside fixed bounds.
//
// One evaluation runs the guarded blocks of the generated model in order:
// the initial part and the parameter-dependent values (equations.cpp), the
// bound parameters and the initial equations (initial_equations.cpp), and the
// dynamic section with its demand levels (dynamic_section.cpp). The restart
// check keeps the pre values of the 104 discrete states (restart.cpp).
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/limited_hold.hpp"
#include "blocks/limiter.hpp"
#include "blocks/relation.hpp"
#include "blocks/restart_check.hpp"
#include "blocks/square_wave.hpp"
#include "dantry/dantry_layout.hpp"

namespace velkor::dantry {

// The relations, numbered as the relation tables and Z are.
inline constexpr RelationText AboveLowerThreshold{
    1, "sampler_mean.y > convergence_switch.greaterThreshold.threshold",
    "(sampler_mean.y)-(convergence_switch.greaterThreshold.threshold)"};
inline constexpr RelationText BelowUpperThreshold{
    2, "sampler_mean.y < convergence_switch.lessThreshold.threshold",
    "(sampler_mean.y)-(convergence_switch.lessThreshold.threshold)"};
inline constexpr LimiterRelations OutputLimits = integratorLimits(3);
inline constexpr PeriodCounter ProbeCounter{
    5, "integer( time*Probe_Signal.frequency+Probe_Signal.phase_shift/6.283185307179586)",
    StoredProbeCount};
inline constexpr PeriodCounter DemodulationCounter{
    6,
    "integer( "
    "time*Demodulation_signal.frequency+Demodulation_signal.phase_shift/6.283185307179586)",
    StoredDemodulationCount};
inline constexpr MovingAverageNames AverageNames{"AO", "LPF.y"};

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

// The values that depend on parameters only: the limits, then the chain's
// coefficients and copies, then the clock periods of the average, the
// sampler and the output. A parameter change recomputes all three.
void limitParameters(Auxiliaries& w, const Parameters& p);
void chainParameters(Auxiliaries& w, const Parameters& p);
void clockParameters(Auxiliaries& w, const Parameters& p);

// The sections after the initial part; each does nothing when an error is
// pending on entry.
void boundParameterSection(Evaluation& e);
void initialEquationSection(Evaluation& e);
void dynamicSection(Evaluation& e);

// The probe's square wave and the output before its hold.
void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p);

// The step law: the convergence switch on the sampled average, the step
// against its sign and the weighted sum before the limiter.
void stepLaw(Evaluation& e, Auxiliaries& w, const Parameters& p);

StartValues& startValues(Evaluation& e);

// check_restart_conditions of the 104 discrete states.
void checkRestartConditions(Evaluation& e, CheckType type);

}  // namespace velkor::dantry

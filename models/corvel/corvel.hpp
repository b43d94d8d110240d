// Corvel: a sampled-data optimising controller. It adds a square-wave probe
// to its set-point, high-pass filters the measured objective, demodulates it
// with a second square wave, low-pass filters the product, averages the last
// 100 samples, and every update period steps its set-point by a rounded,
// rate-limited multiple of that gradient estimate, inside fixed bounds.
//
// One evaluation runs the guarded blocks of the generated model in order:
// the initial part and the parameter-dependent values (equations.cpp), the
// bound parameters and the initial equations (initial_equations.cpp), and the
// dynamic section with its demand levels (dynamic_section.cpp). The restart
// check keeps the pre values of the 104 discrete states (restart.cpp).
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/limiter.hpp"
#include "blocks/relation.hpp"
#include "blocks/restart_check.hpp"
#include "blocks/square_wave.hpp"
#include "corvel/corvel_layout.hpp"

namespace velkor::corvel {

// The relations, numbered as the relation tables and Z are.
inline constexpr RelationText RoundingSign{1, "round.realToInteger.u > 0",
                                           "(round.realToInteger.u)-(0)"};
inline constexpr LimiterRelations StepLimits{
    {2, "round.y > LimiterChange.uMax", "(round.y) - (LimiterChange.uMax)"},
    {3, "round.y < LimiterChange.uMin", "(round.y) - (LimiterChange.uMin)"}};
inline constexpr LimiterRelations OutputLimits{
    {4, "discreteLimIntegrator.limiter.u > discreteLimIntegrator.limiter.uMax",
     "(discreteLimIntegrator.limiter.u) - (discreteLimIntegrator.limiter.uMax)"},
    {5, "discreteLimIntegrator.limiter.u < discreteLimIntegrator.limiter.uMin",
     "(discreteLimIntegrator.limiter.u) - (discreteLimIntegrator.limiter.uMin)"}};
inline constexpr PeriodCounter ProbeCounter{
    6, "integer( time*Probe_Signal.frequency+Probe_Signal.phase_shift/6.283185307179586)",
    StoredProbeCount};
inline constexpr PeriodCounter DemodulationCounter{
    7,
    "integer( "
    "time*Demodulation_signal.frequency+Demodulation_signal.phase_shift/6.283185307179586)",
    StoredDemodulationCount};
inline constexpr MovingAverageNames MeanNames{"MEAN", "LPF.y"};

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

// Parts of the initial blocks.
void writeConstants(Auxiliaries& w);
void resetDiscreteStates(Auxiliaries& w, Outputs& y);
void saveStartValues(const Auxiliaries& w, const Outputs& y, StartValues& s);
// The values that depend on parameters only: up to the step limits, then the
// clocks and bounds of the integrator. A parameter change recomputes both.
void stepLawParameters(Auxiliaries& w, const Parameters& p);
void integratorParameters(Auxiliaries& w, const Parameters& p);

// The sections after the initial part; each does nothing when an error is
// pending on entry.
void boundParameterSection(Evaluation& e);
void initialEquationSection(Evaluation& e);
void dynamicSection(Evaluation& e);

// The gained, rounded and limited step and the limited set-point of the
// update law (without homotopy).
void roundStep(Evaluation& e, Auxiliaries& w);

StartValues& startValues(Evaluation& e);

// check_restart_conditions of the 104 discrete states.
void checkRestartConditions(Evaluation& e, CheckType type);

}  // namespace velkor::corvel

// The bound parameters with the limiter checks and the moving-average
// coefficients, and the initial equations: the discrete variables start from
// their saved start values, and the update law runs once with the limiters
// under homotopy.
#include <algorithm>

#include "core/error_report.hpp"
#include "corvel/corvel.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::corvel {
namespace {

// Reads the probe's periodStart and the set-point, so both must hold their start values before the
// call.
void probeAndOutput(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  halfPeriodEvent(e, w.probe, ProbeHalfPeriod, "2*Probe_Signal.frequency");
  w.probeWave = squareValue(e, w.probe, ProbeHalfPeriod);
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeWave;
  // Filled directly, so the held output starts equal to the unheld one.
  w.outputHold.value = w.unheldOutput;
}

// The update law once, each limiter blended with its unlimited input.
void updateLawUnderHomotopy(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  // With negatedGain = -2, a sampled average of 0.13 and a rounding step of 0.1, the gained
  // average is -0.26 and round.u is -2.6. That rounds to -3 steps, so round.y is -0.3, and a
  // largest step of 0.2 limits it to -0.2.
  w.gainedAverage = w.negatedGain * w.sampler.value;
  w.round.u = w.round.reciprocal * w.gainedAverage;
  roundStep(e, w);
  const double step = limitValue(e, StepLimits, w.round.y, w.stepLimiter.uMax, w.stepLimiter.uMin);
  w.stepLimiter.y = HomotopyOperator(step, w.round.y, e.block);
  // The set-point here is still the start value. The sum goes to ySample below and leaves setPoint
  // as it is.
  w.integrator.u = p.holdGain * w.setPoint + p.stepGain * w.stepLimiter.y;
  const double limited =
      limitValue(e, OutputLimits, w.integrator.u, w.integrator.uMax, w.integrator.uMin);
  w.integrator.limited = HomotopyOperator(limited, w.integrator.u, e.block);
  w.integrator.ySample = w.integrator.limited;
}

// Leaves out integrator.ySample, which the update law has just computed; restoring it here would
// discard the result of the initial step.
void restoreStartValues(Auxiliaries& w, Outputs& y, const StartValues& s) {
  w.hpf.newState = s.hpfNewState;
  w.hpf.newStateCopy = s.hpfNewStateCopy;
  w.hpf.previousState = s.hpfPreviousState;
  w.hpf.y = s.hpfY;
  w.demodulation.periodStart = s.demodulationPeriodStart;
  w.lpf.newState = s.lpfNewState;
  w.lpf.newStateCopy = s.lpfNewStateCopy;
  w.lpf.state = s.lpfState;
  std::copy(std::begin(s.meanX), std::end(s.meanX), w.mean.x);
  w.hpf.state = s.hpfState;
  w.probe.count = s.probeCount;
  w.demodulation.count = s.demodulationCount;
  y.firstTrigger = s.firstTrigger;
  w.hpf.clock.firstTrigger = s.hpfFirstTrigger;
  w.lpf.clock.firstTrigger = s.lpfFirstTrigger;
  w.mean.clock.firstTrigger = s.meanFirstTrigger;
  w.sampler.clock.firstTrigger = s.samplerFirstTrigger;
}

}  // namespace

void boundParameterSection(Evaluation& e) {
  if (!sectionMayRun(e.call)) return;
  Auxiliaries& w = auxiliaries(e.call);
  // The initial condition alone only resets the computed level; the parameters wait for the next
  // condition.
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, boundParameterCondition(e))) {
    e.call.computedLevel = 0;
    stepLawParameters(w, parameters(e.call));
    assertLimitsConsistent(w.stepLimiter.uMax, w.stepLimiter.uMin,
                           "LimiterChange.uMax >= LimiterChange.uMin");
    buildMovingAverageCoefficients(w.meanSources, w.mean);
    ResetMarksAndStack();
  }
  // Also reached when neither condition holds, but not when the section was refused at the top.
  passErrorOn(e);
}

// Runs under the bound-parameter condition that the previous section left.
void initialEquationSection(Evaluation& e) {
  if (!sectionMayRun(e.call)) return;
  // The flag is read, not entered anew, so no other condition may set it between the two sections.
  if (e.block.sectionFlag != 0) {
    Auxiliaries& w = auxiliaries(e.call);
    const Parameters& p = parameters(e.call);
    const StartValues& s = startValues(e);

    integratorParameters(w, p);
    assertLimitsConsistent(
        w.integrator.uMax, w.integrator.uMin,
        "discreteLimIntegrator.limiter.uMax >= discreteLimIntegrator.limiter.uMin");
    // The hold's clock gets the same period as the integrator's own clock.
    w.integrator.holdClock.period = w.integrator.clock.period;

    // The period start and the set-point come before the probe and output, which are computed from
    // them.
    w.probe.periodStart = s.probePeriodStart;
    w.setPoint = s.ySample;  // the set-point starts from the held sample's start value
    probeAndOutput(e, w, p);

    w.lpf.previousState = s.lpfPreviousState;
    w.lpf.y = s.lpfY;
    w.mean.newState = s.meanNewState;
    std::copy(std::begin(s.meanExtended), std::end(s.meanExtended), w.mean.extended);
    w.mean.y = s.meanY;
    // The sampler passes the average's start value straight through; the update law reads it, so
    // this must come before that call.
    w.sampler.value = w.mean.y;

    updateLawUnderHomotopy(e, w, p);
    restoreStartValues(w, outputs(e.call), s);
  }
  passErrorOn(e);
}

}  // namespace velkor::corvel

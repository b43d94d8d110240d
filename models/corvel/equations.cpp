// The model call: the initial part (constants, parameter-dependent values,
// discrete reset, the type-0 restart check, the save of the start values),
// then the three sections.
#include <algorithm>

#include "corvel/corvel.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::corvel {
namespace {

void runInitialisationHook(Evaluation& e) {
  if (e.block.inHomotopy == 0) initialization_hook(e.call, 1);
}

void evaluateSections(Evaluation& e) {
  if (e.block.skipEvaluation != 0 || !sectionMayRun(e.call)) return;
  boundParameterSection(e);
  initialEquationSection(e);
  dynamicSection(e);
  passErrorOn(e);
}

}  // namespace

StartValues& startValues(Evaluation& e) {
  return *reinterpret_cast<StartValues*>(e.tables.startValues.data());
}

void writeConstants(Auxiliaries& w) {
  w.averageLength = AverageLength;
  w.hpf.denominatorLead = 1;
  w.hpf.numeratorSize = 2;
  w.hpf.denominatorSize = 2;
  w.lpf.denominatorLead = 1;
  w.lpf.numeratorSize = 1;
  w.lpf.denominatorSize = 2;
  w.stepLimiter.constants[0] = 0;
  w.stepLimiter.constants[1] = 2;
  w.stepLimiter.constants[2] = 1;
  w.mean.numeratorSize = AverageLength;
  w.mean.denominatorSize = AverageLength;
  w.integrator.constants[0] = 0;
  w.integrator.constants[1] = 2;
  w.integrator.constants[2] = 1;
}

void stepLawParameters(Auxiliaries& w, const Parameters& p) {
  w.lpfCutoff = 0.1 * p.probeFrequency;
  w.hpfCutoff = 0.1 * p.probeFrequency;
  w.negativeOutputBound = -p.outputBound;
  w.probePeakAmplitude = p.probeAmplitudeFactor * p.resolution;
  w.roundingStep = p.roundingFactor * p.resolution;
  w.largestStep = p.stepLimitFactor * p.resolution;
  w.samplePeriod = p.samplePeriod;
  w.hpfCoefficient = filterCoefficient(w.samplePeriod, w.hpfCutoff);
  w.lpfCoefficient = filterCoefficient(w.samplePeriod, w.lpfCutoff);
  w.probe.amplitude = w.probePeakAmplitude;
  w.probe.frequency = p.probeFrequency;
  w.probe.phaseShift = p.probePhase;
  w.demodulation.amplitude = guardedReciprocal(w.probePeakAmplitude, "probe_peak_amplitude");
  w.demodulation.frequency = p.probeFrequency;
  w.demodulation.phaseShift = p.probePhase + p.demodulationPhaseOffset;
  w.hpf.feedback = w.hpfCoefficient.feedback;
  w.hpf.clock.period = w.samplePeriod;
  w.lpf.numerator = 1 + w.lpfCoefficient.feedback;
  w.lpf.feedback = w.lpfCoefficient.feedback;
  w.lpf.clock.period = w.samplePeriod;
  w.negatedGain = -p.gradientGain;
  w.round.roundTo = w.roundingStep;
  w.round.reciprocal = guardedReciprocal(w.round.roundTo, "round.round_to");
  w.round.roundToCopy = w.round.roundTo;
  w.stepLimiter.uMax = w.largestStep;
  w.stepLimiter.uMin = -w.largestStep;
}

void integratorParameters(Auxiliaries& w, const Parameters& p) {
  w.mean.clock.period = w.samplePeriod;
  w.sampler.clock.period = p.updatePeriod;
  w.outputHold.clock.period = w.samplePeriod;
  w.integrator.clock.period = p.updatePeriod;
  w.integrator.upperBound = p.outputBound - w.probePeakAmplitude;
  w.integrator.lowerBound = w.negativeOutputBound + w.probePeakAmplitude;
  w.integrator.uMax = w.integrator.upperBound;
  w.integrator.uMin = w.integrator.lowerBound;
}

void resetDiscreteStates(Auxiliaries& w, Outputs& y) {
  w.hpf.clock.firstTrigger = 0;
  w.hpf.state = 0;
  w.hpf.newState = w.hpf.newStateCopy = w.hpf.previousState = 0;
  w.lpf.clock.firstTrigger = 0;
  w.lpf.y = 0;
  w.lpf.state = 0;
  w.lpf.newState = w.lpf.newStateCopy = w.lpf.previousState = 0;
  w.mean.clock.firstTrigger = 0;
  w.mean.y = 0;
  std::fill(std::begin(w.mean.x), std::end(w.mean.x), 0.0);
  w.mean.newState = 0;
  std::fill(std::begin(w.mean.extended), std::end(w.mean.extended), 0.0);
  w.sampler.clock.firstTrigger = 0;
  w.outputHold.clock.firstTrigger = 0;
  w.integrator.clock.firstTrigger = 0;
  w.integrator.holdClock.firstTrigger = 0;
  w.integrator.ySample = 0;
  y.firstTrigger = 0;
}

void saveStartValues(const Auxiliaries& w, const Outputs& y, StartValues& s) {
  s.probePeriodStart = w.probe.periodStart;
  s.probeCount = w.probe.count;
  s.demodulationPeriodStart = w.demodulation.periodStart;
  s.demodulationCount = w.demodulation.count;
  s.hpfFirstTrigger = w.hpf.clock.firstTrigger;
  s.hpfY = w.hpf.y;
  s.hpfState = w.hpf.state;
  s.hpfNewState = w.hpf.newState;
  s.hpfNewStateCopy = w.hpf.newStateCopy;
  s.hpfPreviousState = w.hpf.previousState;
  s.lpfFirstTrigger = w.lpf.clock.firstTrigger;
  s.lpfY = w.lpf.y;
  s.lpfState = w.lpf.state;
  s.lpfNewState = w.lpf.newState;
  s.lpfNewStateCopy = w.lpf.newStateCopy;
  s.lpfPreviousState = w.lpf.previousState;
  s.meanFirstTrigger = w.mean.clock.firstTrigger;
  s.meanY = w.mean.y;
  std::copy(std::begin(w.mean.x), std::end(w.mean.x), s.meanX);
  s.meanNewState = w.mean.newState;
  std::copy(std::begin(w.mean.extended), std::end(w.mean.extended), s.meanExtended);
  s.samplerFirstTrigger = w.sampler.clock.firstTrigger;
  s.outputFirstTrigger = w.outputHold.clock.firstTrigger;
  s.integratorFirstTrigger = w.integrator.clock.firstTrigger;
  s.holdFirstTrigger = w.integrator.holdClock.firstTrigger;
  s.ySample = w.integrator.ySample;
  s.firstTrigger = y.firstTrigger;
}

void evaluateEquations(ModelCall& call) {
  Evaluation e(call);
  Auxiliaries& w = auxiliaries(call);
  const Parameters& p = parameters(call);
  Outputs& y = outputs(call);

  e.block.sectionFlag = 1;
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    writeConstants(w);
    runInitialisationHook(e);
  }
  if (enter(e, e.block.newCall != 0 && homotopyBase(e))) {
    stepLawParameters(w, p);
    integratorParameters(w, p);
    w.integrator.holdClock.period = w.integrator.clock.period;
  }
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    resetDiscreteStates(w, y);
  }
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    runInitialisationHook(e);
  }
  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Initial);
  // Saved only at the base of a homotopy, so that every homotopy step
  // starts from the same discrete values.
  if (enter(e, initialCondition(e) && homotopyBase(e))) {
    call.computedLevel = 0;
    saveStartValues(w, y, startValues(e));
  }
  evaluateSections(e);
  passErrorOn(e);
}

}  // namespace velkor::corvel

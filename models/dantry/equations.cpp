// The model call: the initial part (constants, parameter-dependent values,
// discrete reset, the type-0 restart check, the save of the start values),
// then the three sections.
#include <algorithm>

#include "dantry/dantry.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::dantry {
namespace {

void runInitialisationHook(Evaluation& e) {
  if (e.block.inHomotopy == 0) initialization_hook(e.call, 1);
}

void writeConstants(Auxiliaries& w) {
  w.averageLength = AverageLength;
  writeLimitedHoldConstants(w.integrator);
  writeFilterConstants(w.hpf);
  writeFilterConstants(w.lpf);
  w.convergence.zero = 0;
  w.average.numeratorSize = AverageLength;
  w.average.denominatorSize = AverageLength;
}

// Every discrete variable but the square waves' period starts and counts
// starts from zero.
void resetDiscreteStates(Auxiliaries& w, Outputs& y) {
  w.integratorClock.firstTrigger = 0;
  w.integrator.holdClock.firstTrigger = 0;
  w.integrator.ySample = 0;
  resetFilterStates(w.hpf);
  w.hpf.y = 0;
  resetFilterStates(w.lpf);
  w.lpf.y = 0;
  MovingAverage& a = w.average;
  a.clock.firstTrigger = 0;
  a.y = 0;
  std::fill(std::begin(a.x), std::end(a.x), 0.0);
  a.newState = 0;
  std::fill(std::begin(a.extended), std::end(a.extended), 0.0);
  w.sampler.clock.firstTrigger = 0;
  w.outputHold.clock.firstTrigger = 0;
  y.firstTrigger = 0;
}

void saveStartValues(const Auxiliaries& w, const Outputs& y, StartValues& s) {
  const MovingAverage& a = w.average;
  s.averageFirstTrigger = a.clock.firstTrigger;
  std::copy(std::begin(a.x), std::end(a.x), s.averageX);
  s.averageNewState = a.newState;
  std::copy(std::begin(a.extended), std::end(a.extended), s.averageExtended);
  s.averageY = a.y;
  s.demodulationPeriodStart = w.demodulation.periodStart;
  s.demodulationCount = w.demodulation.count;
  saveFilterStart(w.hpf, s.hpf);
  saveFilterStart(w.lpf, s.lpf);
  s.probePeriodStart = w.probe.periodStart;
  s.probeCount = w.probe.count;
  s.integratorFirstTrigger = w.integratorClock.firstTrigger;
  s.holdFirstTrigger = w.integrator.holdClock.firstTrigger;
  s.ySample = w.integrator.ySample;
  s.firstTrigger = y.firstTrigger;
  s.samplerFirstTrigger = w.sampler.clock.firstTrigger;
  s.outputFirstTrigger = w.outputHold.clock.firstTrigger;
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

void limitParameters(Auxiliaries& w, const Parameters& p) {
  w.lpfCutoff = 0.1 * p.probeFrequency;
  w.hpfCutoff = 0.1 * p.probeFrequency;
  w.negativeOutputBound = -p.outputBound;
  w.integratorClock.period = p.updatePeriod;
  w.probePeakAmplitude = p.probeAmplitudeFactor * p.resolution;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, w.probePeakAmplitude);
}

void chainParameters(Auxiliaries& w, const Parameters& p) {
  w.integrator.holdClock.period = w.integratorClock.period;
  w.stepSize = p.stepFactor * p.resolution;
  w.samplePeriod = p.samplePeriod;
  w.hpfCoefficient = filterCoefficient(w.samplePeriod, w.hpfCutoff);
  w.lpfCoefficient = filterCoefficient(w.samplePeriod, w.lpfCutoff);
  w.switchGain = -w.stepSize;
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
  w.convergence.lowerThreshold = -p.convergenceBand;
  w.convergence.upperThreshold = p.convergenceBand;
}

void clockParameters(Auxiliaries& w, const Parameters& p) {
  w.average.clock.period = w.samplePeriod;
  w.sampler.clock.period = p.updatePeriod;
  w.outputHold.clock.period = w.samplePeriod;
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
    limitParameters(w, p);
    chainParameters(w, p);
    clockParameters(w, p);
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

}  // namespace velkor::dantry

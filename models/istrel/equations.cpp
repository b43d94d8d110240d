// The model call: the initial sections (constants, parameter-dependent
// values, discrete reset, the save of the start values, the initial outputs
// from them and the initial event), then the demand levels and the final
// restart check.
#include "core/error_report.hpp"
#include "istrel/istrel.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::istrel {
namespace {

void writeConstants(Auxiliaries& w) {
  writeFilterConstants(w.hpf);
  writeFilterConstants(w.lpf);
}

void parameterValues(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  w.hpfCutoff = 0.1 * p.probeFrequency;
  w.lpfCutoff = 0.1 * p.probeFrequency;
  w.samplePeriod = p.samplePeriod;
  w.hpfCoefficient = filterCoefficient(w.samplePeriod, w.hpfCutoff);
  w.lpfCoefficient = filterCoefficient(w.samplePeriod, w.lpfCutoff);
  w.hpf.feedback = w.hpfCoefficient.feedback;
  w.hpf.clock.period = w.samplePeriod;
  w.lpf.numerator = 1 + w.lpfCoefficient.feedback;
  w.lpf.feedback = w.lpfCoefficient.feedback;
  w.lpf.clock.period = w.samplePeriod;
  double& reciprocal = e.tables.modelCache[CachedReciprocalAmplitude];
  reciprocal = guardedReciprocal(p.probePeakAmplitude, "probe_peak_amplitude");
  w.demodulation = {2 * reciprocal, p.probeFrequency, p.probePhase + p.demodulationPhaseOffset};
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  w.outputHold.clock.period = w.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.hold.clock.period = w.samplePeriod;
}

void resetDiscreteStates(Auxiliaries& w, Outputs& y) {
  resetFilterStates(w.hpf);
  resetFilterStates(w.lpf);
  w.outputHold.clock.firstTrigger = 0;
  w.hold.clock.firstTrigger = 0;
  w.hold.value = 0;
  y.firstTrigger = 0;
}

StartValues& startValues(Evaluation& e) {
  return *reinterpret_cast<StartValues*>(e.tables.startValues.data());
}

void saveStartValues(const Auxiliaries& w, const Outputs& y, StartValues& s) {
  saveFilterStart(w.hpf, s.hpf);
  saveFilterStart(w.lpf, s.lpf);
  s.firstTrigger = y.firstTrigger;
  s.outputFirstTrigger = w.outputHold.clock.firstTrigger;
  s.holdFirstTrigger = w.hold.clock.firstTrigger;
  s.ySample = w.hold.value;
}

// The outputs and the hold from the saved values; then every other saved
// value back into its own variable.
void initialOutputs(Evaluation& e, Auxiliaries& w, const Parameters& p, Outputs& y) {
  const StartValues& s = startValues(e);
  w.setPoint = s.ySample;
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  probeOutput(e, w, p);
  w.outputHold.value = w.unheldOutput;

  w.lpf.previousState = s.lpf.previousState;
  w.lpf.y = s.lpf.y;
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.step = w.stepGain * w.lpf.y;
  w.integratorSum = p.holdGain * w.setPoint + p.stepGain * w.step;
  w.hold.value = w.integratorSum;

  restoreFilterStart(w.hpf, s.hpf);
  restoreFilterStart(w.lpf, s.lpf);
  y.firstTrigger = s.firstTrigger;
  w.outputHold.clock.firstTrigger = s.outputFirstTrigger;
  w.hold.clock.firstTrigger = s.holdFirstTrigger;
}

void runInitialisationHook(Evaluation& e) { initialization_hook(e.call, 1); }

}  // namespace

void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  w.probeSignal = sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeSignal;
}

void evaluateEquations(ModelCall& call) {
  Evaluation e(call);
  Auxiliaries& w = auxiliaries(call);
  const Parameters& p = parameters(call);
  Outputs& y = outputs(call);

  // Every pass of an initialisation is followed by another; the level
  // sections raise the computed level again.
  const bool initialPass = e.block.initialFlag == 1;
  if (initialPass) {
    e.requestIteration();
    call.computedLevel = 0;
  }
  if (initialCondition(e)) {
    writeConstants(w);
    runInitialisationHook(e);
  }
  if (e.block.newCall != 0) parameterValues(e, w, p);
  if (initialCondition(e)) resetDiscreteStates(w, y);
  if (initialCondition(e)) runInitialisationHook(e);
  checkRestartConditions(e, CheckType::Initial);
  if (initialCondition(e)) saveStartValues(w, y, startValues(e));
  if (initialPass) {
    initialOutputs(e, w, p, y);
    y.y = w.outputHold.value;
  }
  if (initialCondition(e)) y.sampleTrigger = 0;
  if (initialPass) {
    e.block.initialFlag = 0;
    checkRestartConditions(e, CheckType::AfterInitialEquations);
    e.block.initialFlag = 1;
  }

  if (levelDue(e, 1)) outputLevel(e, w, p, y);
  levelDue(e, 2);  // no continuous states: nothing to compute beyond the level itself
  if (levelDue(e, 3)) auxiliaryLevel(e, w, p);

  checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
  passErrorOn(e);
}

}  // namespace velkor::istrel

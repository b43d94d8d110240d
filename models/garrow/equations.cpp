// The initial sections of the model call (constants, parameter-dependent
// values, discrete reset, the save of the start values and the initial
// outputs from them, with the limiter check and the limiter under homotopy)
// and the model call itself.
#include "blocks/sampled_flow.hpp"
#include "garrow/garrow.hpp"

namespace velkor::garrow {
namespace {

StartValues& startValues(Evaluation& e) {
  return *reinterpret_cast<StartValues*>(e.tables.startValues.data());
}

void writeConstants(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  writeLimitedHoldConstants(w.integrator);
  writeFilterConstants(w.hpf);
  writeFilterConstants(w.lpf2);
  writeFilterConstants(w.lpf);
}

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.filterCutoff = p.probeFrequency;
  w.lpf2Cutoff = 0.1 * p.probeFrequency;
  w.negativeOutputBound = -p.outputBound;
  w.samplePeriod = p.samplePeriod;
  w.integratorClock.period = w.samplePeriod;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, p.probePeakAmplitude);
  w.integrator.holdClock.period = w.integratorClock.period;
  w.hpfCoefficient = filterCoefficient(w.samplePeriod, w.filterCutoff);
  w.lpfCoefficient = filterCoefficient(w.samplePeriod, w.filterCutoff);
  w.lpf2Coefficient = filterCoefficient(w.samplePeriod, w.lpf2Cutoff);
  w.hpf.feedback = w.hpfCoefficient.feedback;
  w.hpf.clock.period = w.samplePeriod;
  w.lpf2.numerator = 1 + w.lpf2Coefficient.feedback;
  w.lpf2.feedback = w.lpf2Coefficient.feedback;
  w.lpf2.clock.period = w.samplePeriod;
  double& reciprocal = e.tables.modelCache[CachedReciprocalAmplitude];
  reciprocal = guardedReciprocal(p.probePeakAmplitude, "probe_peak_amplitude");
  w.demodulation = {2 * reciprocal, p.probeFrequency, p.probePhase + p.demodulationPhaseOffset};
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  w.outputHold.clock.period = w.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.lpf.numerator = 1 + w.lpfCoefficient.feedback;
  w.lpf.feedback = w.lpfCoefficient.feedback;
  w.lpf.clock.period = w.samplePeriod;
}

void resetDiscreteStates(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  w.integratorClock.firstTrigger = 0;
  w.integrator.holdClock.firstTrigger = 0;
  w.integrator.ySample = 0;
  resetFilterStates(w.hpf);
  resetFilterStates(w.lpf2);
  resetFilterStates(w.lpf);
  w.outputHold.clock.firstTrigger = 0;
  outputs(e.call).firstTrigger = 0;
}

void saveStartValues(Evaluation& e) {
  const Auxiliaries& w = auxiliaries(e.call);
  StartValues& s = startValues(e);
  saveFilterStart(w.hpf, s.hpf);
  saveFilterStart(w.lpf, s.lpf);
  saveFilterStart(w.lpf2, s.lpf2);
  s.integratorFirstTrigger = w.integratorClock.firstTrigger;
  s.holdFirstTrigger = w.integrator.holdClock.firstTrigger;
  s.ySample = w.integrator.ySample;
  s.firstTrigger = outputs(e.call).firstTrigger;
  s.outputFirstTrigger = w.outputHold.clock.firstTrigger;
}

void initialOutputs(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  Outputs& y = outputs(e.call);
  const StartValues& s = startValues(e);
  w.setPoint = s.ySample;
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  probeOutput(e, w, p);
  w.outputHold.value = w.unheldOutput;

  w.lpf2.previousState = s.lpf2.previousState;
  w.lpf2.y = s.lpf2.y;
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.step = w.stepGain * w.lpf2.y;
  weightStep(w.integrator, w.setPoint, w.step, p.holdGain, p.stepGain);
  w.negativeOutputBound = -p.outputBound;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, p.probePeakAmplitude);
  assertHoldLimits(w.integrator);
  limitSumUnderHomotopy(e, w.integrator, OutputLimits);

  // Every other saved value back into its own variable (the second
  // low-pass filter's previous state and output once more, unchanged).
  restoreFilterStart(w.lpf, s.lpf);
  restoreFilterStart(w.lpf2, s.lpf2);
  restoreFilterStart(w.hpf, s.hpf);
  y.firstTrigger = s.firstTrigger;
  w.integratorClock.firstTrigger = s.integratorFirstTrigger;
  w.integrator.holdClock.firstTrigger = s.holdFirstTrigger;
  w.outputHold.clock.firstTrigger = s.outputFirstTrigger;
  y.y = w.outputHold.value;
}

void outputSection(Evaluation& e) {
  outputLevel(e, auxiliaries(e.call), parameters(e.call), outputs(e.call));
}
void auxiliarySection(Evaluation& e) { auxiliaryLevel(e, auxiliaries(e.call), parameters(e.call)); }

constexpr SampledSections Sections{
    .writeConstants = writeConstants,
    .parameterValues = parameterValues,
    .resetDiscreteStates = resetDiscreteStates,
    .saveStartValues = saveStartValues,
    .initialOutputs = initialOutputs,
    .outputLevel = outputSection,
    .auxiliaryLevel = auxiliarySection,
    .checkRestartConditions = checkRestartConditions,
};

}  // namespace

void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  w.probeSignal = sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeSignal;
}

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Sections); }

}  // namespace velkor::garrow

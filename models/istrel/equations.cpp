// The initial sections of the model call (constants, parameter-dependent
// values, discrete reset, the save of the start values and the initial
// outputs from them) and the model call itself.
#include "blocks/sampled_flow.hpp"
#include "istrel/istrel.hpp"

namespace velkor::istrel {
namespace {

StartValues& startValues(Evaluation& e) {
  return *reinterpret_cast<StartValues*>(e.tables.startValues.data());
}

void writeConstants(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  writeFilterConstants(w.hpf);
  writeFilterConstants(w.lpf);
}

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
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

void resetDiscreteStates(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  resetFilterStates(w.hpf);
  resetFilterStates(w.lpf);
  w.outputHold.clock.firstTrigger = 0;
  w.hold.clock.firstTrigger = 0;
  w.hold.value = 0;
  outputs(e.call).firstTrigger = 0;
}

void saveStartValues(Evaluation& e) {
  const Auxiliaries& w = auxiliaries(e.call);
  StartValues& s = startValues(e);
  saveFilterStart(w.hpf, s.hpf);
  saveFilterStart(w.lpf, s.lpf);
  s.firstTrigger = outputs(e.call).firstTrigger;
  s.outputFirstTrigger = w.outputHold.clock.firstTrigger;
  s.holdFirstTrigger = w.hold.clock.firstTrigger;
  s.ySample = w.hold.value;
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

  w.lpf.previousState = s.lpf.previousState;
  w.lpf.y = s.lpf.y;
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.step = w.stepGain * w.lpf.y;
  w.integratorSum = p.holdGain * w.setPoint + p.stepGain * w.step;
  w.hold.value = w.integratorSum;

  // Every other saved value back into its own variable (the low-pass
  // filter's previous state and output once more, unchanged).
  restoreFilterStart(w.hpf, s.hpf);
  restoreFilterStart(w.lpf, s.lpf);
  y.firstTrigger = s.firstTrigger;
  w.outputHold.clock.firstTrigger = s.outputFirstTrigger;
  w.hold.clock.firstTrigger = s.holdFirstTrigger;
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

}  // namespace velkor::istrel

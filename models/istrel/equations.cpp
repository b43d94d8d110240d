// The initial sections of the model call (constants, parameter-dependent
// values, discrete reset, the save of the start values and the initial
// outputs from them) and the model call itself.
#include "blocks/sampled_flow.hpp"
#include "istrel/istrel.hpp"

namespace velkor::istrel {
namespace {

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

void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.setPoint = w.hold.value;  // the set-point starts from the held sample's start value
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  probeOutput(e, w, p);
  w.outputHold.value = w.unheldOutput;
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.step = w.stepGain * w.lpf.y;
  w.integratorSum = p.holdGain * w.setPoint + p.stepGain * w.step;
  w.hold.value = w.integratorSum;
  outputs(e.call).y = w.outputHold.value;
}

void outputSection(Evaluation& e) {
  outputLevel(e, auxiliaries(e.call), parameters(e.call), outputs(e.call));
}
void auxiliarySection(Evaluation& e) { auxiliaryLevel(e, auxiliaries(e.call), parameters(e.call)); }

constexpr std::span<const DiscreteState> RestartParts[] = {DiscreteStates};

constexpr SampledModel Model{
    .writeConstants = writeConstants,
    .parameterValues = parameterValues,
    .resetDiscreteStates = resetDiscreteStates,
    .initialEquations = initialEquations,
    .outputLevel = outputSection,
    .auxiliaryLevel = auxiliarySection,
    .startValues = StartValues.view(),
    .discreteStates = RestartParts,
};

}  // namespace

void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  w.probeSignal = sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeSignal;
}

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::istrel

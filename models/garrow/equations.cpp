// The initial sections of the model call (constants, parameter-dependent
// values, discrete reset, the save of the start values and the initial
// outputs from them, with the limiter check and the limiter under homotopy)
// and the model call itself.
#include "blocks/sampled_flow.hpp"
#include "garrow/garrow.hpp"

namespace velkor::garrow {
namespace {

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

void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.setPoint = w.integrator.ySample;  // the set-point starts from the held sample's start value
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  probeOutput(e, w, p);
  w.outputHold.value = w.unheldOutput;
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
  w.step = w.stepGain * w.lpf2.y;
  weightStep(w.integrator, w.setPoint, w.step, p.holdGain, p.stepGain);
  w.negativeOutputBound = -p.outputBound;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, p.probePeakAmplitude);
  assertHoldLimits(w.integrator);
  limitSumUnderHomotopy(e, w.integrator, OutputLimits);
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

}  // namespace velkor::garrow

// Istrel's wiring: the sine probe, the plain chain of high-pass filter,
// demodulation and low-pass filter, and the sampled integrator. Within a
// tick the low-pass output uses the previous low-pass state, the step the
// new low-pass output and the hold the new sum; the high-pass filter and the
// demodulation follow the hold, and the low-pass state takes the new
// demodulated value last.
#include "blocks/sampled_flow.hpp"
#include "blocks/sine_probe.hpp"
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
  setCoefficient(w.hpf, w.hpfCoefficient, w.samplePeriod);
  setCoefficient(w.lpf, w.lpfCoefficient, w.samplePeriod);
  sineParameters(e, w, p);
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

// The next set-point: the weighted held one plus the weighted step of
// -k Ts times the low-pass output.
void integrate(Auxiliaries& w, const Parameters& p) {
  w.step = w.stepGain * w.lpf.y;
  w.integratorSum = p.holdGain * w.setPoint + p.stepGain * w.step;
}

void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  startSineOutput(e, w, p, w.hold.value);
  integrate(w, p);
  w.hold.value = w.integratorSum;
  outputs(e.call).y = w.outputHold.value;
}

void outputLevel(Evaluation& e) { sineOutputs(e, auxiliaries(e.call), parameters(e.call)); }

void auxiliaryLevel(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.hold.clock.trigger = clockTick(e, HoldClock, p.holdStartTime, w.hold.clock.period);
  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);
  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  integrate(w, p);

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  w.demodulationSignal = sineDemodulation(e, w, p);
  if (e.runs(w.hold.clock.trigger)) w.hold.value = w.integratorSum;
  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[ObjectiveInput], p.hpfNumerator1, p.hpfNumerator2,
                 StoredHpfState);
  w.demodulatedSignal = w.hpf.y * w.demodulationSignal;
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.demodulatedSignal, StoredLpfState);

  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
  updateFirstTrigger(e, w.hold.clock, p.holdStartTime);
}

constexpr std::span<const DiscreteState> RestartParts[] = {DiscreteStates};

constexpr SampledModel Model{writeConstants, parameterValues, resetDiscreteStates, initialEquations,
                             outputLevel,    auxiliaryLevel,  StartValues.view(),  RestartParts};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::istrel

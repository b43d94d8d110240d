// Garrow's wiring: the sine probe, the band-pass chain (high-pass filter,
// low-pass filter and gain) before the demodulation, the second low-pass
// stage and the limited integrator. Within a tick the second low-pass
// output uses its previous state, the step and the limiter the new
// estimate, and the hold the new limited value; the first low-pass output,
// the gain and the demodulation follow, the second low-pass state takes the
// new demodulated value, the high-pass filter the new input, and the first
// low-pass state the new high-pass output last.
#include "blocks/limited_hold.hpp"
#include "blocks/sampled_flow.hpp"
#include "blocks/sine_probe.hpp"
#include "garrow/garrow.hpp"

namespace velkor::garrow {
namespace {

constexpr LimiterRelations OutputLimits = integratorLimits(1);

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
  setCoefficient(w.hpf, w.hpfCoefficient, w.samplePeriod);
  setCoefficient(w.lpf2, w.lpf2Coefficient, w.samplePeriod);
  sineParameters(e, w, p);
  setCoefficient(w.lpf, w.lpfCoefficient, w.samplePeriod);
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

// The limiter's input: the weighted held set-point plus the weighted step
// of -k Ts times the second low-pass output.
void weighStep(Auxiliaries& w, const Parameters& p) {
  w.step = w.stepGain * w.lpf2.y;
  weightStep(w.integrator, w.setPoint, w.step, p.holdGain, p.stepGain);
}

void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  startSineOutput(e, w, p, w.integrator.ySample);
  weighStep(w, p);
  w.negativeOutputBound = -p.outputBound;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, p.probePeakAmplitude);
  assertHoldLimits(w.integrator);
  limitSumUnderHomotopy(e, w.integrator, OutputLimits);
  outputs(e.call).y = w.outputHold.value;
}

void outputLevel(Evaluation& e) { sineOutputs(e, auxiliaries(e.call), parameters(e.call)); }

void auxiliaryLevel(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  LimitedHold& h = w.integrator;
  h.holdClock.trigger = clockTick(e, HoldClock, p.holdStartTime, h.holdClock.period);
  w.lpf2.clock.trigger = clockTick(e, Lpf2Clock, p.lpf2StartTime, w.lpf2.clock.period);
  if (e.runs(w.lpf2.clock.trigger)) lowPassOutput(e, w.lpf2, StoredLpf2State);
  weighStep(w, p);
  limitSum(e, h, OutputLimits);

  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);
  holdTick(e, h);
  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  w.gainedLpfOutput = p.lpfOutputGain * w.lpf.y;
  w.demodulationSignal = sineDemodulation(e, w, p);
  w.demodulatedSignal = w.gainedLpfOutput * w.demodulationSignal;

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  if (e.runs(w.lpf2.clock.trigger)) lowPassAdvance(e, w.lpf2, w.demodulatedSignal, StoredLpf2State);
  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[ObjectiveInput], p.hpfNumerator1, p.hpfNumerator2,
                 StoredHpfState);
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.hpf.y, StoredLpfState);

  w.integratorClock.trigger =
      clockTick(e, IntegratorClock, p.integratorStartTime, w.integratorClock.period);
  updateFirstTrigger(e, w.integratorClock, p.integratorStartTime);
  updateFirstTrigger(e, h.holdClock, p.holdStartTime);
  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf2.clock, p.lpf2StartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
}

constexpr std::span<const DiscreteState> RestartParts[] = {DiscreteStates};

constexpr SampledModel Model{writeConstants, parameterValues, resetDiscreteStates, initialEquations,
                             outputLevel,    auxiliaryLevel,  StartValues.view(),  RestartParts};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::garrow

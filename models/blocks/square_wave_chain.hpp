// The chain that Corvel and Dantry share, all but their step laws: a
// square-wave probe on the held set-point; the high-pass filtered objective
// demodulated by a second square wave, low-pass filtered, averaged over its
// last 100 samples and sampled once per update period; and the limited hold
// that adds the step law's step to the set-point at every update.
//
// Both models number the chain's clocks, pre values, time events and
// when-clauses alike (below) and name its members alike in their records;
// their relations are numbered differently (`SquareWaveTexts`). Within one
// tick the low-pass output uses the previous low-pass state, the average the
// new low-pass output, the sampler the new average, the step the new sample
// and the hold the new limited value; the high-pass filter and the
// demodulation follow the hold, and the low-pass state takes the new
// demodulated value last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/layout.hpp"
#include "blocks/limited_hold.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/restart_check.hpp"
#include "blocks/sampled_output.hpp"
#include "blocks/square_wave.hpp"
#include "core/error_report.hpp"

namespace velkor {

// Sample slots of the chain's clocks beyond those of sampled_output.hpp.
enum SquareWaveClock : std::int32_t {
  SamplerClock = 4,
  AverageClock = 5,
  LpfClock = 6,
  HpfClock = 7,
  IntegratorClock = 8,  // drives only its firstTrigger
  SquareWaveClockCount = 9,
};

// Slots of storedDiscreteValues, where the pre values live.
enum SquareWaveStored : std::int32_t {
  StoredProbeCount = 1,
  StoredLpfState = 2,
  StoredAverageStates = 3,  // x[1] .. x[99] of the average: slots 3 .. 101
  StoredHpfState = 102,
  StoredDemodulationCount = 103,
  SquareWaveDiscreteStates = 104,
};

// Slots of timeEventReached.
enum SquareWaveTimeEvent : std::int32_t { ProbeHalfPeriod = 0, DemodulationHalfPeriod = 1 };
inline constexpr std::int32_t SquareWaveTimeEvents = 2;

// The edge-triggered when-clauses (whenCondition, whenConditionPre).
enum SquareWaveClause : std::int32_t {
  ProbePeriodStart = 0,
  ProbePeriodCount = 1,
  DemodulationPeriod = 2,
  SquareWaveClauses = 3,
};

// The rounding relations of the two period numbers, numbered `first` and
// `first` + 1.
constexpr PeriodCounter probeCounter(std::int32_t first) {
  return {first, "integer( time*Probe_Signal.frequency+Probe_Signal.phase_shift/6.283185307179586)",
          StoredProbeCount};
}
constexpr PeriodCounter demodulationCounter(std::int32_t first) {
  return {first + 1,
          "integer( "
          "time*Demodulation_signal.frequency+Demodulation_signal.phase_shift/6.283185307179586)",
          StoredDemodulationCount};
}

// The chain's discrete states: a change of a period count or of the held
// sample makes the driver iterate again; the filter states only move with
// their clocks.
struct ChainStates {
  DiscreteState demodulationCount, hpf, lpf, average, probeCount, ySample;
};

// The states of a model with records W whose average's states are named
// `average` ("MEAN.x").
template <class W>
constexpr ChainStates chainStates(const char* average) {
  return {{"Demodulation_signal.count", slotOf(offsetof(W, demodulation.count)),
           StoredDemodulationCount, 1, true},
          {"HPF.x[1]", slotOf(offsetof(W, hpf.state)), StoredHpfState},
          {"LPF.x[1]", slotOf(offsetof(W, lpf.state)), StoredLpfState},
          {average, slotOf(offsetof(W, average.x)), StoredAverageStates, AverageLength - 1},
          {"Probe_Signal.count", slotOf(offsetof(W, probe.count)), StoredProbeCount, 1, true},
          {"discreteLimIntegrator.zeroOrderHold.ySample", slotOf(offsetof(W, integrator.ySample)),
           StoredYSample, 1, true}};
}

// How one model numbers and names what the chain evaluates.
struct SquareWaveTexts {
  PeriodCounter probe;
  PeriodCounter demodulation;
  LimiterRelations outputLimits;
  Nominal outputNominal;
  MovingAverageNames average;
};

template <class W>
void writeChainConstants(W& w) {
  w.averageLength = AverageLength;
  writeLimitedHoldConstants(w.integrator);
  writeFilterConstants(w.hpf);
  writeFilterConstants(w.lpf);
  w.average.numeratorSize = AverageLength;
  w.average.denominatorSize = AverageLength;
}

// The chain's values that depend on parameters only. A zero probe amplitude
// is the division-by-zero report of its reciprocal (does not return).
template <class W, class P>
void chainParameters(W& w, const P& p) {
  w.lpfCutoff = 0.1 * p.probeFrequency;
  w.hpfCutoff = 0.1 * p.probeFrequency;
  w.negativeOutputBound = -p.outputBound;
  w.probePeakAmplitude = p.probeAmplitudeFactor * p.resolution;
  w.samplePeriod = p.samplePeriod;
  w.hpfCoefficient = filterCoefficient(w.samplePeriod, w.hpfCutoff);
  w.lpfCoefficient = filterCoefficient(w.samplePeriod, w.lpfCutoff);
  w.probe.amplitude = w.probePeakAmplitude;
  w.probe.frequency = p.probeFrequency;
  w.probe.phaseShift = p.probePhase;
  w.demodulation.amplitude = guardedReciprocal(w.probePeakAmplitude, "probe_peak_amplitude");
  w.demodulation.frequency = p.probeFrequency;
  w.demodulation.phaseShift = p.probePhase + p.demodulationPhaseOffset;
  setCoefficient(w.hpf, w.hpfCoefficient, w.samplePeriod);
  setCoefficient(w.lpf, w.lpfCoefficient, w.samplePeriod);
  w.average.clock.period = w.samplePeriod;
  w.sampler.clock.period = p.updatePeriod;
  w.outputHold.clock.period = w.samplePeriod;
  w.integratorClock.period = p.updatePeriod;
  setHoldLimits(w.integrator, p.outputBound, w.negativeOutputBound, w.probePeakAmplitude);
  w.integrator.holdClock.period = w.integratorClock.period;
}

// The discrete reset: the chain's states, its firstTriggers and the held
// sample start from zero (the high-pass output keeps its value).
template <class W>
void resetChainStates(W& w, SampledOutputs& y) {
  w.integratorClock.firstTrigger = 0;
  w.integrator.holdClock.firstTrigger = 0;
  w.integrator.ySample = 0;
  resetFilterStates(w.hpf);
  resetFilterStates(w.lpf);
  w.lpf.y = 0;
  resetAverageStates(w.average);
  w.sampler.clock.firstTrigger = 0;
  w.outputHold.clock.firstTrigger = 0;
  y.firstTrigger = 0;
}

// The probe's square wave from its half-period event on.
template <class W>
double squareProbe(Evaluation& e, W& w) {
  halfPeriodEvent(e, w.probe, ProbeHalfPeriod, "2*Probe_Signal.frequency");
  return squareValue(e, w.probe, ProbeHalfPeriod);
}

// The initial equations up to the step law: the limits' check (a model error
// when they are inconsistent), the average's coefficients, the output from
// the held sample's start value and the sample of the average's start value.
template <class W, class P>
void startChain(Evaluation& e, W& w, const P& p) {
  assertHoldLimits(w.integrator);
  buildMovingAverageCoefficients(w.averageSources, w.average);
  ResetMarksAndStack();
  initialOutput(w, p, w.integrator.ySample, [&] { return squareProbe(e, w); });
  w.sampler.value = w.average.y;
}

// The initial equations from the step law's `step` on: the limited sum under
// homotopy, taken into the hold at once, and the held output in Y[2].
template <class W, class P>
void finishChain(Evaluation& e, W& w, const P& p, double step, const SquareWaveTexts& t) {
  weightStep(w.integrator, w.setPoint, step, p.holdGain, p.stepGain);
  limitSumUnderHomotopy(e, w.integrator, t.outputLimits, t.outputNominal);
  laidOver<SampledOutputs>(e.call.y).y = w.outputHold.value;
}

// Level 1: the output with the probe's period start.
template <class W, class P>
void chainOutputs(Evaluation& e, W& w, const P& p, const SquareWaveTexts& t) {
  sampledOutputLevel(e, w, p, laidOver<SampledOutputs>(e.call.y), [&] {
    periodClause(e, w.probe, t.probe, ProbePeriodStart, PeriodClause::Start);
    return squareProbe(e, w);
  });
}

// Level 3 up to the step law: the clocks of the hold, the sampler, the
// average and the low-pass filter; the low-pass output, the average of it
// and the sample of the average.
template <class W, class P>
void estimateGradient(Evaluation& e, W& w, const P& p, const SquareWaveTexts& t) {
  LimitedHold& h = w.integrator;
  h.holdClock.trigger = clockTick(e, HoldClock, p.holdStartTime, h.holdClock.period);
  w.sampler.clock.trigger = clockTick(e, SamplerClock, p.samplerStartTime, w.sampler.clock.period);
  w.average.clock.trigger = clockTick(e, AverageClock, p.averageStartTime, w.average.clock.period);
  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);
  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  if (e.runs(w.average.clock.trigger))
    mean_filter_equations(e, w.average, w.lpf.y, StoredAverageStates, t.average);
  if (e.runs(w.sampler.clock.trigger)) w.sampler.value = w.average.y;
}

// Level 3 from the step law's `step` on: the limited sum and its hold, the
// probe's period count, the high-pass filter of the objective, the
// demodulation and the low-pass state, and the clocks' firstTriggers.
template <class W, class P>
void advanceChain(Evaluation& e, W& w, const P& p, double step, const SquareWaveTexts& t) {
  LimitedHold& h = w.integrator;
  weightStep(h, w.setPoint, step, p.holdGain, p.stepGain);
  limitSum(e, h, t.outputLimits, t.outputNominal);

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  holdTick(e, h);
  periodClause(e, w.probe, t.probe, ProbePeriodCount, PeriodClause::Count);
  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[ObjectiveInput], p.hpfNumerator1, p.hpfNumerator2,
                 StoredHpfState);
  periodClause(e, w.demodulation, t.demodulation, DemodulationPeriod, PeriodClause::StartAndCount);
  halfPeriodEvent(e, w.demodulation, DemodulationHalfPeriod, "2*Demodulation_signal.frequency");
  w.demodulationWave = squareValue(e, w.demodulation, DemodulationHalfPeriod);
  w.demodulatedSignal = w.hpf.y * w.demodulationWave;
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.demodulatedSignal, StoredLpfState);

  w.integratorClock.trigger =
      clockTick(e, IntegratorClock, p.integratorStartTime, w.integratorClock.period);
  updateSine(e, w.probe);
  updateSine(e, w.demodulation);
  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
  updateFirstTrigger(e, w.average.clock, p.averageStartTime);
  updateFirstTrigger(e, w.sampler.clock, p.samplerStartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
  updateFirstTrigger(e, w.integratorClock, p.integratorStartTime);
  updateFirstTrigger(e, h.holdClock, p.holdStartTime);
}

}  // namespace velkor

// Corvel's vectors as named records laid over them: the 25 parameters (DP)
// and the 699 auxiliaries (W), then the 224 values its block saves at
// initialisation and its discrete states. The clocks, pre values, time
// events and when-clauses are the square-wave chain's. Every member sits at
// the index a host reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/sampled_records.hpp"
#include "blocks/square_wave_chain.hpp"

namespace velkor::corvel {

struct Parameters {
  double samplePeriod;             // Ts of the fast clocks
  double sampleStartTime;          // start of the block clock (Y[0], Y[1])
  double probeFrequency;           // f; both filters cut off at 0.1 f
  double gradientGain;             // k: the step is -k times the averaged gradient
  double probeAmplitudeFactor;     // A = probeAmplitudeFactor * resolution
  double probePhase;               // radians
  double demodulationPhaseOffset;  // radians, added to probePhase
  double resolution;               // the set-point unit
  double roundingFactor;           // rounding step in set-point units
  double stepLimitFactor;          // largest step per update in set-point units
  double updatePeriod;
  double outputBound;
  double setpointGain;  // output = setpointGain * set-point + probeGain * probe
  double probeGain;
  double hpfNumerator1;
  double hpfNumerator2;
  double hpfStartTime;
  double lpfStartTime;
  double averageStartTime;
  double samplerStartTime;
  double outputStartTime;
  double integratorStartTime;
  double holdGain;  // limiter input = holdGain * set-point + stepGain * step
  double stepGain;
  double holdStartTime;
};

// round: the gained average divided by the rounding step, rounded half away
// from zero and multiplied back.
struct RoundToStep {
  double roundTo;
  double u;  // round.realToInteger.u
  double integer;
  double real;
  double y;
  double reciprocal;  // 1 / round_to
  double roundToCopy;
};

// LimiterChange: the step held inside [-largest step, largest step].
struct StepLimiter {
  double uMax, uMin;
  double constants[3];  // 0, 2, 1
  double y;
};

struct Auxiliaries {
  double lpfCutoff;
  double hpfCutoff;
  double averageLength;  // 100
  double negativeOutputBound;
  double probePeakAmplitude;  // A
  double roundingStep;
  double largestStep;
  double samplePeriod;
  FilterCoefficient hpfCoefficient;
  FilterCoefficient lpfCoefficient;
  MovingAverageSources averageSources;
  double demodulationWave;
  double demodulatedSignal;
  double setPoint;  // pre of the held sample
  double probeSignal;
  double unheldOutput;
  SquareWave probe;
  SquareWave demodulation;
  HighPassFilter hpf;
  LowPassFilter lpf;
  double negatedGain;  // -k
  double gainedAverage;
  RoundToStep round;
  StepLimiter stepLimiter;
  MovingAverage average;  // MEAN
  SampledHold sampler;
  SampledHold outputHold;
  SampleClock integratorClock;  // the integrator's own clock; drives only its firstTrigger
  LimitedHold integrator;       // discreteLimIntegrator
};

static_assert(sizeof(Parameters) == 25 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 699 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, holdStartTime)) == 24);
static_assert(slotOf(offsetof(Auxiliaries, hpfCoefficient.feedback)) == 9);
static_assert(slotOf(offsetof(Auxiliaries, lpfCoefficient.feedback)) == 11);
static_assert(slotOf(offsetof(Auxiliaries, averageSources.denominator)) == 112);
static_assert(slotOf(offsetof(Auxiliaries, demodulationWave)) == 212);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 214);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 217);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.count)) == 228);
static_assert(slotOf(offsetof(Auxiliaries, hpf.clock.trigger)) == 232);
static_assert(slotOf(offsetof(Auxiliaries, lpf.numerator)) == 241);
static_assert(slotOf(offsetof(Auxiliaries, negatedGain)) == 254);
static_assert(slotOf(offsetof(Auxiliaries, round.roundTo)) == 256);
static_assert(slotOf(offsetof(Auxiliaries, stepLimiter.y)) == 268);
static_assert(slotOf(offsetof(Auxiliaries, average.b)) == 269);
static_assert(slotOf(offsetof(Auxiliaries, sampler.value)) == 678);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 682);
static_assert(slotOf(offsetof(Auxiliaries, integratorClock.period)) == 683);
static_assert(slotOf(offsetof(Auxiliaries, integrator.upperBound)) == 686);

// The values saved at initialisation and given back by the initial
// equations, in slot order.
constexpr StartValueTable<16> startValueTable() {
  using A = Auxiliaries;
  StartValueTable<16> t;
  t.auxiliaries(offsetof(A, probe.periodStart), 2);  // and its count
  t.auxiliaries(offsetof(A, demodulation.periodStart), 2);
  t.auxiliaries(offsetof(A, hpf.clock.firstTrigger), 3);  // y and x[1]
  t.auxiliaries(offsetof(A, hpf.newState), 3);            // and xext
  t.auxiliaries(offsetof(A, lpf.clock.firstTrigger), 3);
  t.auxiliaries(offsetof(A, lpf.newState), 3);
  t.auxiliaries(offsetof(A, average.clock.firstTrigger), AverageLength + 1);  // y and x
  t.auxiliaries(offsetof(A, average.newState), AverageLength + 1);            // and xext
  t.auxiliaries(offsetof(A, sampler.clock.firstTrigger));
  t.auxiliaries(offsetof(A, outputHold.clock.firstTrigger));
  t.auxiliaries(offsetof(A, integratorClock.firstTrigger));
  t.auxiliaries(offsetof(A, integrator.holdClock.firstTrigger), 2);  // and ySample
  t.output(1);                                                       // firstTrigger
  return t;
}
inline constexpr StartValueTable<16> StartValues = startValueTable();
static_assert(StartValues.slots() == 224);

// The discrete states in the order of comparison.
inline constexpr ChainStates States = chainStates<Auxiliaries>("MEAN.x");
inline constexpr DiscreteState DiscreteStates[] = {
    States.demodulationCount, States.hpf,        States.lpf,
    States.average,           States.probeCount, States.ySample};
static_assert(stateCount(DiscreteStates) == SquareWaveDiscreteStates);

// The model's own doubles of its block, as the event dimensions report
// them; no value outlives a call.
inline constexpr std::int32_t CacheSize = 4;
// One more reached flag than the chain's time events, cleared with them and
// never used.
inline constexpr std::int32_t ReservedTimeEvents = 1;
inline constexpr std::int32_t RelationCount = 7;

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline SampledOutputs& outputs(const ModelCall& call) { return laidOver<SampledOutputs>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::corvel

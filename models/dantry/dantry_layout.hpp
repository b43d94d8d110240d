// Dantry's vectors as named records laid over them: the 26 parameters (DP)
// and the 693 auxiliaries (W), then the 224 values its block saves at
// initialisation and its discrete states. The clocks, pre values, time
// events and when-clauses are the square-wave chain's. Every member sits at
// the index a host reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/sampled_records.hpp"
#include "blocks/square_wave_chain.hpp"

namespace velkor::dantry {

struct Parameters {
  double samplePeriod;             // Ts of the fast clocks
  double sampleStartTime;          // start of the block clock (Y[0], Y[1])
  double probeFrequency;           // f of both square waves; both filters cut off at 0.1 f
  double probeAmplitudeFactor;     // A = probeAmplitudeFactor * resolution
  double probePhase;               // radians
  double demodulationPhaseOffset;  // radians, added to probePhase
  double resolution;               // the set-point unit
  double stepFactor;               // step size in set-point units
  double reservedParameter;        // read by no equation
  double updatePeriod;
  double outputBound;
  double integratorStartTime;
  double holdGain;  // limiter input = holdGain * set-point + stepGain * step
  double stepGain;
  double holdStartTime;
  double setpointGain;  // output = setpointGain * set-point + probeGain * probe
  double probeGain;
  double hpfNumerator1;
  double hpfNumerator2;
  double hpfStartTime;
  double lpfStartTime;
  double convergedSwitchValue;  // the switch's output inside the band
  double convergenceBand;       // half-width of the band around zero
  double averageStartTime;
  double samplerStartTime;
  double outputStartTime;
};

// convergence_switch: the sampled average inside the band
// (-band, band) gives the converged value, outside it gives its sign.
struct ConvergenceSwitch {
  double inBand;
  double sign;
  double aboveLower;      // relation 1: average > -band
  double belowUpper;      // relation 2: average < band
  double lowerThreshold;  // -band
  double upperThreshold;  // band
  double zero;
};

struct Auxiliaries {
  double lpfCutoff;
  double hpfCutoff;
  double averageLength;  // 100
  double negativeOutputBound;
  SampleClock integratorClock;  // the integrator's own clock; drives only its firstTrigger
  double step;
  double setPoint;  // pre of the held sample
  LimitedHold integrator;
  double probePeakAmplitude;  // A
  double stepSize;
  double samplePeriod;
  FilterCoefficient hpfCoefficient;
  FilterCoefficient lpfCoefficient;
  MovingAverageSources averageSources;
  double demodulationWave;
  double demodulatedSignal;
  double switchGain;  // -step size
  double switchOutput;
  double probeSignal;
  double unheldOutput;
  SquareWave probe;
  SquareWave demodulation;
  HighPassFilter hpf;
  LowPassFilter lpf;
  ConvergenceSwitch convergence;
  MovingAverage average;
  SampledHold sampler;
  SampledHold outputHold;
};

static_assert(sizeof(Parameters) == 26 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 693 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, outputStartTime)) == 25);
static_assert(slotOf(offsetof(Auxiliaries, integratorClock.firstTrigger)) == 6);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 8);
static_assert(slotOf(offsetof(Auxiliaries, integrator.uMax)) == 11);
static_assert(slotOf(offsetof(Auxiliaries, probePeakAmplitude)) == 22);
static_assert(slotOf(offsetof(Auxiliaries, lpfCoefficient.feedback)) == 28);
static_assert(slotOf(offsetof(Auxiliaries, averageSources.denominator)) == 129);
static_assert(slotOf(offsetof(Auxiliaries, demodulationWave)) == 229);
static_assert(slotOf(offsetof(Auxiliaries, switchOutput)) == 232);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 235);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.count)) == 246);
static_assert(slotOf(offsetof(Auxiliaries, hpf.feedback)) == 248);
static_assert(slotOf(offsetof(Auxiliaries, lpf.numerator)) == 259);
static_assert(slotOf(offsetof(Auxiliaries, convergence.inBand)) == 272);
static_assert(slotOf(offsetof(Auxiliaries, average.b)) == 279);
static_assert(slotOf(offsetof(Auxiliaries, sampler.value)) == 688);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 692);

// The values saved at initialisation and given back by the initial
// equations, in slot order.
constexpr StartValueTable<20> startValueTable() {
  using A = Auxiliaries;
  StartValueTable<20> t;
  t.auxiliaries(offsetof(A, average.clock.firstTrigger));
  t.auxiliaries(offsetof(A, average.x), AverageLength - 1);
  t.auxiliaries(offsetof(A, average.newState), AverageLength + 1);  // and the extended state
  t.auxiliaries(offsetof(A, average.y));
  t.auxiliaries(offsetof(A, demodulation.periodStart), 2);  // and its count
  t.filter<HighPassFilter>(offsetof(A, hpf));
  t.filter<LowPassFilter>(offsetof(A, lpf));
  t.auxiliaries(offsetof(A, probe.periodStart), 2);
  t.auxiliaries(offsetof(A, integratorClock.firstTrigger));
  t.auxiliaries(offsetof(A, integrator.holdClock.firstTrigger), 2);  // and ySample
  t.output(1);                                                       // firstTrigger
  t.auxiliaries(offsetof(A, sampler.clock.firstTrigger));
  t.auxiliaries(offsetof(A, outputHold.clock.firstTrigger));
  return t;
}
inline constexpr StartValueTable<20> StartValues = startValueTable();
static_assert(StartValues.slots() == 224);

// The discrete states in the order of comparison, in two parts that each
// pass the restart check's gate on their own (so an iteration notice is
// traced once per part).
inline constexpr ChainStates States = chainStates<Auxiliaries>("AO.x");
inline constexpr DiscreteState FirstStates[] = {States.average, States.demodulationCount,
                                                States.hpf};
inline constexpr DiscreteState LastStates[] = {States.lpf, States.probeCount, States.ySample};
static_assert(stateCount(FirstStates) + stateCount(LastStates) == SquareWaveDiscreteStates);

// The model's own doubles of its block, as the event dimensions report
// them; no value outlives a call.
inline constexpr std::int32_t CacheSize = 3;
inline constexpr std::int32_t RelationCount = 6;

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline SampledOutputs& outputs(const ModelCall& call) { return laidOver<SampledOutputs>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::dantry

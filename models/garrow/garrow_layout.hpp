// Garrow's vectors as named records laid over them: the 25 parameters (DP)
// and the 82 auxiliaries (W), then the 23 values its block saves at
// initialisation, its discrete states and the clock and pre-value slots
// beyond the shared ones. Every member sits at the index a host reads it by
// (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/sampled_records.hpp"
#include "blocks/sine_probe.hpp"

namespace velkor::garrow {

struct Parameters {
  double samplePeriod;             // Ts of every clock
  double sampleStartTime;          // start of the block clock (Y[0], Y[1])
  double probePeakAmplitude;       // a; the demodulation amplitude is 2/a
  double probeFrequency;           // f: cut-off of HPF and LPF; LPF_2 cuts off at 0.1 f
  double integratorGain;           // k: the step is -k Ts times the LPF_2 output
  double probePhase;               // radians
  double demodulationPhaseOffset;  // radians, added to probePhase
  double outputBound;              // set-point limits: bound - a and -bound + a
  double integratorStartTime;
  double holdGain;  // limiter input = holdGain * set-point + stepGain * step
  double stepGain;
  double holdStartTime;
  double hpfNumerator1;
  double hpfNumerator2;
  double hpfStartTime;
  double lpf2StartTime;
  double demodulationOffset;  // added to the demodulation sine
  double demodulationStartTime;
  double setpointGain;  // output = setpointGain * set-point + probeGain * probe
  double probeGain;
  double probeOffset;  // added to the probe sine
  double probeStartTime;
  double outputStartTime;
  double lpfStartTime;
  double lpfOutputGain;  // between the LPF output and the demodulation
};

struct Auxiliaries {
  double filterCutoff;  // of HPF and LPF: f
  double lpf2Cutoff;    // 0.1 f
  double negativeOutputBound;
  SampleClock integratorClock;  // the integrator's own clock; drives only its firstTrigger
  double step;
  double setPoint;  // pre of the held sample
  LimitedHold integrator;
  double samplePeriod;
  FilterCoefficient hpfCoefficient;
  FilterCoefficient lpfCoefficient;
  FilterCoefficient lpf2Coefficient;
  HighPassFilter hpf;
  double gainedLpfOutput;
  double demodulationSignal;
  double demodulatedSignal;  // the LPF_2 input
  LowPassFilter lpf2;
  SineWave demodulation;
  double probeSignal;
  double unheldOutput;
  SineWave probe;
  SampledHold outputHold;
  double stepGain;  // -k Ts
  LowPassFilter lpf;
};

static_assert(sizeof(Parameters) == 25 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 82 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, lpfOutputGain)) == 24);
static_assert(slotOf(offsetof(Auxiliaries, integratorClock.firstTrigger)) == 5);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 7);
static_assert(slotOf(offsetof(Auxiliaries, integrator.uMax)) == 10);
static_assert(slotOf(offsetof(Auxiliaries, samplePeriod)) == 21);
static_assert(slotOf(offsetof(Auxiliaries, lpf2Coefficient.feedback)) == 27);
static_assert(slotOf(offsetof(Auxiliaries, hpf.denominatorLead)) == 28);
static_assert(slotOf(offsetof(Auxiliaries, demodulatedSignal)) == 42);
static_assert(slotOf(offsetof(Auxiliaries, lpf2.y)) == 49);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.phase)) == 58);
static_assert(slotOf(offsetof(Auxiliaries, probeSignal)) == 59);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 61);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 67);
static_assert(slotOf(offsetof(Auxiliaries, stepGain)) == 68);
static_assert(slotOf(offsetof(Auxiliaries, lpf.numerator)) == 69);

// Sample slots of the clocks beyond those of sampled_output.hpp.
enum Clock : std::int32_t {
  Lpf2Clock = 4,
  LpfClock = 5,
  HpfClock = 6,
  IntegratorClock = 7,  // drives only its firstTrigger
  ClockCount = 8,
};

// Slots of storedDiscreteValues beyond the held sample's.
enum Stored : std::int32_t {
  StoredLpf2State = 1,
  StoredLpfState = 2,
  StoredHpfState = 3,
  DiscreteStateCount = 4,
};

inline constexpr std::int32_t RelationCount = 2;

// The values saved at initialisation and given back by the initial
// equations, in slot order.
constexpr StartValueTable<16> startValueTable() {
  StartValueTable<16> t;
  t.filter<HighPassFilter>(offsetof(Auxiliaries, hpf));
  t.filter<LowPassFilter>(offsetof(Auxiliaries, lpf));
  t.filter<LowPassFilter>(offsetof(Auxiliaries, lpf2));
  t.auxiliaries(offsetof(Auxiliaries, integratorClock.firstTrigger));
  t.auxiliaries(offsetof(Auxiliaries, integrator.holdClock.firstTrigger), 2);  // and ySample
  t.output(1);                                                                 // firstTrigger
  t.auxiliaries(offsetof(Auxiliaries, outputHold.clock.firstTrigger));
  return t;
}
inline constexpr StartValueTable<16> StartValues = startValueTable();
static_assert(StartValues.slots() == 23);

// The discrete states in the order of comparison. A change of the held
// sample makes the driver iterate again; the filter states only move with
// their clocks.
inline constexpr DiscreteState DiscreteStates[] = {
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"LPF_2.x[1]", slotOf(offsetof(Auxiliaries, lpf2.state)), StoredLpf2State},
    {"discreteLimIntegrator.zeroOrderHold.ySample",
     slotOf(offsetof(Auxiliaries, integrator.ySample)), StoredYSample, 1, true},
};
static_assert(stateCount(DiscreteStates) == DiscreteStateCount);

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline SampledOutputs& outputs(const ModelCall& call) { return laidOver<SampledOutputs>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::garrow

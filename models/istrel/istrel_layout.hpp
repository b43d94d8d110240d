// Istrel's vectors as named records laid over them: the 21 parameters (DP)
// and the 54 auxiliaries (W), then the 16 values its block saves at
// initialisation, its discrete states and the clock and pre-value slots
// beyond the shared ones. Every member sits at the index a host reads it by
// (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/sampled_records.hpp"
#include "blocks/sine_probe.hpp"

namespace velkor::istrel {

struct Parameters {
  double samplePeriod;             // Ts of every clock
  double sampleStartTime;          // start of the block clock (Y[0], Y[1])
  double probePeakAmplitude;       // a; the demodulation amplitude is 2/a
  double probeFrequency;           // f; both filters cut off at 0.1 f
  double integratorGain;           // k: the step is -k Ts times the low-pass output
  double probePhase;               // radians
  double demodulationPhaseOffset;  // radians, added to probePhase
  double hpfNumerator1;
  double hpfNumerator2;
  double hpfStartTime;
  double lpfStartTime;
  double demodulationOffset;  // added to the demodulation sine
  double demodulationStartTime;
  double setpointGain;  // output = setpointGain * set-point + probeGain * probe
  double probeGain;
  double probeOffset;  // added to the probe sine
  double probeStartTime;
  double outputStartTime;
  double holdGain;  // new set-point = holdGain * set-point + stepGain * step
  double stepGain;
  double holdStartTime;
};

struct Auxiliaries {
  double hpfCutoff;
  double lpfCutoff;
  double samplePeriod;
  FilterCoefficient hpfCoefficient;
  FilterCoefficient lpfCoefficient;
  HighPassFilter hpf;
  double demodulationSignal;
  double demodulatedSignal;  // the low-pass input
  LowPassFilter lpf;
  SineWave demodulation;
  double setPoint;  // pre of the held sample
  double probeSignal;
  double unheldOutput;
  SineWave probe;
  SampledHold outputHold;
  double step;
  double integratorSum;
  double stepGain;   // -k Ts
  SampledHold hold;  // zeroOrderHold: its value is ySample
};

static_assert(sizeof(Parameters) == 21 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 54 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, holdStartTime)) == 20);
static_assert(slotOf(offsetof(Auxiliaries, lpfCoefficient.feedback)) == 6);
static_assert(slotOf(offsetof(Auxiliaries, hpf.denominatorLead)) == 7);
static_assert(slotOf(offsetof(Auxiliaries, demodulatedSignal)) == 20);
static_assert(slotOf(offsetof(Auxiliaries, lpf.y)) == 27);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.phase)) == 36);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 37);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 40);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 46);
static_assert(slotOf(offsetof(Auxiliaries, stepGain)) == 49);
static_assert(slotOf(offsetof(Auxiliaries, hold.value)) == 53);

// Sample slots of the clocks beyond those of sampled_output.hpp.
enum Clock : std::int32_t { LpfClock = 4, HpfClock = 5, ClockCount = 6 };

// Slots of storedDiscreteValues beyond the held sample's.
enum Stored : std::int32_t { StoredLpfState = 1, StoredHpfState = 2, DiscreteStateCount = 3 };

// The values saved at initialisation and given back by the initial
// equations, in slot order.
constexpr StartValueTable<16> startValueTable() {
  StartValueTable<16> t;
  t.filter<HighPassFilter>(offsetof(Auxiliaries, hpf));
  t.filter<LowPassFilter>(offsetof(Auxiliaries, lpf));
  t.output(1);  // firstTrigger
  t.auxiliaries(offsetof(Auxiliaries, outputHold.clock.firstTrigger));
  t.auxiliaries(offsetof(Auxiliaries, hold.clock.firstTrigger), 2);  // and ySample
  return t;
}
inline constexpr StartValueTable<16> StartValues = startValueTable();
static_assert(StartValues.slots() == 16);

// The discrete states in the order of comparison. A change of the held
// sample makes the driver iterate again; the filter states only move with
// their clocks.
inline constexpr DiscreteState DiscreteStates[] = {
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"zeroOrderHold.ySample", slotOf(offsetof(Auxiliaries, hold.value)), StoredYSample, 1, true},
};
static_assert(stateCount(DiscreteStates) == DiscreteStateCount);

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline SampledOutputs& outputs(const ModelCall& call) { return laidOver<SampledOutputs>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::istrel

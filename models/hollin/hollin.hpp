// Hollin: the plain continuous-time optimising controller. The measured
// objective is scaled and high-pass filtered, multiplied by a sine of the
// probe's frequency (the demodulation, with its own delayed start), low-pass
// filtered, and integrated with a negative gain into the set-point; the
// output is the weighted set-point plus a sine probe. No limiter, no
// averaging, no relations, no clocks, no discrete states.
//
// Its vectors as named records laid over them: the 21 parameters (DP), the
// three states (X, their derivatives in F at the same index), the 43
// auxiliaries (W) and the five cached values of its block. Every member sits
// at the index a host reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/continuous_filters.hpp"
#include "blocks/evaluation.hpp"
#include "blocks/layout.hpp"
#include "blocks/sine_source.hpp"
#include "kernel/model.hpp"

namespace velkor::hollin {

struct Parameters {
  double probeAmplitude;  // a; the demodulation amplitude is 2/a
  double probeFrequency;  // f; both filters cut off at 0.1 f
  double probePhase;
  double demodulationPhaseOffset;
  double integratorGain;  // k: der(Integrator.y) = -k LPF_2.xr
  double setpointGain;
  double probeGain;
  double probeOffset;
  double probeStartTime;
  double demodulationOffset;
  double demodulationStartTime;
  double lpf2StateStart;
  double reserved1;
  double hpfGain;
  double hpfRipple;  // HPF.A_ripple: only asserted positive
  double reserved2;
  double hpfNormalized;
  double reserved3;
  double reserved4;
  double hpfNominal;  // HPF.u_nominal
  double integratorStart;
};

struct States {
  double lpf2;        // LPF_2.xr
  double hpf;         // HPF.x[1]
  double integrator;  // Integrator.y
};

struct Auxiliaries {
  double constant0;
  double lpfCutoff;  // 0.1 f
  double constant2;
  double hpfCutoff;  // 0.1 f
  double probeSignal;
  SineWave probe;
  double hpfOutput;           // HPF.y
  double demodulationSignal;  // offset + (2/a) sine
  double demodulated;         // Demodulate.y = HPF.y * demodulation signal
  SineWave demodulation;
  double constant14;
  LowPassDesign lpf;   // LPF_2
  HighPassDesign hpf;  // HPF
  double negatedGain;  // -k
  double integratorConstants[5];
};

// The model's own doubles in its block.
struct Cache {
  double inverseAmplitude;            // 1/a
  double inverseRealPole;             // 1/LPF_2.realpol
  double inverseTimeConstantAtStart;  // 1/LPF_2.T of the initial equations
  double inverseNominal;              // 1/HPF.u_nominal of the derivatives
  double inverseTimeConstant;         // 1/LPF_2.T of the derivatives
};

static_assert(sizeof(Parameters) == 21 * sizeof(double));
static_assert(sizeof(States) == 3 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 43 * sizeof(double));
static_assert(sizeof(Cache) == 5 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, integratorStart)) == 20);
static_assert(slotOf(offsetof(Parameters, hpfNominal)) == 19);
static_assert(slotOf(offsetof(Auxiliaries, probe)) == 5);
static_assert(slotOf(offsetof(Auxiliaries, demodulated)) == 10);
static_assert(slotOf(offsetof(Auxiliaries, demodulation)) == 11);
static_assert(slotOf(offsetof(Auxiliaries, lpf.cutoff)) == 15);
static_assert(slotOf(offsetof(Auxiliaries, lpf.timeConstant)) == 22);
static_assert(slotOf(offsetof(Auxiliaries, hpf.cutoff)) == 26);
static_assert(slotOf(offsetof(Auxiliaries, hpf.cr)) == 33);
static_assert(slotOf(offsetof(Auxiliaries, hpf.deviation)) == 36);
static_assert(slotOf(offsetof(Auxiliaries, negatedGain)) == 37);

// Slots of timeEventReached.
enum TimeEvent : std::int32_t { DemodulationStart = 0, ProbeStart = 1, TimeEventCount = 2 };

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline States& states(const ModelCall& call) { return *reinterpret_cast<States*>(call.x); }
inline States& derivatives(const ModelCall& call) { return *reinterpret_cast<States*>(call.f); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}
inline Cache& cache(Evaluation& e) {
  return *reinterpret_cast<Cache*>(e.tables.modelCache().data());
}

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::hollin

// Fennick: a continuous-time, single-channel optimising controller with a
// sine probe: the probe channel of blocks/probe_channel.hpp (high-pass,
// optional low-pass, demodulation, LPF_2, optional one-period mean, limited
// integrator) with one output bound for both limits.
//
// Its vectors as named records laid over them: the 27 parameters (DP), the
// five states (X, their derivatives in F), the 67 auxiliaries (W) and the
// eleven doubles of its block, then the values it saves at initialisation
// and its discrete state. Every member sits at the index a host reads it by
// (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/layout.hpp"
#include "blocks/period_mean.hpp"
#include "blocks/probe_channel.hpp"
#include "blocks/start_values.hpp"
#include "kernel/model.hpp"

namespace velkor::fennick {

struct Parameters {
  double lpf2StateStart;
  double reserved1;
  double probeAmplitude;  // a
  double probeFrequency;  // f
  double probePhase;
  double demodulationPhaseOffset;
  double lpfInPath;
  double integratorGain;  // k
  double useMean;
  double outputBound;  // the set-point stays within [-bound + a, bound - a]
  ChannelSettings channel;
};

struct Auxiliaries {
  ChannelFront front;
  double constant10;
  double lowCutoff;  // 0.1 f
  double constant12;
  double frequency;           // f
  double negatedOutputBound;  // -outputBound
  ChannelOutput output;
  ChannelSignals channel;
};

struct Cache {
  double inverseAmplitude;
  RealPoles reciprocals;    // of realpol
  RealPoles startInverses;  // of T, for the initial equations
  ChannelRates rates;
  double pendingResetValue;
};

static_assert(sizeof(Parameters) == 27 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 67 * sizeof(double));
static_assert(sizeof(Cache) == 11 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, channel.hpfNominal)) == 22);
static_assert(slotOf(offsetof(Auxiliaries, front.lpf2.timeConstant)) == 9);
static_assert(slotOf(offsetof(Auxiliaries, output.limitedSetPoint)) == 15);
static_assert(slotOf(offsetof(Auxiliaries, output.probe)) == 17);
static_assert(slotOf(offsetof(Auxiliaries, channel.hpfOutput)) == 25);
static_assert(slotOf(offsetof(Auxiliaries, channel.hpf.root)) == 37);
static_assert(slotOf(offsetof(Auxiliaries, channel.meanOutput)) == 48);
static_assert(slotOf(offsetof(Auxiliaries, channel.uMin)) == 53);
static_assert(slotOf(offsetof(Auxiliaries, channel.lpf.timeConstant)) == 65);
static_assert(slotOf(offsetof(Cache, rates.meanTick)) == 9);

enum TimeEvent : std::int32_t { DemodulationStart = 0, ProbeStart = 1, TimeEventCount = 2 };
inline constexpr std::int32_t MeanClock = 0;
inline constexpr std::int32_t StoredMeanIntegral = 0;
inline constexpr std::int32_t RelationCount = 2;

// The values saved at initialisation: the integral and the mean.
constexpr StartValueTable<2> startValueTable() {
  StartValueTable<2> t;
  t.state(offsetof(ChannelStates, meanIntegral));
  t.auxiliaries(offsetof(Auxiliaries, channel.meanOutput));
  return t;
}
inline constexpr StartValueTable<2> StartValues = startValueTable();

// The discrete state: the mean's integral.
inline constexpr MeanIntegral MeanIntegrals[] = {
    {slotOf(offsetof(ChannelStates, meanIntegral)), StoredMeanIntegral, 0,
     slotOf(offsetof(Cache, pendingResetValue))},
};

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline ChannelStates& states(const ModelCall& call) {
  return *reinterpret_cast<ChannelStates*>(call.x);
}
inline ChannelStates& derivatives(const ModelCall& call) {
  return *reinterpret_cast<ChannelStates*>(call.f);
}
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}
inline Cache& cache(const EvaluationTables& t) {
  return *reinterpret_cast<Cache*>(t.modelCache().data());
}

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::fennick

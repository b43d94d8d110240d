// Fennick: a continuous-time, single-channel optimising controller with a
// sine probe: the probe channel of blocks/probe_channel.hpp (high-pass,
// optional low-pass, demodulation, LPF_2, optional one-period mean, limited
// integrator) with one output bound for both limits.
//
// Its vectors as named records laid over them: the 27 parameters (DP), the
// five states (X, their derivatives in F), the 67 auxiliaries (W) and the
// eleven doubles of its block. Every member sits at the index a host reads
// it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/probe_channel.hpp"
#include "blocks/restart_check.hpp"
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
  double lpf2Input;  // LPF_2.u
  double constant1;
  LowPassDesign lpf2;
  double constant10;
  double lowCutoff;  // 0.1 f
  double constant12;
  double frequency;           // f
  double negatedOutputBound;  // -outputBound
  double limitedSetPoint;     // Setpoint_limiter.y
  double probeSignal;
  SineWave probe;
  ChannelSignals channel;
};

struct Cache {
  double inverseAmplitude;
  double inverseLpfRealPole;
  double inverseLpf2RealPole;
  double inverseLpfTimeConstantAtStart;
  double inverseLpf2TimeConstantAtStart;
  ChannelRates rates;
  double pendingResetValue;
};

constexpr std::int32_t slotOf(std::size_t byteOffset) {
  return static_cast<std::int32_t>(byteOffset / sizeof(double));
}

static_assert(sizeof(Parameters) == 27 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 67 * sizeof(double));
static_assert(sizeof(Cache) == 11 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, channel.hpfNominal)) == 22);
static_assert(slotOf(offsetof(Auxiliaries, lpf2.timeConstant)) == 9);
static_assert(slotOf(offsetof(Auxiliaries, limitedSetPoint)) == 15);
static_assert(slotOf(offsetof(Auxiliaries, probe)) == 17);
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

// The saved start values: the integral and the mean.
enum StartValue : std::int32_t { StartMeanIntegral = 0, StartMeanOutput = 1, StartValueCount = 2 };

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
inline Cache& cache(BlockTables& t) { return *reinterpret_cast<Cache*>(t.modelCache.data()); }

void evaluateEquations(ModelCall& call);
void checkRestartConditions(Evaluation& e, CheckType type);
void applyPendingResets(double time, double* x, double* w, double* u, double* y,
                        InstanceModelData& block);

}  // namespace velkor::fennick

// Elmsway: two identical probe channels, QV_1 and QV_2, on one measured
// objective, each with its own output (Y[0] from QV_1, Y[1] from QV_2).
// Both probe with a sine of the same frequency; the default phases put the
// probes in quadrature, so that each channel's demodulation finds the
// gradient along its own output. Each channel is the probe channel of
// blocks/probe_channel.hpp with its own output bounds.
//
// Its vectors as named records laid over them: the 54 parameters (DP), the
// ten states (X, derivatives in F), the 148 auxiliaries (W) and the 22
// doubles of its block, then the values it saves at initialisation and its
// discrete states. A channel's entry of QV_1 is its QV_2 entry plus 22
// in DP, plus 72 in W and plus 5 in X. Every member sits at the index a host
// reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/layout.hpp"
#include "blocks/period_mean.hpp"
#include "blocks/probe_channel.hpp"
#include "blocks/start_values.hpp"
#include "kernel/model.hpp"

namespace velkor::elmsway {

struct ChannelParameters {
  double lpf2StateStart;
  double reserved1;
  double probePhase;
  double lpfInPath;
  double useMean;
  ChannelSettings settings;
};

struct Parameters {
  double probeAmplitude1;
  double integratorGain1;
  double probeAmplitude2;
  double integratorGain2;
  double probeFrequency;
  double demodulationPhaseOffset;
  double outputMax1, outputMin1;
  double outputMax2, outputMin2;
  ChannelParameters qv2;
  ChannelParameters qv1;
};

// A channel's auxiliaries before its signals record.
struct ChannelHead {
  ChannelFront front;
  double amplitude;    // probe_peak_amplitude
  double frequency;    // the probe frequency
  double phaseOffset;  // the demodulation shift
  double constant2;
  double lpf2CutoffSource;  // 0.1 f, copied into LPF_2.f_cut
  double constant3;
  double cutoff;  // f: the cut-off of HPF and LPF
  double gain;    // k
  double outputMax, outputMin;
  ChannelOutput output;
};

struct ChannelVariables {
  ChannelHead head;
  ChannelSignals signals;
};

struct Auxiliaries {
  double constant0;
  double lowCutoff;  // 0.1 f: the cut-off of both LPF_2
  double constant2;
  double frequency;
  ChannelVariables qv2;
  ChannelVariables qv1;
};

struct States {
  ChannelStates qv2;
  ChannelStates qv1;
};

struct Cache {
  double inverseAmplitude[2];   // QV_2, QV_1
  RealPoles reciprocals[2];     // of realpol: QV_2, QV_1
  RealPoles startInverses[2];   // of T for the initial equations: QV_2, QV_1
  ChannelRates rates[2];        // QV_2, QV_1
  double pendingResetValue[2];  // QV_1, QV_2
};

static_assert(sizeof(ChannelParameters) == 22 * sizeof(double));
static_assert(sizeof(Parameters) == 54 * sizeof(double));
static_assert(sizeof(ChannelVariables) == 72 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 148 * sizeof(double));
static_assert(sizeof(States) == 10 * sizeof(double));
static_assert(sizeof(Cache) == 22 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, qv2.settings.hpfNominal)) == 27);
static_assert(slotOf(offsetof(Parameters, qv1.settings.lpfStateStart)) == 52);
static_assert(slotOf(offsetof(Auxiliaries, qv2.head.front.lpf2.timeConstant)) == 13);
static_assert(slotOf(offsetof(Auxiliaries, qv2.head.output.limitedSetPoint)) == 24);
static_assert(slotOf(offsetof(Auxiliaries, qv2.head.output.probe.phase)) == 28);
static_assert(slotOf(offsetof(Auxiliaries, qv2.signals.hpf.root)) == 46);
static_assert(slotOf(offsetof(Auxiliaries, qv2.signals.meanOutput)) == 57);
static_assert(slotOf(offsetof(Auxiliaries, qv2.signals.lpfInPath)) == 75);
static_assert(slotOf(offsetof(Auxiliaries, qv1.head.output.limitedSetPoint)) == 96);
static_assert(slotOf(offsetof(Auxiliaries, qv1.signals.meanOutput)) == 129);
static_assert(slotOf(offsetof(Cache, rates[1].meanTick)) == 19);

// The two channels by their position in the vectors.
enum Side : std::size_t { QV2 = 0, QV1 = 1 };

// Slots of the block's tables.
enum TimeEvent : std::int32_t {
  DemodulationStart2 = 0,
  DemodulationStart1 = 1,
  ProbeStart1 = 2,
  ProbeStart2 = 3,
  TimeEventCount = 4,
};
// The values saved at initialisation: the integral and the mean of QV_1,
// then those of QV_2.
constexpr StartValueTable<4> startValueTable() {
  StartValueTable<4> t;
  t.state(offsetof(States, qv1.meanIntegral));
  t.auxiliaries(offsetof(Auxiliaries, qv1.signals.meanOutput));
  t.state(offsetof(States, qv2.meanIntegral));
  t.auxiliaries(offsetof(Auxiliaries, qv2.signals.meanOutput));
  return t;
}
inline constexpr StartValueTable<4> StartValues = startValueTable();

// The discrete states: the means' integrals, QV_1 first as the pending
// resets list them. A channel's integral is stored at its side's slot.
inline constexpr MeanIntegral MeanIntegrals[] = {
    {slotOf(offsetof(States, qv1.meanIntegral)), static_cast<std::int32_t>(QV1), 0,
     slotOf(offsetof(Cache, pendingResetValue[0]))},
    {slotOf(offsetof(States, qv2.meanIntegral)), static_cast<std::int32_t>(QV2), 1,
     slotOf(offsetof(Cache, pendingResetValue[1]))},
};

inline constexpr std::int32_t RelationCount = 4;
inline constexpr std::int32_t SampleSlots = 2;  // the mean clocks: QV_2, QV_1

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline States& states(const ModelCall& call) { return *reinterpret_cast<States*>(call.x); }
inline States& derivatives(const ModelCall& call) { return *reinterpret_cast<States*>(call.f); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}
inline Cache& cache(const EvaluationTables& t) {
  return *reinterpret_cast<Cache*>(t.modelCache().data());
}

// The one evaluation of the model (the driver's `evaluateEquations`).
void evaluateEquations(ModelCall& call);

}  // namespace velkor::elmsway

// Corvel's vectors as named records laid over them: the 25 parameters (DP),
// the three outputs (Y), the 699 auxiliaries (W) and the 224 saved start
// values of its block, with the clock slots, relations, time events,
// when-clauses and pre-value slots that its equations use. Every member sits
// at the index a host reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/square_wave.hpp"
#include "kernel/model.hpp"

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

struct Outputs {
  double sampleTrigger;
  double firstTrigger;
  double y;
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

// discreteLimIntegrator: the previous set-point plus the step, limited to the
// output bounds less the probe amplitude, taken by its zero-order hold.
struct LimitedIntegrator {
  SampleClock clock;  // the block's own clock; drives only its firstTrigger
  double upperBound;  // DP[11] - A
  double lowerBound;  // -DP[11] + A
  double uMax, uMin;
  double constants[3];  // 0, 2, 1
  double u;
  double limited;
  SampleClock holdClock;
  double ySample;  // discreteLimIntegrator.zeroOrderHold.ySample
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
  MovingAverageSources meanSources;
  double demodulationWave;
  double demodulatedSignal;
  double setPoint;  // pre of the held sample
  double probeWave;
  double unheldOutput;
  SquareWave probe;
  SquareWave demodulation;
  HighPassFilter hpf;
  LowPassFilter lpf;
  double negatedGain;  // -k
  double gainedAverage;
  RoundToStep round;
  StepLimiter stepLimiter;
  MovingAverage mean;
  SampledHold sampler;
  SampledHold outputHold;
  LimitedIntegrator integrator;
};

// The values saved at initialisation and restored by the initial equations,
// one slot each.
struct StartValues {
  double probePeriodStart, probeCount, demodulationPeriodStart, demodulationCount;
  double hpfFirstTrigger, hpfY, hpfState, hpfNewState, hpfNewStateCopy, hpfPreviousState;
  double lpfFirstTrigger, lpfY, lpfState, lpfNewState, lpfNewStateCopy, lpfPreviousState;
  double meanFirstTrigger, meanY, meanX[AverageLength - 1];
  double meanNewState, meanExtended[AverageLength];
  double samplerFirstTrigger, outputFirstTrigger, integratorFirstTrigger, holdFirstTrigger;
  double ySample;
  double firstTrigger;  // Y[1]
};

// The position of a member in its vector.
constexpr std::int32_t slotOf(std::size_t byteOffset) {
  return static_cast<std::int32_t>(byteOffset / sizeof(double));
}

static_assert(sizeof(Parameters) == 25 * sizeof(double));
static_assert(sizeof(Outputs) == 3 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 699 * sizeof(double));
static_assert(sizeof(StartValues) == 224 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, holdStartTime)) == 24);
static_assert(slotOf(offsetof(Auxiliaries, hpfCoefficient.feedback)) == 9);
static_assert(slotOf(offsetof(Auxiliaries, lpfCoefficient.feedback)) == 11);
static_assert(slotOf(offsetof(Auxiliaries, meanSources.denominator)) == 112);
static_assert(slotOf(offsetof(Auxiliaries, demodulationWave)) == 212);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 214);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 217);
static_assert(slotOf(offsetof(Auxiliaries, probe.count)) == 222);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.count)) == 228);
static_assert(slotOf(offsetof(Auxiliaries, hpf.clock.trigger)) == 232);
static_assert(slotOf(offsetof(Auxiliaries, hpf.state)) == 235);
static_assert(slotOf(offsetof(Auxiliaries, hpf.previousState)) == 240);
static_assert(slotOf(offsetof(Auxiliaries, lpf.numerator)) == 241);
static_assert(slotOf(offsetof(Auxiliaries, lpf.y)) == 247);
static_assert(slotOf(offsetof(Auxiliaries, lpf.previousState)) == 253);
static_assert(slotOf(offsetof(Auxiliaries, negatedGain)) == 254);
static_assert(slotOf(offsetof(Auxiliaries, round.roundTo)) == 256);
static_assert(slotOf(offsetof(Auxiliaries, round.roundToCopy)) == 262);
static_assert(slotOf(offsetof(Auxiliaries, stepLimiter.y)) == 268);
static_assert(slotOf(offsetof(Auxiliaries, mean.b)) == 269);
static_assert(slotOf(offsetof(Auxiliaries, mean.a)) == 369);
static_assert(slotOf(offsetof(Auxiliaries, mean.clock.period)) == 469);
static_assert(slotOf(offsetof(Auxiliaries, mean.y)) == 472);
static_assert(slotOf(offsetof(Auxiliaries, mean.x)) == 473);
static_assert(slotOf(offsetof(Auxiliaries, mean.newState)) == 574);
static_assert(slotOf(offsetof(Auxiliaries, mean.extended)) == 575);
static_assert(slotOf(offsetof(Auxiliaries, sampler.value)) == 678);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 682);
static_assert(slotOf(offsetof(Auxiliaries, integrator.upperBound)) == 686);
static_assert(slotOf(offsetof(Auxiliaries, integrator.u)) == 693);
static_assert(slotOf(offsetof(Auxiliaries, integrator.holdClock.period)) == 695);
static_assert(slotOf(offsetof(Auxiliaries, integrator.ySample)) == 698);

// Sample slots of the clocks.
enum Clock : std::int32_t {
  InitialBlockClock = 0,  // reserved: the initial block sets Y[0] without it
  BlockClock = 1,
  OutputClock = 2,
  HoldClock = 3,
  SamplerClock = 4,
  MeanClock = 5,
  LpfClock = 6,
  HpfClock = 7,
  IntegratorClock = 8,
  ClockCount = 9,
};

// Slots of storedDiscreteValues, where the pre values live.
enum Stored : std::int32_t {
  StoredYSample = 0,
  StoredProbeCount = 1,
  StoredLpfState = 2,
  StoredMeanStates = 3,  // MEAN.x[1] .. MEAN.x[99]: slots 3 .. 101
  StoredHpfState = 102,
  StoredDemodulationCount = 103,
  DiscreteStateCount = 104,
};

// Slots of timeEventReached; one more is reserved.
enum TimeEvent : std::int32_t { ProbeHalfPeriod = 0, DemodulationHalfPeriod = 1 };
inline constexpr std::int32_t TimeEventSlots = 3;

// The edge-triggered when-clauses (whenCondition, whenConditionPre).
enum WhenClause : std::int32_t {
  ProbePeriodStart = 0,
  ProbePeriodCount = 1,
  DemodulationPeriod = 2
};

inline constexpr std::int32_t RelationCount = 7;

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline Outputs& outputs(const ModelCall& call) { return *reinterpret_cast<Outputs*>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::corvel

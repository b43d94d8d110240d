// Dantry's vectors as named records laid over them: the 26 parameters (DP),
// the three outputs (Y), the 693 auxiliaries (W) and the 224 saved start
// values of its block, with the clock slots, time events, when-clauses and
// pre-value slots that its equations use. Every member sits at the index a
// host reads it by (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/block_variables.hpp"
#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/limited_hold.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/square_wave.hpp"
#include "kernel/model.hpp"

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

struct Outputs {
  double sampleTrigger;
  double firstTrigger;
  double y;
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
  double probeWave;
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

// The values saved at initialisation and restored by the initial equations,
// one slot each, in slot order.
struct StartValues {
  double averageFirstTrigger, averageX[AverageLength - 1];
  double averageNewState, averageExtended[AverageLength];
  double averageY;
  double demodulationPeriodStart, demodulationCount;
  FilterStartValues hpf;
  FilterStartValues lpf;
  double probePeriodStart, probeCount;
  double integratorFirstTrigger, holdFirstTrigger, ySample;
  double firstTrigger;  // Y[1]
  double samplerFirstTrigger, outputFirstTrigger;
};

static_assert(sizeof(Parameters) == 26 * sizeof(double));
static_assert(sizeof(Outputs) == 3 * sizeof(double));
static_assert(sizeof(Auxiliaries) == 693 * sizeof(double));
static_assert(sizeof(StartValues) == 224 * sizeof(double));
static_assert(slotOf(offsetof(Parameters, outputStartTime)) == 25);
static_assert(slotOf(offsetof(Auxiliaries, integratorClock.firstTrigger)) == 6);
static_assert(slotOf(offsetof(Auxiliaries, setPoint)) == 8);
static_assert(slotOf(offsetof(Auxiliaries, integrator.uMax)) == 11);
static_assert(slotOf(offsetof(Auxiliaries, integrator.u)) == 16);
static_assert(slotOf(offsetof(Auxiliaries, integrator.holdClock.period)) == 18);
static_assert(slotOf(offsetof(Auxiliaries, integrator.ySample)) == 21);
static_assert(slotOf(offsetof(Auxiliaries, probePeakAmplitude)) == 22);
static_assert(slotOf(offsetof(Auxiliaries, lpfCoefficient.feedback)) == 28);
static_assert(slotOf(offsetof(Auxiliaries, averageSources.denominator)) == 129);
static_assert(slotOf(offsetof(Auxiliaries, demodulationWave)) == 229);
static_assert(slotOf(offsetof(Auxiliaries, switchOutput)) == 232);
static_assert(slotOf(offsetof(Auxiliaries, probe.amplitude)) == 235);
static_assert(slotOf(offsetof(Auxiliaries, probe.count)) == 240);
static_assert(slotOf(offsetof(Auxiliaries, demodulation.count)) == 246);
static_assert(slotOf(offsetof(Auxiliaries, hpf.feedback)) == 248);
static_assert(slotOf(offsetof(Auxiliaries, hpf.state)) == 253);
static_assert(slotOf(offsetof(Auxiliaries, hpf.previousState)) == 258);
static_assert(slotOf(offsetof(Auxiliaries, lpf.numerator)) == 259);
static_assert(slotOf(offsetof(Auxiliaries, lpf.y)) == 265);
static_assert(slotOf(offsetof(Auxiliaries, lpf.previousState)) == 271);
static_assert(slotOf(offsetof(Auxiliaries, convergence.inBand)) == 272);
static_assert(slotOf(offsetof(Auxiliaries, convergence.upperThreshold)) == 277);
static_assert(slotOf(offsetof(Auxiliaries, average.b)) == 279);
static_assert(slotOf(offsetof(Auxiliaries, average.a)) == 379);
static_assert(slotOf(offsetof(Auxiliaries, average.clock.period)) == 479);
static_assert(slotOf(offsetof(Auxiliaries, average.y)) == 482);
static_assert(slotOf(offsetof(Auxiliaries, average.x)) == 483);
static_assert(slotOf(offsetof(Auxiliaries, average.newState)) == 584);
static_assert(slotOf(offsetof(Auxiliaries, sampler.value)) == 688);
static_assert(slotOf(offsetof(Auxiliaries, outputHold.value)) == 692);
static_assert(slotOf(offsetof(StartValues, averageY)) == 201);
static_assert(slotOf(offsetof(StartValues, hpf.y)) == 209);
static_assert(slotOf(offsetof(StartValues, lpf.previousState)) == 214);
static_assert(slotOf(offsetof(StartValues, probePeriodStart)) == 216);
static_assert(slotOf(offsetof(StartValues, ySample)) == 220);
static_assert(slotOf(offsetof(StartValues, outputFirstTrigger)) == 223);

// Sample slots of the clocks.
enum Clock : std::int32_t {
  InitialBlockClock = 0,  // the initial block's Y[0]; never ticks there
  BlockClock = 1,
  OutputClock = 2,
  HoldClock = 3,
  SamplerClock = 4,
  AverageClock = 5,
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
  StoredAverageStates = 3,  // AO.x[1] .. AO.x[99]: slots 3 .. 101
  StoredHpfState = 102,
  StoredDemodulationCount = 103,
  DiscreteStateCount = 104,
};

// Slots of timeEventReached.
enum TimeEvent : std::int32_t {
  ProbeHalfPeriod = 0,
  DemodulationHalfPeriod = 1,
  TimeEventCount = 2
};

// The edge-triggered when-clauses (whenCondition, whenConditionPre).
enum WhenClause : std::int32_t {
  ProbePeriodStart = 0,
  ProbePeriodCount = 1,
  DemodulationPeriod = 2,
  WhenClauseCount = 3,
};

inline constexpr std::int32_t RelationCount = 6;

inline Parameters& parameters(const ModelCall& call) {
  return *reinterpret_cast<Parameters*>(call.dp);
}
inline Outputs& outputs(const ModelCall& call) { return *reinterpret_cast<Outputs*>(call.y); }
inline Auxiliaries& auxiliaries(const ModelCall& call) {
  return *reinterpret_cast<Auxiliaries*>(call.w);
}

}  // namespace velkor::dantry

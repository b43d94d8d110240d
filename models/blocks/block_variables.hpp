// The rows that the shared blocks add to a model's table of variables. A
// block's record is consecutive doubles of W; its members are named
// "<prefix>.<member>" as the generated model names them, and described once
// here for every model that uses the block.
//
//   constexpr MemberNames HpfNames("HPF", HighPassMembers);
//   addMembers(table, HpfNames, HighPassMembers, offsetof(Auxiliaries, hpf));
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/layout.hpp"
#include "blocks/limited_hold.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/sine_source.hpp"
#include "blocks/square_wave.hpp"
#include "blocks/variable_table.hpp"
#include "kernel/model.hpp"

namespace velkor {

// One auxiliary of the table, at its byte offset in the model's record of W.
constexpr Variable auxiliaryAt(const char* name, std::size_t offset, VariableRole role,
                               const char* description, ValueType type = ValueType::Real) {
  return {name, VariableCategory::Auxiliary, slotOf(offset), type, role, 0, description};
}

// One member of a block's record.
struct Member {
  const char* name;
  VariableRole role;
  const char* description;
  ValueType type = ValueType::Real;
};

// "<prefix>.<member>" for each member, made at compile time.
template <std::size_t Count, std::size_t Length = 64>
struct MemberNames {
  char text[Count][Length] = {};

  consteval MemberNames(const char* prefix, const Member (&members)[Count]) {
    for (std::size_t i = 0; i < Count; ++i) {
      std::size_t n = 0;
      for (const char* c = prefix; *c; ++c) text[i][n++] = *c;
      text[i][n++] = '.';
      for (const char* c = members[i].name; *c; ++c) {
        if (n + 1 >= Length) throw "name too long";  // fails the constant evaluation
        text[i][n++] = *c;
      }
      text[i][n] = 0;
    }
  }
  constexpr const char* operator[](std::size_t i) const { return text[i]; }
};

// Adds the members of one record that starts at byte `offset` of W, named
// by `names` (MemberNames, or any other list of Count names).
template <std::size_t Capacity, std::size_t Count, class Names>
constexpr void addMembers(VariableTable<Capacity>& t, const Names& names,
                          const Member (&members)[Count], std::size_t offset) {
  for (std::size_t i = 0; i < Count; ++i)
    t.add(auxiliaryAt(names[i], offset + i * sizeof(double), members[i].role,
                      members[i].description, members[i].type));
}

inline constexpr Member ClockMembers[] = {
    {"samplePeriod", VariableRole::Constant, "Sample period of the clock"},
    {"sampleTrigger", VariableRole::Discrete, "True at a tick of the clock", ValueType::Boolean},
    {"firstTrigger", VariableRole::Discrete,
     "At each tick: whether it lies within half a period of the clock's start", ValueType::Boolean},
};

// SampledHold: a clock and the value it holds.
inline constexpr Member SampledHoldMembers[] = {
    ClockMembers[0],
    ClockMembers[1],
    ClockMembers[2],
    {"y", VariableRole::Discrete, "Value taken at each tick and held until the next"},
};

// SampledHold as a zero-order hold: its value is the sample it holds.
inline constexpr Member ZeroOrderHoldMembers[] = {
    ClockMembers[0],
    ClockMembers[1],
    ClockMembers[2],
    {"ySample", VariableRole::Discrete, "Value taken at each tick and held until the next"},
};

// HighPassFilter.
inline constexpr Member HighPassMembers[] = {
    {"a[1]", VariableRole::Constant, "Denominator coefficient a[1]"},
    {"a[2]", VariableRole::Constant, "Denominator coefficient a[2]: the feedback coefficient"},
    ClockMembers[0],
    ClockMembers[1],
    ClockMembers[2],
    {"y", VariableRole::Discrete, "High-pass filter output"},
    {"x[1]", VariableRole::Discrete, "Filter state"},
    {"nb", VariableRole::Constant, "Number of numerator coefficients"},
    {"na", VariableRole::Constant, "Number of denominator coefficients"},
    {"x1", VariableRole::Discrete, "Filter state of the latest tick"},
    {"xext[1]", VariableRole::Discrete, "Extended state: the latest state"},
    {"xext[2]", VariableRole::Discrete, "Extended state: the state before"},
};

// LowPassFilter.
inline constexpr Member LowPassMembers[] = {
    {"b[1]", VariableRole::Constant, "Numerator coefficient: one plus the feedback coefficient"},
    HighPassMembers[0],
    HighPassMembers[1],
    ClockMembers[0],
    ClockMembers[1],
    ClockMembers[2],
    {"y", VariableRole::Discrete, "Low-pass filter output, from the state before the tick"},
    HighPassMembers[6],
    HighPassMembers[7],
    HighPassMembers[8],
    HighPassMembers[9],
    HighPassMembers[10],
    HighPassMembers[11],
};

// SquareWave.
inline constexpr Member SquareWaveMembers[] = {
    {"amplitude", VariableRole::Constant, "Amplitude of the square wave"},
    {"frequency", VariableRole::Constant, "Frequency of the square wave"},
    {"phase_shift", VariableRole::Constant, "Phase shift of the square wave (rad)"},
    {"sine", VariableRole::Continuous,
     "sin(2 pi frequency time + phase_shift); read by no equation"},
    {"T_start", VariableRole::Discrete, "Start time of the current period"},
    {"count", VariableRole::Discrete, "Periods begun so far", ValueType::Integer},
};

// SineWave.
inline constexpr Member SineWaveMembers[] = {
    {"amplitude", VariableRole::Constant, "Amplitude of the sine"},
    {"frequency", VariableRole::Constant, "Frequency of the sine (Hz)"},
    {"phase", VariableRole::Constant, "Phase of the sine at its start time (rad)"},
};

// LimitedHold, under the prefix of the integrator.
inline constexpr Member LimitedHoldMembers[] = {
    {"upperBound", VariableRole::Constant, "Output bound less the probe amplitude"},
    {"lowerBound", VariableRole::Constant, "Negated output bound plus the probe amplitude"},
    {"limiter.uMax", VariableRole::Constant, "Upper limit of the set-point"},
    {"limiter.uMin", VariableRole::Constant, "Lower limit of the set-point"},
    {"limiter.zero", VariableRole::Constant, "Constant 0"},
    {"limiter.two", VariableRole::Constant, "Constant 2"},
    {"limiter.one", VariableRole::Constant, "Constant 1"},
    {"limiter.u", VariableRole::Discrete,
     "Weighted held set-point plus the step, before the limits"},
    {"limiter.y", VariableRole::Discrete, "Limited set-point"},
    {"zeroOrderHold.samplePeriod", VariableRole::Constant, "Sample period of the hold clock"},
    {"zeroOrderHold.sampleTrigger", VariableRole::Discrete, "True at a tick of the hold clock",
     ValueType::Boolean},
    {"zeroOrderHold.firstTrigger", VariableRole::Discrete,
     "At each tick: whether it lies within half a period of the hold clock's start",
     ValueType::Boolean},
    {"zeroOrderHold.ySample", VariableRole::Discrete, "Limited set-point taken at each update"},
};

// Each list names every double of its record, in order.
template <typename Record, std::size_t Count>
constexpr bool namesEveryMember(const Member (&)[Count]) {
  return sizeof(Record) == Count * sizeof(double);
}
static_assert(namesEveryMember<SampleClock>(ClockMembers));
static_assert(namesEveryMember<SampledHold>(SampledHoldMembers));
static_assert(namesEveryMember<SampledHold>(ZeroOrderHoldMembers));
static_assert(namesEveryMember<HighPassFilter>(HighPassMembers));
static_assert(namesEveryMember<LowPassFilter>(LowPassMembers));
static_assert(namesEveryMember<SquareWave>(SquareWaveMembers));
static_assert(namesEveryMember<SineWave>(SineWaveMembers));
static_assert(namesEveryMember<LimitedHold>(LimitedHoldMembers));

// Each of `count` consecutive auxiliaries from byte `offset` of W, named by
// `names`.
template <std::size_t Capacity, class Names>
constexpr void addIndexed(VariableTable<Capacity>& t, const Names& names, std::size_t count,
                          std::size_t offset, VariableRole role, const char* description) {
  for (std::size_t i = 0; i < count; ++i)
    t.add(auxiliaryAt(names[i], offset + i * sizeof(double), role, description));
}

// MovingAverage, under the prefix of the block ("AO", "MEAN").
inline constexpr Member AverageOutputMembers[] = {
    {"y", VariableRole::Discrete, "Moving average of the last 100 gradient estimates"}};
inline constexpr Member AverageTailMembers[] = {
    {"nb", VariableRole::Constant, "Number of numerator coefficients"},
    {"na", VariableRole::Constant, "Number of denominator coefficients"},
    {"x1", VariableRole::Discrete, "Moving-average state of the latest tick"},
};

struct AverageNames {
  IndexedNames<AverageLength> numerator, denominator;
  MemberNames<3> clock;
  MemberNames<1> output;
  IndexedNames<AverageLength - 1> states;
  MemberNames<3> tail;
  IndexedNames<AverageLength> extended;

  consteval explicit AverageNames(const char* prefix)
      : numerator(prefix, "b"),
        denominator(prefix, "a"),
        clock(prefix, ClockMembers),
        output(prefix, AverageOutputMembers),
        states(prefix, "x"),
        tail(prefix, AverageTailMembers),
        extended(prefix, "xext") {}
};

// The rows of a moving average at byte `offset` of W.
template <std::size_t Capacity>
constexpr void addAverage(VariableTable<Capacity>& t, const AverageNames& n, std::size_t offset) {
  using M = MovingAverage;
  using R = VariableRole;
  addIndexed(t, n.numerator, AverageLength, offset + offsetof(M, b), R::Constant,
             "Moving-average numerator coefficient");
  addIndexed(t, n.denominator, AverageLength, offset + offsetof(M, a), R::Constant,
             "Moving-average denominator coefficient");
  addMembers(t, n.clock, ClockMembers, offset + offsetof(M, clock));
  addMembers(t, n.output, AverageOutputMembers, offset + offsetof(M, y));
  addIndexed(t, n.states, AverageLength - 1, offset + offsetof(M, x), R::Discrete,
             "Moving-average state: an earlier gradient estimate");
  addMembers(t, n.tail, AverageTailMembers, offset + offsetof(M, numeratorSize));
  addIndexed(t, n.extended, AverageLength, offset + offsetof(M, extended), R::Discrete,
             "Moving-average extended state");
}

}  // namespace velkor

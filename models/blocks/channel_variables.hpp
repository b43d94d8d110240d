// The rows of a model's variable table that describe one probe channel (its
// settings, states, front, output stage and signals record) and the designs
// of the continuous filters, each name with the channel's prefix ("QV_2."
// or none), made at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/block_variables.hpp"
#include "blocks/parameter_rows.hpp"
#include "blocks/probe_channel.hpp"
#include "blocks/variable_table.hpp"

namespace velkor {

// "<first><second><name><last>" for each of Count rows (anything with a
// name), each at most Length - 1 characters.
template <std::size_t Count, std::size_t Length = 48>
struct PrefixedNames {
  // Starts out all zero, and the constructors write only the characters of a name, so the zero
  // after its last character is already there. No terminator is stored separately.
  char text[Count][Length] = {};

  // The middle part is empty here and adds no characters. The array is taken by reference with
  // exactly Count elements, so a list of another length does not compile.
  template <class Row>
  consteval PrefixedNames(const char* prefix, const Row (&rows)[Count])
      : PrefixedNames(prefix, "", rows) {}
  // Joins four parts per row. For the first state of a channel "QV_2.", the parts "der(", "QV_2.",
  // "LPF_2.xr" and ")" give "der(QV_2.LPF_2.xr)", 18 characters.
  template <class Row>
  consteval PrefixedNames(const char* first, const char* second, const Row (&rows)[Count],
                          const char* last = "") {
    for (std::size_t i = 0; i < Count; ++i) {
      std::size_t n = 0;
      for (const char* part : {first, second, rows[i].name, last})
        for (const char* c = part; *c; ++c) {
          // Keeps the last byte of the row free for the terminating zero. With Length 48 the 47th
          // character is written at n = 46, and a 48th, at n = 47, stops the compilation instead
          // of being cut off.
          if (n + 1 >= Length) throw "name too long";  // fails the constant evaluation
          text[i][n++] = *c;
        }
    }
  }
  // The pointer leads into this object and nothing is copied, so whatever keeps the pointer must
  // not outlive the object.
  constexpr const char* operator[](std::size_t i) const { return text[i]; }
};

// Rows with this text still have to be listed: addMembers places a member by its position in the
// list, so leaving one out would move every later name to the wrong double. In
// LowPassDesignMembers, "w_cut" is entry 4 and therefore lies 4 * 8 = 32 bytes into the record.
inline constexpr const char* UnreadConstant = "Constant of the blocks; read by no equation";

// LowPassDesign, under the prefix of its filter ("LPF_2.").
inline constexpr Member LowPassDesignMembers[] = {
    {"f_cut", VariableRole::Constant, "Cut-off frequency (Hz)"},
    {"constants[1]", VariableRole::Constant, UnreadConstant},
    {"constants[2]", VariableRole::Constant, UnreadConstant},
    {"constants[3]", VariableRole::Constant, UnreadConstant},
    {"w_cut", VariableRole::Constant, "Angular cut-off"},
    {"realpol", VariableRole::Constant, "Real pole"},
    {"constants[4]", VariableRole::Constant, UnreadConstant},
    {"T", VariableRole::Constant, "Time constant"},
};

// HighPassDesign, under the prefix "HPF.".
inline constexpr Member HighPassDesignMembers[] = {
    {"constants[1]", VariableRole::Constant, UnreadConstant},
    {"constants[2]", VariableRole::Constant, UnreadConstant},
    {"constants[3]", VariableRole::Constant, UnreadConstant},
    {"f_cut", VariableRole::Constant, "Cut-off frequency (Hz)"},
    {"constants[4]", VariableRole::Constant, UnreadConstant},
    {"constants[5]", VariableRole::Constant, UnreadConstant},
    {"constants[6]", VariableRole::Constant, UnreadConstant},
    {"constants[7]", VariableRole::Constant, UnreadConstant},
    {"constants[8]", VariableRole::Constant, UnreadConstant},
    {"constants[9]", VariableRole::Constant, UnreadConstant},
    {"cr[1]", VariableRole::Constant, "First-order coefficient of the Butterworth prototype"},
    {"r[1]", VariableRole::Constant, "Pole of the high-pass filter, fixed at initialisation"},
    {"uu[1]", VariableRole::Continuous, "Objective over its nominal value"},
    {"deviation", VariableRole::Continuous, "HPF.uu[1] less the filter state"},
};

// ChannelFront before the design of LPF_2, and ChannelOutput before the
// probe's sine.
inline constexpr Member FrontMembers[] = {
    {"LPF_2.u", VariableRole::Continuous, "Demodulator input times the demodulation signal"},
    {"constants[1]", VariableRole::Constant, UnreadConstant},
};
// Covers only the leading doubles of ChannelOutput; the sine's rows are placed separately through
// offsetof. The order here has to follow the record, since a swapped pair would still compile and
// give each value the other's name.
inline constexpr Member OutputMembers[] = {
    {"Setpoint_limiter.y", VariableRole::Continuous, "Set-point within its limits"},
    {"probeSignal", VariableRole::Continuous, "Probe: offset plus the sine once it has started"},
};

// The parts of ChannelSignals between the demodulation sine, the two filters
// and the last copy.
inline constexpr Member DemodulatorMembers[] = {
    {"demodulationInput", VariableRole::Continuous, "Demodulator input: LPF.xr or HPF.y"},
    {"demodulationSignal", VariableRole::Continuous,
     "Demodulation: offset plus the sine once it has started"},
};
// The name carries "HPF." itself because this list is given the channel's prefix alone, while the
// design's names get "HPF." as their second part.
inline constexpr Member HpfOutputMembers[] = {
    {"HPF.y", VariableRole::Continuous, "High-pass filtered objective"}};
// One unbroken run of 18 doubles that crosses three blocks, in the order of memory and not grouped
// by block. This is why constants of the mean stand on both sides of "Integrator.useMean". Only
// the start of the run is looked up in the record, so each entry depends on all those before it.
inline constexpr Member IntegratorMembers[] = {
    {"Integrator.k", VariableRole::Constant, "The negated integrator gain -k"},
    {"Integrator.constants[1]", VariableRole::Constant, UnreadConstant},
    {"Integrator.constants[2]", VariableRole::Constant, UnreadConstant},
    {"Integrator.constants[3]", VariableRole::Constant, UnreadConstant},
    {"Integrator.u", VariableRole::Continuous, "Integrator input: mean.y or LPF_2.xr"},
    {"mean.constants[1]", VariableRole::Constant, UnreadConstant},
    {"mean.constants[2]", VariableRole::Constant, UnreadConstant},
    {"Integrator.useMean", VariableRole::Constant, "Copy of useMean"},
    {"mean.y", VariableRole::Discrete, "Mean of LPF_2.xr over the last completed probe period"},
    {"mean.f", VariableRole::Constant, "Frequency of the mean clock (Hz)"},
    {"mean.constants[3]", VariableRole::Constant, UnreadConstant},
    {"mean.t_start", VariableRole::Constant,
     "Origin of the mean clock: the time of initialisation"},
    {"Setpoint_limiter.uMax", VariableRole::Constant, "Upper limit of the set-point"},
    {"Setpoint_limiter.uMin", VariableRole::Constant, "Lower limit of the set-point"},
    {"Setpoint_limiter.constants[1]", VariableRole::Constant, UnreadConstant},
    {"Setpoint_limiter.constants[2]", VariableRole::Constant, UnreadConstant},
    {"Setpoint_limiter.constants[3]", VariableRole::Constant, UnreadConstant},
    {"Setpoint_limiter.constants[4]", VariableRole::Constant, UnreadConstant},
};
inline constexpr Member LpfPathMembers[] = {
    {"LPF.inPath", VariableRole::Constant, "Copy of lpfInPath"}};

// ChannelStates. Their derivatives are named from them: a structured name
// has "der(" only at its start, so the channel's prefix goes inside,
// "der(QV_2.LPF_2.xr)".
inline constexpr Member StateMembers[] = {
    {"LPF_2.xr", VariableRole::State, "Low-pass filtered gradient estimate"},
    {"HPF.x[1]", VariableRole::State, "State of the high-pass filter"},
    {"Integrator.y", VariableRole::State, "Integrator output: the set-point before any limiter"},
    {"mean.integral", VariableRole::State, "Integral of LPF_2.xr over the current probe period"},
    {"LPF.xr", VariableRole::State, "Low-pass filtered objective"},
};

// These checks compare sizes only: eight entries must fill the record's doubles exactly. They
// catch a member added or removed on one side, but not two members that have changed places.
static_assert(namesEveryMember<LowPassDesign>(LowPassDesignMembers));
static_assert(namesEveryMember<HighPassDesign>(HighPassDesignMembers));
static_assert(namesEveryMember<ChannelStates>(StateMembers));
// The settings are rows of another type, so their number is worked out here by division. It must
// equal the number of doubles in ChannelSettings, because row k describes the double at DP[first +
// k].
static_assert(sizeof(rows::ChannelSettingRows) / sizeof(ParameterRow) ==
              doublesOf<ChannelSettings>());

// Every name of one channel, with its prefix.
struct ChannelNames {
  // The number in each type must equal the length of the list it is built from. When a list gains
  // or loses a row, the number has to change with it, or the constructor below no longer compiles.
  PrefixedNames<17> settings;
  // Both are built from StateMembers, so the same index gives a state and its own derivative.
  PrefixedNames<5> states, derivatives;
  PrefixedNames<2> front;
  PrefixedNames<8> lpf2;
  PrefixedNames<2> output;
  PrefixedNames<3> probe;
  PrefixedNames<2> demodulator;
  PrefixedNames<3> demodulation;
  PrefixedNames<1> hpfOutput;
  PrefixedNames<14> hpf;
  PrefixedNames<18> integrator;
  PrefixedNames<8> lpf;
  PrefixedNames<1> lpfPath;

  // Lists used twice get a different middle part: LowPassDesignMembers gives "QV_2.LPF_2.f_cut"
  // and "QV_2.LPF.f_cut", and SineWaveMembers serves both the probe and the demodulation. With an
  // empty prefix the names start at the block, as in "LPF.f_cut".
  consteval explicit ChannelNames(const char* prefix)
      : settings(prefix, rows::ChannelSettingRows),
        states(prefix, StateMembers),
        derivatives("der(", prefix, StateMembers, ")"),
        front(prefix, FrontMembers),
        lpf2(prefix, "LPF_2.", LowPassDesignMembers),
        output(prefix, OutputMembers),
        probe(prefix, "probe.", SineWaveMembers),
        demodulator(prefix, DemodulatorMembers),
        demodulation(prefix, "demodulation.", SineWaveMembers),
        hpfOutput(prefix, HpfOutputMembers),
        hpf(prefix, "HPF.", HighPassDesignMembers),
        integrator(prefix, IntegratorMembers),
        lpf(prefix, "LPF.", LowPassDesignMembers),
        lpfPath(prefix, LpfPathMembers) {}
};

// Rows named by `names` as DP[first], DP[first + 1], ...
template <std::size_t Capacity, std::size_t Count, std::size_t Length>
constexpr void addParameterRows(VariableTable<Capacity>& t,
                                const PrefixedNames<Count, Length>& names,
                                const ParameterRow (&rows)[Count], std::int32_t first) {
  // Name, role, start value and description all come from the same k. With first = 17, row 2
  // becomes DP[19].
  for (std::size_t k = 0; k < Count; ++k)
    t.add({names[k], VariableCategory::Parameter, first + static_cast<std::int32_t>(k),
           ValueType::Real, rows[k].role, rows[k].start, rows[k].description});
}

// The channel's settings from DP[first] on.
template <std::size_t Capacity>
constexpr void addChannelSettings(VariableTable<Capacity>& t, const ChannelNames& n,
                                  std::int32_t first) {
  // Takes 17 consecutive parameters, DP[first] to DP[first + 16], so the settings of a further
  // channel can begin at first + 17 at the earliest.
  addParameterRows(t, n.settings, rows::ChannelSettingRows, first);
}

// The first `count` of the five states from X[first] on, then their
// derivatives (a model without LPF and mean has the first three).
template <std::size_t Capacity>
constexpr void addChannelStates(VariableTable<Capacity>& t, const ChannelNames& n,
                                std::int32_t first, std::int32_t count = 5) {
  // `count` must not exceed five, the length of StateMembers. A smaller count drops entries from
  // the end, which is why the states of the mean and of LPF stand last: with count = 3 and first =
  // 5, the rows are X[5] to X[7].
  for (std::int32_t k = 0; k < count; ++k) {
    const Member& m = StateMembers[k];
    t.add({n.states[static_cast<std::size_t>(k)], VariableCategory::State, first + k,
           ValueType::Real, m.role, 0, m.description});
  }
  // A second loop, so that all the states of the channel come before its derivatives in the table.
  // The final value, first + k, is the index of the state that the row is the derivative of.
  for (std::int32_t k = 0; k < count; ++k)
    t.add({n.derivatives[static_cast<std::size_t>(k)], VariableCategory::Derivative, first + k,
           ValueType::Real, VariableRole::Derivative, 0, "Time derivative of the state",
           first + k});
}

// The records of the channel at byte offsets of W.
template <std::size_t Capacity>
constexpr void addChannelFront(VariableTable<Capacity>& t, const ChannelNames& n,
                               std::size_t offset) {
  addMembers(t, n.front, FrontMembers, offset);
  // The design's position comes from the record itself, not from the length of FrontMembers, so it
  // stays right if the layout between the two changes.
  addMembers(t, n.lpf2, LowPassDesignMembers, offset + offsetof(ChannelFront, lpf2));
}
template <std::size_t Capacity>
constexpr void addChannelOutput(VariableTable<Capacity>& t, const ChannelNames& n,
                                std::size_t offset) {
  // Relies on the two values being the first doubles of ChannelOutput, as no offsetof is applied.
  addMembers(t, n.output, OutputMembers, offset);
  addMembers(t, n.probe, SineWaveMembers, offset + offsetof(ChannelOutput, probe));
}
template <std::size_t Capacity>
constexpr void addChannelSignals(VariableTable<Capacity>& t, const ChannelNames& n,
                                 std::size_t offset) {
  using S = ChannelSignals;
  // Likewise counts from the very start of ChannelSignals; each part after it is located by its
  // own member.
  addMembers(t, n.demodulator, DemodulatorMembers, offset);
  addMembers(t, n.demodulation, SineWaveMembers, offset + offsetof(S, demodulation));
  addMembers(t, n.hpfOutput, HpfOutputMembers, offset + offsetof(S, hpfOutput));
  addMembers(t, n.hpf, HighPassDesignMembers, offset + offsetof(S, hpf));
  // The 18 rows run on from negatedGain without a further lookup: "mean.f" is entry 9 and so is
  // read 72 bytes after it. A double inserted into this stretch of the record needs its row at the
  // same place in IntegratorMembers.
  addMembers(t, n.integrator, IntegratorMembers, offset + offsetof(S, negatedGain));
  addMembers(t, n.lpf, LowPassDesignMembers, offset + offsetof(S, lpf));
  addMembers(t, n.lpfPath, LpfPathMembers, offset + offsetof(S, lpfInPath));
}

}  // namespace velkor

// The rows of a model's variable table that describe one probe channel:
// its signals record, its settings and its states, each name with the
// channel's prefix ("QV_2." or none), made at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/probe_channel.hpp"
#include "blocks/variable_table.hpp"

namespace velkor {

// "<prefix><name>" for each of Count names, each at most Length - 1
// characters.
template <std::size_t Count, std::size_t Length = 48>
struct PrefixedNames {
  char text[Count][Length] = {};

  consteval PrefixedNames(const char* prefix, const char* const (&names)[Count]) {
    for (std::size_t i = 0; i < Count; ++i) {
      std::size_t n = 0;
      for (const char* c = prefix; *c; ++c) text[i][n++] = *c;
      for (const char* c = names[i]; *c; ++c) {
        if (n + 1 >= Length) throw "name too long";  // fails the constant evaluation
        text[i][n++] = *c;
      }
      text[i][n] = 0;
    }
  }
  constexpr const char* operator[](std::size_t i) const { return text[i]; }
};

inline constexpr const char* ChannelSignalNames[47] = {
    "demodulationInput",
    "demodulationSignal",
    "demodulation.amplitude",
    "demodulation.frequency",
    "demodulation.phase",
    "HPF.y",
    "HPF.constants[1]",
    "HPF.constants[2]",
    "HPF.constants[3]",
    "HPF.f_cut",
    "HPF.constants[4]",
    "HPF.constants[5]",
    "HPF.constants[6]",
    "HPF.constants[7]",
    "HPF.constants[8]",
    "HPF.constants[9]",
    "HPF.cr[1]",
    "HPF.r[1]",
    "HPF.uu[1]",
    "HPF.deviation",
    "Integrator.k",
    "Integrator.constants[1]",
    "Integrator.constants[2]",
    "Integrator.constants[3]",
    "Integrator.u",
    "mean.constants[1]",
    "mean.constants[2]",
    "Integrator.useMean",
    "mean.y",
    "mean.f",
    "mean.constants[3]",
    "mean.t_start",
    "Setpoint_limiter.uMax",
    "Setpoint_limiter.uMin",
    "Setpoint_limiter.constants[1]",
    "Setpoint_limiter.constants[2]",
    "Setpoint_limiter.constants[3]",
    "Setpoint_limiter.constants[4]",
    "LPF.f_cut",
    "LPF.constants[1]",
    "LPF.constants[2]",
    "LPF.constants[3]",
    "LPF.w_cut",
    "LPF.realpol",
    "LPF.constants[4]",
    "LPF.T",
    "LPF.inPath",
};

inline constexpr const char* ChannelSettingNames[17] = {
    "setpointGain",   "probeGain",          "probeOffset",
    "probeStartTime", "demodulationOffset", "demodulationStartTime",
    "hpfGain",        "HPF.A_ripple",       "reserved2",
    "HPF.normalized", "reserved3",          "reserved4",
    "HPF.u_nominal",  "integratorStart",    "meanIntegralStart",
    "lpfStateStart",  "reserved5"};

inline constexpr const char* ChannelStateNames[5] = {"LPF_2.xr", "HPF.x[1]", "Integrator.y",
                                                     "mean.integral", "LPF.xr"};
inline constexpr const char* ChannelDerivativeNames[5] = {
    "der(LPF_2.xr)", "der(HPF.x[1])", "der(Integrator.y)", "der(mean.integral)", "der(LPF.xr)"};

inline constexpr const char* LowPassNames[8] = {
    "LPF_2.f_cut", "LPF_2.constants[1]", "LPF_2.constants[2]", "LPF_2.constants[3]",
    "LPF_2.w_cut", "LPF_2.realpol",      "LPF_2.constants[4]", "LPF_2.T"};

// The description and role of signal k of ChannelSignals.
struct SignalRow {
  const char* description;
  VariableRole role;
};
constexpr SignalRow channelSignalRow(std::size_t k) {
  using R = VariableRole;
  switch (k) {
    case 0:
      return {"Demodulator input: LPF.xr or HPF.y", R::Continuous};
    case 1:
      return {"Demodulation: offset plus the sine once it has started", R::Continuous};
    case 2:
      return {"Amplitude of the demodulation sine, 2/a", R::Constant};
    case 3:
      return {"Frequency of the demodulation sine (Hz)", R::Constant};
    case 4:
      return {"Phase of the demodulation sine at its start", R::Constant};
    case 5:
      return {"High-pass filtered objective", R::Continuous};
    case 9:
      return {"Cut-off frequency of HPF (Hz)", R::Constant};
    case 16:
      return {"First-order coefficient of the Butterworth prototype", R::Constant};
    case 17:
      return {"Pole of the high-pass filter, fixed at initialisation", R::Constant};
    case 18:
      return {"Objective over its nominal value", R::Continuous};
    case 19:
      return {"HPF.uu[1] less the filter state", R::Continuous};
    case 20:
      return {"The negated integrator gain -k", R::Constant};
    case 24:
      return {"Integrator input: mean.y or LPF_2.xr", R::Continuous};
    case 27:
      return {"Copy of useMean", R::Constant};
    case 28:
      return {"Mean of LPF_2.xr over the last completed probe period", R::Discrete};
    case 29:
      return {"Frequency of the mean clock (Hz)", R::Constant};
    case 31:
      return {"Origin of the mean clock: the time of initialisation", R::Constant};
    case 32:
      return {"Upper limit of the set-point", R::Constant};
    case 33:
      return {"Lower limit of the set-point", R::Constant};
    case 38:
      return {"Cut-off frequency of LPF (Hz)", R::Constant};
    case 42:
      return {"Angular cut-off of LPF", R::Constant};
    case 43:
      return {"Real pole of LPF", R::Constant};
    case 45:
      return {"Time constant of LPF", R::Constant};
    case 46:
      return {"Copy of lpfInPath", R::Constant};
    default:
      return {"Constant of the blocks; read by no equation", R::Constant};
  }
}

template <std::size_t Capacity, std::size_t Length>
constexpr void addChannelSignals(VariableTable<Capacity>& t, const PrefixedNames<47, Length>& names,
                                 std::int32_t firstW) {
  for (std::size_t k = 0; k < 47; ++k) {
    const SignalRow row = channelSignalRow(k);
    t.add({names[k], VariableCategory::Auxiliary, firstW + static_cast<std::int32_t>(k),
           ValueType::Real, row.role, 0, row.description});
  }
}

template <std::size_t Capacity, std::size_t Length>
constexpr void addLowPass(VariableTable<Capacity>& t, const PrefixedNames<8, Length>& names,
                          std::int32_t firstW) {
  for (std::size_t k = 0; k < 8; ++k) {
    const bool computed = k == 0 || k == 4 || k == 5 || k == 7;
    t.add({names[k], VariableCategory::Auxiliary, firstW + static_cast<std::int32_t>(k),
           ValueType::Real, VariableRole::Constant, 0,
           computed ? "Cut-off, angular cut-off, real pole or time constant of LPF_2"
                    : "Constant of the blocks; read by no equation"});
  }
}

// Settings with their defaults; the roles say which take full effect when
// changed after initialisation.
template <std::size_t Capacity, std::size_t Length>
constexpr void addChannelSettings(VariableTable<Capacity>& t,
                                  const PrefixedNames<17, Length>& names, std::int32_t firstDp,
                                  double hpfGain) {
  constexpr double defaults[17] = {1, 1, 0, 0, 0, 0, 2, 0.5, 0, 1, 0, 0, 1, 0, 0, 0, 0};
  constexpr bool tunable[17] = {true,  true,  true,  true,  true,  true,  true,  false, false,
                                false, false, false, false, false, false, false, false};
  constexpr const char* descriptions[17] = {
      "Weight of the limited set-point in the output",
      "Weight of the probe in the output",
      "Constant added to the probe sine",
      "Time at which the probe sine starts",
      "Constant added to the demodulation sine",
      "Time at which the demodulation sine starts",
      "Gain of the high-pass filter",
      "Pass-band ripple of the high-pass filter; must be positive",
      "Reserved; read by no equation",
      "Normalised prototype of the high-pass design (no effect at order 1)",
      "Reserved; read by no equation",
      "Reserved; read by no equation",
      "Nominal input of the high-pass filter; must be positive",
      "Start value of Integrator.y",
      "Start value of mean.integral",
      "Start value of LPF.xr before its steady state replaces it",
      "Reserved; read by no equation"};
  for (std::size_t k = 0; k < 17; ++k)
    t.add({names[k], VariableCategory::Parameter, firstDp + static_cast<std::int32_t>(k),
           ValueType::Real, tunable[k] ? VariableRole::TunableParameter : VariableRole::Parameter,
           k == 6 ? hpfGain : defaults[k], descriptions[k]});
}

template <std::size_t Capacity, std::size_t Length>
constexpr void addChannelStates(VariableTable<Capacity>& t, const PrefixedNames<5, Length>& states,
                                const PrefixedNames<5, Length>& derivatives, std::int32_t firstX) {
  constexpr const char* meanings[5] = {"Low-pass filtered gradient estimate",
                                       "State of the high-pass filter", "Set-point before limiting",
                                       "Integral of LPF_2.xr over the current probe period",
                                       "Low-pass filtered objective"};
  for (std::int32_t k = 0; k < 5; ++k)
    t.add({states[static_cast<std::size_t>(k)], VariableCategory::State, firstX + k,
           ValueType::Real, VariableRole::State, 0, meanings[k]});
  for (std::int32_t k = 0; k < 5; ++k)
    t.add({derivatives[static_cast<std::size_t>(k)], VariableCategory::Derivative, firstX + k,
           ValueType::Real, VariableRole::Derivative, 0, "Time derivative of the state",
           firstX + k});
}

}  // namespace velkor

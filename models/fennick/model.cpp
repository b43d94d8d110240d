// Fennick's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description), its
// Jacobian column groups and its entry points.
#include "blocks/channel_variables.hpp"
#include "fennick/fennick.hpp"

namespace velkor {
namespace fennick {
namespace {

using Category = VariableCategory;
using Role = VariableRole;
using Table = VariableTable<160>;

constexpr Variable parameter(std::int32_t index, const char* name, double start, Role role,
                             const char* description) {
  return {name, Category::Parameter, index, ValueType::Real, role, start, description};
}

constexpr Variable auxiliary(const char* name, std::size_t offset, Role role,
                             const char* description) {
  return {name, Category::Auxiliary, slotOf(offset), ValueType::Real, role, 0, description};
}

constexpr PrefixedNames<47> SignalNames("", ChannelSignalNames);
constexpr PrefixedNames<17> SettingNames("", ChannelSettingNames);
constexpr PrefixedNames<5> StateNames("", ChannelStateNames);
constexpr PrefixedNames<5> DerivativeNames("", ChannelDerivativeNames);
constexpr PrefixedNames<8> LowPass2Names("", LowPassNames);

constexpr void addParameters(Table& t) {
  t.add(parameter(0, "lpf2StateStart", 0, Role::Parameter,
                  "Start value of LPF_2.xr before its steady state replaces it"));
  t.add(parameter(1, "reserved1", 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(2, "probe_peak_amplitude", 0.1, Role::TunableParameter,
                  "Probe amplitude a; the demodulation amplitude is 2/a and the limiter margin a"));
  t.add(parameter(3, "probeFrequency", 1, Role::Parameter,
                  "Probe frequency f (Hz): cut-off of HPF and LPF, 0.1 f that of LPF_2, 1/f the "
                  "averaging period"));
  t.add(parameter(4, "probePhase", 0, Role::TunableParameter, "Phase of the probe sine (rad)"));
  t.add(parameter(5, "demodulationPhaseOffset", 0, Role::TunableParameter,
                  "Phase of the demodulation sine beyond the probe's (rad)"));
  t.add(parameter(6, "lpfInPath", 1, Role::TunableParameter,
                  "Non-zero: the demodulator takes LPF.xr; zero: HPF.y"));
  t.add(parameter(7, "integratorGain", 0.1, Role::TunableParameter,
                  "Gain k: the set-point moves at -k times the integrator input"));
  t.add(parameter(8, "useMean", 0, Role::TunableParameter,
                  "Non-zero: the integrator takes the one-period mean; zero: LPF_2.xr"));
  t.add(parameter(9, "outputBound", 1e31, Role::Parameter,
                  "Bound ymax: the set-point stays within [-ymax + a, ymax - a]"));
  addChannelSettings(t, SettingNames, 10, 2);
}

constexpr void addSignals(Table& t) {
  t.add({"u", Category::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
  t.add({"y", Category::Output, 0, ValueType::Real, Role::Output, 0,
         "Controller output: the weighted limited set-point plus the weighted probe"});
  addChannelStates(t, StateNames, DerivativeNames, 0);
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  const char* constant = "Constant of the blocks; read by no equation";
  t.add(auxiliary("LPF_2.u", offsetof(A, front.lpf2Input), Role::Continuous,
                  "Demodulator input times the demodulation signal"));
  t.add(auxiliary("constants[1]", offsetof(A, front.constant1), Role::Constant, constant));
  addLowPass(t, LowPass2Names, slotOf(offsetof(A, front.lpf2)));
  t.add(auxiliary("constants[2]", offsetof(A, constant10), Role::Constant, constant));
  t.add(auxiliary("lpf2Cutoff", offsetof(A, lowCutoff), Role::Constant,
                  "Cut-off frequency of LPF_2, 0.1 f"));
  t.add(auxiliary("constants[3]", offsetof(A, constant12), Role::Constant, constant));
  t.add(auxiliary("channelFrequency", offsetof(A, frequency), Role::Constant,
                  "Probe frequency: cut-off of HPF and LPF"));
  t.add(auxiliary("negativeOutputBound", offsetof(A, negatedOutputBound), Role::Constant,
                  "The negated output bound"));
  t.add(auxiliary("Setpoint_limiter.y", offsetof(A, output.limitedSetPoint), Role::Continuous,
                  "Set-point within its limits"));
  t.add(auxiliary("probeSignal", offsetof(A, output.probeSignal), Role::Continuous,
                  "Probe: offset plus the sine once it has started"));
  const std::size_t d = sizeof(double);
  t.add(auxiliary("probe.amplitude", offsetof(A, output.probe), Role::Constant,
                  "Amplitude of the probe"));
  t.add(auxiliary("probe.frequency", offsetof(A, output.probe) + d, Role::Constant,
                  "Frequency of the probe (Hz)"));
  t.add(auxiliary("probe.phase", offsetof(A, output.probe) + 2 * d, Role::Constant,
                  "Phase of the probe at its start"));
  addChannelSignals(t, SignalNames, slotOf(offsetof(A, channel)));
}

constexpr Table makeVariables() {
  Table t;
  addParameters(t);
  addSignals(t);
  addAuxiliaries(t);
  return t;
}

constexpr Table Variables = makeVariables();

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y,
// mean.integral}, {HPF.x[1]}, {LPF.xr}.
constexpr std::int32_t JacobianGroups[] = {3, 3, 1, 3, 4, 1, 2, 1, 5};
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 1, 0, 2, 2, 0, 0, 2, 5, 0, 0, 0, 5};

constexpr ModelShape Shape{
    .nx = 5,
    .nu = 1,
    .ny = 1,
    .nw = 67,
    .ndp = 27,
    .nsp = 0,
    .nrel = RelationCount,
    .ncross = RelationCount,
    .nsample = 1,
    .nwhen = 0,
    .ndiscrete = 1,
    .npre = StartValues.slots(),
    .ntimeEvents = TimeEventCount,
    .ncache = sizeof(Cache) / sizeof(double),
    .npendingResets = 1,
    .eventDimension2 = TimeEventCount,
};

}  // namespace
}  // namespace fennick

const ModelDefinition theModel{
    .identifier = "Fennick",
    .guid = "{c41f9a06-83d2-4b7e-a5f0-6e18d2937b4c}",
    .description =
        "Continuous-time single-channel optimising controller with a sine probe, band-limited "
        "demodulation, optional one-period averaging and a limited integrator",
    .shape = fennick::Shape,
    .variables = fennick::Variables.view(),
    .jacobianGroups = fennick::JacobianGroups,
    .jacobianRows = fennick::JacobianRows,
    .evaluateEquations = fennick::evaluateEquations,
    .applyPendingResets = pendingResetsOf<fennick::MeanIntegrals>,
};

}  // namespace velkor

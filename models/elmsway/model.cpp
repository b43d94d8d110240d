// Elmsway's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description), its
// Jacobian column groups and its entry points.
#include <numbers>

#include "blocks/channel_variables.hpp"
#include "elmsway/elmsway.hpp"

namespace velkor {
namespace elmsway {
namespace {

using Category = VariableCategory;
using Role = VariableRole;
using Table = VariableTable<320>;

constexpr Variable parameter(std::int32_t index, const char* name, double start, Role role,
                             const char* description) {
  return {name, Category::Parameter, index, ValueType::Real, role, start, description};
}

constexpr Variable auxiliary(const char* name, std::int32_t index, Role role,
                             const char* description) {
  return {name, Category::Auxiliary, index, ValueType::Real, role, 0, description};
}

constexpr const char* ChannelParameterNames[5] = {"lpf2StateStart", "reserved1", "probePhase",
                                                  "lpfInPath", "useMean"};
constexpr const char* HeadNames[25] = {"LPF_2.u",
                                       "constants[1]",
                                       "LPF_2.f_cut",
                                       "LPF_2.constants[1]",
                                       "LPF_2.constants[2]",
                                       "LPF_2.constants[3]",
                                       "LPF_2.w_cut",
                                       "LPF_2.realpol",
                                       "LPF_2.constants[4]",
                                       "LPF_2.T",
                                       "probe_peak_amplitude",
                                       "frequency",
                                       "demodulationShift",
                                       "constants[2]",
                                       "lpf2Cutoff",
                                       "constants[3]",
                                       "channelCutoff",
                                       "k",
                                       "outputMax",
                                       "outputMin",
                                       "Setpoint_limiter.y",
                                       "probeSignal",
                                       "probe.amplitude",
                                       "probe.frequency",
                                       "probe.phase"};

// Every name of one channel, with its prefix.
struct ChannelNames {
  PrefixedNames<5> parameters;
  PrefixedNames<17> settings;
  PrefixedNames<5> states, derivatives;
  PrefixedNames<25> head;
  PrefixedNames<47> signals;

  consteval explicit ChannelNames(const char* prefix)
      : parameters(prefix, ChannelParameterNames),
        settings(prefix, ChannelSettingNames),
        states(prefix, ChannelStateNames),
        derivatives(prefix, ChannelDerivativeNames),
        head(prefix, HeadNames),
        signals(prefix, ChannelSignalNames) {}
};

constexpr ChannelNames NamesQv2("QV_2."), NamesQv1("QV_1.");

constexpr void addChannelParameters(Table& t, const ChannelNames& n, std::int32_t first,
                                    double probePhase) {
  t.add(parameter(first, n.parameters[0], 0, Role::Parameter,
                  "Start value of LPF_2.xr before its steady state replaces it"));
  t.add(parameter(first + 1, n.parameters[1], 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(first + 2, n.parameters[2], probePhase, Role::TunableParameter,
                  "Phase of the probe sine (rad)"));
  t.add(parameter(first + 3, n.parameters[3], 1, Role::TunableParameter,
                  "Non-zero: the demodulator takes LPF.xr; zero: HPF.y"));
  t.add(parameter(first + 4, n.parameters[4], 0, Role::TunableParameter,
                  "Non-zero: the integrator takes the one-period mean; zero: LPF_2.xr"));
  addChannelSettings(t, n.settings, first + 5, 2);
}

constexpr void addParameters(Table& t) {
  t.add(parameter(0, "probeAmplitude1", 0.1, Role::TunableParameter,
                  "Probe amplitude of QV_1; also its limiter margin"));
  t.add(parameter(1, "integratorGain1", 0.1, Role::TunableParameter, "Integrator gain of QV_1"));
  t.add(parameter(2, "probeAmplitude2", 0.1, Role::TunableParameter,
                  "Probe amplitude of QV_2; also its limiter margin"));
  t.add(parameter(3, "integratorGain2", 0.1, Role::TunableParameter, "Integrator gain of QV_2"));
  t.add(parameter(4, "probeFrequency", 1, Role::Parameter,
                  "Probe frequency f (Hz) of both channels: cut-off of HPF and LPF, 0.1 f that "
                  "of LPF_2"));
  t.add(parameter(5, "demodulationPhaseOffset", 0, Role::TunableParameter,
                  "Phase of each demodulation sine beyond its probe's (rad)"));
  t.add(parameter(6, "outputMax1", 1e31, Role::Parameter, "Upper bound of the QV_1 output"));
  t.add(parameter(7, "outputMin1", -1e31, Role::Parameter, "Lower bound of the QV_1 output"));
  t.add(parameter(8, "outputMax2", 1e31, Role::Parameter, "Upper bound of the QV_2 output"));
  t.add(parameter(9, "outputMin2", -1e31, Role::Parameter, "Lower bound of the QV_2 output"));
  addChannelParameters(t, NamesQv2, 10, std::numbers::pi / 2);
  addChannelParameters(t, NamesQv1, 32, 0);
}

constexpr void addSignals(Table& t) {
  t.add({"u", Category::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
  t.add({"QV_1.y", Category::Output, 0, ValueType::Real, Role::Output, 0, "Output of QV_1"});
  t.add({"QV_2.y", Category::Output, 1, ValueType::Real, Role::Output, 0, "Output of QV_2"});
  addChannelStates(t, NamesQv2.states, NamesQv2.derivatives, 0);
  addChannelStates(t, NamesQv1.states, NamesQv1.derivatives, 5);
}

constexpr Role headRole(std::size_t k) {
  return k == 0 || k == 20 || k == 21 ? Role::Continuous : Role::Constant;
}

constexpr void addChannelAuxiliaries(Table& t, const ChannelNames& n, std::int32_t first) {
  for (std::size_t k = 0; k < 25; ++k)
    t.add(auxiliary(n.head[k], first + static_cast<std::int32_t>(k), headRole(k),
                    headRole(k) == Role::Continuous
                        ? "Signal of the channel"
                        : "Parameter value or constant of the channel"));
  addChannelSignals(t, n.signals, first + 25);
}

constexpr void addAuxiliaries(Table& t) {
  const char* constant = "Constant of the blocks; read by no equation";
  t.add(auxiliary("constants[1]", 0, Role::Constant, constant));
  t.add(auxiliary("lpf2Cutoff", 1, Role::Constant, "Cut-off frequency of both LPF_2, 0.1 f"));
  t.add(auxiliary("constants[2]", 2, Role::Constant, constant));
  t.add(auxiliary("frequency", 3, Role::Constant, "Probe frequency"));
  addChannelAuxiliaries(t, NamesQv2, 4);
  addChannelAuxiliaries(t, NamesQv1, 76);
}

constexpr Table makeVariables() {
  Table t;
  addParameters(t);
  addSignals(t);
  addAuxiliaries(t);
  return t;
}

constexpr Table Variables = makeVariables();

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y and
// mean.integral of both channels}, {both HPF.x[1]}, {both LPF.xr}.
constexpr std::int32_t JacobianGroups[] = {3, 6, 1, 3, 4, 6, 8, 9, 2, 2, 7, 2, 5, 10};
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 1, 0, 6,  0, 6, 6, 0,  //
                                         2, 2, 0, 0, 2, 7,  7, 0, 0, 7,  //
                                         5, 0, 0, 0, 5, 10, 0, 0, 0, 10};

constexpr ModelShape Shape{
    .nx = 10,
    .nu = 1,
    .ny = 2,
    .nw = 148,
    .ndp = 54,
    .nsp = 0,
    .nrel = RelationCount,
    .ncross = RelationCount,
    .nsample = SampleSlots,
    .nwhen = 0,
    .ndiscrete = 2,
    .npre = StartValues.slots(),
    .ntimeEvents = TimeEventCount,
    .ncache = sizeof(Cache) / sizeof(double),
    .npendingResets = 2,
    .eventDimension2 = TimeEventCount,
};

}  // namespace
}  // namespace elmsway

const ModelDefinition theModel{
    .identifier = "Elmsway",
    .guid = "{9b2e5c71-0f4d-4a38-b6e2-d1a7c3f85e20}",
    .description =
        "Continuous-time optimising controller with two probe channels in quadrature on one "
        "objective, each with its own output",
    .shape = elmsway::Shape,
    .variables = elmsway::Variables.view(),
    .jacobianGroups = elmsway::JacobianGroups,
    .jacobianRows = elmsway::JacobianRows,
    .evaluateEquations = elmsway::evaluateEquations,
    .applyPendingResets = pendingResetsOf<elmsway::MeanIntegrals>,
};

}  // namespace velkor

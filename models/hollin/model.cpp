// Hollin's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description), its
// Jacobian column groups and its equations.
#include "blocks/variable_table.hpp"
#include "hollin/hollin.hpp"

namespace velkor {
namespace hollin {
namespace {

using Category = VariableCategory;
using Role = VariableRole;
using Table = VariableTable<128>;

constexpr Variable parameter(std::int32_t index, const char* name, double start, Role role,
                             const char* description) {
  return {name, Category::Parameter, index, ValueType::Real, role, start, description};
}

constexpr Variable auxiliary(const char* name, std::size_t offset, Role role,
                             const char* description) {
  return {name, Category::Auxiliary, slotOf(offset), ValueType::Real, role, 0, description};
}

constexpr IndexedNames<8> Constants("constants");
constexpr IndexedNames<4> LowPassConstants("LPF_2.constants");
constexpr IndexedNames<9> HighPassConstants("HPF.constants");

constexpr void addParameters(Table& t) {
  t.add(parameter(0, "probe_peak_amplitude", 0.1, Role::TunableParameter,
                  "Probe amplitude a; the demodulation amplitude is 2/a"));
  t.add(parameter(1, "probeFrequency", 1, Role::Parameter,
                  "Probe frequency f (Hz); both filters cut off at 0.1 f"));
  t.add(parameter(2, "probePhase", 0, Role::TunableParameter, "Phase of the probe sine (rad)"));
  t.add(parameter(3, "demodulationPhaseOffset", 0, Role::TunableParameter,
                  "Phase of the demodulation sine beyond the probe's (rad)"));
  t.add(parameter(4, "integratorGain", 0.1, Role::TunableParameter,
                  "Gain k: the set-point moves at -k times the low-pass filtered gradient"));
  t.add(parameter(5, "setpointGain", 1, Role::TunableParameter,
                  "Weight of the set-point in the output"));
  t.add(parameter(6, "probeGain", 1, Role::TunableParameter, "Weight of the probe in the output"));
  t.add(parameter(7, "probeOffset", 0, Role::TunableParameter, "Constant added to the probe sine"));
  t.add(parameter(8, "probeStartTime", 0, Role::TunableParameter,
                  "Time at which the probe sine starts"));
  t.add(parameter(9, "demodulationOffset", 0, Role::TunableParameter,
                  "Constant added to the demodulation sine"));
  t.add(parameter(10, "demodulationStartTime", 0, Role::TunableParameter,
                  "Time at which the demodulation sine starts"));
  t.add(parameter(11, "lpf2StateStart", 0, Role::Parameter,
                  "Start value of LPF_2.xr before its steady state replaces it"));
  t.add(parameter(12, "reserved1", 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(13, "hpfGain", 1, Role::TunableParameter, "Gain of the high-pass filter"));
  t.add(parameter(14, "HPF.A_ripple", 0.5, Role::Parameter,
                  "Pass-band ripple of the high-pass filter; must be positive"));
  t.add(parameter(15, "reserved2", 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(16, "HPF.normalized", 1, Role::Parameter,
                  "Normalised prototype of the high-pass design (no effect at order 1)"));
  t.add(parameter(17, "reserved3", 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(18, "reserved4", 0, Role::Parameter, "Reserved; read by no equation"));
  t.add(parameter(19, "HPF.u_nominal", 1, Role::Parameter,
                  "Nominal input of the high-pass filter; must be positive"));
  t.add(parameter(20, "integratorStart", 0, Role::Parameter, "Start value of Integrator.y"));
}

constexpr void addSignals(Table& t) {
  t.add({"u", Category::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
  t.add({"y", Category::Output, 0, ValueType::Real, Role::Output, 0,
         "Controller output: the weighted set-point plus the weighted probe"});
  const char* const names[3] = {"LPF_2.xr", "HPF.x[1]", "Integrator.y"};
  const char* const derivativeNames[3] = {"der(LPF_2.xr)", "der(HPF.x[1])", "der(Integrator.y)"};
  const char* const meanings[3] = {"Low-pass filtered gradient estimate",
                                   "State of the high-pass filter", "Set-point"};
  for (std::int32_t k = 0; k < 3; ++k)
    t.add({names[k], Category::State, k, ValueType::Real, Role::State, 0, meanings[k]});
  for (std::int32_t k = 0; k < 3; ++k)
    t.add({derivativeNames[k], Category::Derivative, k, ValueType::Real, Role::Derivative, 0,
           "Time derivative of the state", k});
}

constexpr void addSine(Table& t, const char* const (&names)[3], std::size_t offset) {
  const std::size_t d = sizeof(double);
  t.add(auxiliary(names[0], offset, Role::Constant, "Amplitude of the sine"));
  t.add(auxiliary(names[1], offset + d, Role::Constant, "Frequency of the sine (Hz)"));
  t.add(auxiliary(names[2], offset + 2 * d, Role::Constant, "Phase of the sine at its start"));
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  const std::size_t d = sizeof(double);
  const char* constant = "Constant of the blocks; read by no equation";
  t.add(auxiliary(Constants[0], offsetof(A, constant0), Role::Constant, constant));
  t.add(auxiliary("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                  "Cut-off frequency of the low-pass filter, 0.1 f"));
  t.add(auxiliary(Constants[1], offsetof(A, constant2), Role::Constant, constant));
  t.add(auxiliary("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                  "Cut-off frequency of the high-pass filter, 0.1 f"));
  t.add(auxiliary("probeSignal", offsetof(A, probeSignal), Role::Continuous,
                  "Probe: offset plus the sine once it has started"));
  constexpr const char* probe[3] = {"probe.amplitude", "probe.frequency", "probe.phase"};
  addSine(t, probe, offsetof(A, probe));
  t.add(
      auxiliary("HPF.y", offsetof(A, hpfOutput), Role::Continuous, "High-pass filtered objective"));
  t.add(auxiliary("demodulationSignal", offsetof(A, demodulationSignal), Role::Continuous,
                  "Demodulation: offset plus the sine once it has started"));
  t.add(auxiliary("Demodulate.y", offsetof(A, demodulated), Role::Continuous,
                  "High-pass filtered objective times the demodulation signal"));
  constexpr const char* demodulation[3] = {"demodulation.amplitude", "demodulation.frequency",
                                           "demodulation.phase"};
  addSine(t, demodulation, offsetof(A, demodulation));
  t.add(auxiliary(Constants[2], offsetof(A, constant14), Role::Constant, constant));

  const std::size_t lpf = offsetof(A, lpf);
  t.add(auxiliary("LPF_2.f_cut", lpf, Role::Constant, "Cut-off frequency of LPF_2 (Hz)"));
  for (std::size_t k = 0; k < 3; ++k)
    t.add(auxiliary(LowPassConstants[k], lpf + (1 + k) * d, Role::Constant, constant));
  t.add(auxiliary("LPF_2.w_cut", lpf + 4 * d, Role::Constant, "Angular cut-off of LPF_2"));
  t.add(auxiliary("LPF_2.realpol", lpf + 5 * d, Role::Constant, "Real pole of LPF_2"));
  t.add(auxiliary(LowPassConstants[3], lpf + 6 * d, Role::Constant, constant));
  t.add(auxiliary("LPF_2.T", lpf + 7 * d, Role::Constant, "Time constant of LPF_2"));

  const std::size_t hpf = offsetof(A, hpf);
  for (std::size_t k = 0; k < 3; ++k)
    t.add(auxiliary(HighPassConstants[k], hpf + k * d, Role::Constant, constant));
  t.add(auxiliary("HPF.f_cut", hpf + 3 * d, Role::Constant, "Cut-off frequency of HPF (Hz)"));
  for (std::size_t k = 3; k < 9; ++k)
    t.add(auxiliary(HighPassConstants[k], hpf + (1 + k) * d, Role::Constant, constant));
  t.add(auxiliary("HPF.cr[1]", offsetof(A, hpf.cr), Role::Constant,
                  "First-order coefficient of the Butterworth prototype"));
  t.add(auxiliary("HPF.r[1]", offsetof(A, hpf.root), Role::Constant,
                  "Pole of the high-pass filter, fixed at initialisation"));
  t.add(auxiliary("HPF.uu[1]", offsetof(A, hpf.scaledInput), Role::Continuous,
                  "Objective over its nominal value"));
  t.add(auxiliary("HPF.deviation", offsetof(A, hpf.deviation), Role::Continuous,
                  "HPF.uu[1] less the filter state"));
  t.add(auxiliary("Integrator.k", offsetof(A, negatedGain), Role::Constant,
                  "The negated integrator gain -k"));
  for (std::size_t k = 0; k < 5; ++k)
    t.add(auxiliary(Constants[3 + k], offsetof(A, integratorConstants) + k * d, Role::Constant,
                    constant));
}

constexpr Table makeVariables() {
  Table t;
  addParameters(t);
  addSignals(t);
  addAuxiliaries(t);
  return t;
}

constexpr Table Variables = makeVariables();

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y}
// and {HPF.x[1]}; the row table names, per group and derivative, the column
// that moves it.
constexpr std::int32_t JacobianGroups[] = {2, 2, 1, 3, 1, 2};
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 2, 2, 0};

constexpr ModelShape Shape{
    .nx = 3,
    .nu = 1,
    .ny = 1,
    .nw = 43,
    .ndp = 21,
    .nsp = 0,
    .nrel = 0,
    .ncross = 0,
    .nsample = 0,
    .nwhen = 0,
    .ndiscrete = 0,
    .npre = 0,
    .ntimeEvents = TimeEventCount,
    .ncache = sizeof(Cache) / sizeof(double),
    .npendingResets = 0,
    .eventDimension2 = TimeEventCount,
};

}  // namespace
}  // namespace hollin

const ModelDefinition theModel{
    .identifier = "Hollin",
    .guid = "{7d3e1b52-4c8a-4f0e-9a61-2b95c0d4e8f3}",
    .description =
        "Continuous-time optimising controller with a sine probe and the plain chain of "
        "high-pass filter, demodulation, low-pass filter and integrator",
    .shape = hollin::Shape,
    .variables = hollin::Variables.view(),
    .jacobianGroups = hollin::JacobianGroups,
    .jacobianRows = hollin::JacobianRows,
    .evaluateEquations = hollin::evaluateEquations,
    .applyPendingResets = nullptr,
};

}  // namespace velkor

// Hollin's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape, its
// Jacobian column groups and its equations.
#include "blocks/channel_variables.hpp"
#include "blocks/model_definition.hpp"
#include "hollin/hollin.hpp"

namespace velkor {
namespace hollin {
namespace {

using Role = VariableRole;
using Table = VariableTable<128>;

constexpr ChannelNames Names("");
constexpr IndexedNames<8> Constants("constants");
constexpr MemberNames ProbeNames("probe", SineWaveMembers);
constexpr MemberNames DemodulationNames("demodulation", SineWaveMembers);

constexpr void addParameters(Table& t) {
  using namespace rows;
  addParameterRows(
      t, {{"probe_peak_amplitude", 0.1, Tunable,
           "Probe amplitude a; the demodulation amplitude is 2/a"},
          {"probeFrequency", 1, Fixed, "Probe frequency f (Hz); both filters cut off at 0.1 f"},
          ProbePhase,
          DemodulationPhase,
          {"integratorGain", 0.1, Tunable,
           "Gain k: the set-point moves at -k times the low-pass filtered gradient"},
          SetpointGain,
          ProbeGain,
          ProbeOffset,
          TunedProbeStartTime,
          DemodulationOffset,
          TunedDemodulationStartTime,
          Lpf2StateStart,
          reserved("reserved1"),
          withStart(HpfGain, 1),
          HpfRipple,
          reserved("reserved2"),
          HpfNormalized,
          reserved("reserved3"),
          reserved("reserved4"),
          HpfNominal,
          IntegratorStart});
}

constexpr void addSignals(Table& t) {
  addObjective(t, "u");
  t.add({"y", VariableCategory::Output, 0, ValueType::Real, Role::Output, 0,
         "Controller output: the weighted set-point plus the weighted probe"});
  addChannelStates(t, Names, 0, doublesOf<States>());
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt(Constants[0], offsetof(A, constant0), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                    "Cut-off frequency of the low-pass filter, 0.1 f"));
  t.add(auxiliaryAt(Constants[1], offsetof(A, constant2), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass filter, 0.1 f"));
  t.add(auxiliaryAt("probeSignal", offsetof(A, probeSignal), Role::Continuous,
                    "Probe: offset plus the sine once it has started"));
  addMembers(t, ProbeNames, SineWaveMembers, offsetof(A, probe));
  t.add(auxiliaryAt("HPF.y", offsetof(A, hpfOutput), Role::Continuous,
                    "High-pass filtered objective"));
  t.add(auxiliaryAt("demodulationSignal", offsetof(A, demodulationSignal), Role::Continuous,
                    "Demodulation: offset plus the sine once it has started"));
  t.add(auxiliaryAt("Demodulate.y", offsetof(A, demodulated), Role::Continuous,
                    "High-pass filtered objective times the demodulation signal"));
  addMembers(t, DemodulationNames, SineWaveMembers, offsetof(A, demodulation));
  t.add(auxiliaryAt(Constants[2], offsetof(A, constant14), Role::Constant, UnreadConstant));
  addMembers(t, Names.lpf2, LowPassDesignMembers, offsetof(A, lpf));
  addMembers(t, Names.hpf, HighPassDesignMembers, offsetof(A, hpf));
  t.add(auxiliaryAt("Integrator.k", offsetof(A, negatedGain), Role::Constant,
                    "The negated integrator gain -k"));
  for (std::size_t k = 0; k < 5; ++k)
    t.add(auxiliaryAt(Constants[3 + k], offsetof(A, integratorConstants) + k * sizeof(double),
                      Role::Constant, UnreadConstant));
}

constexpr Table Variables = tableOf<128>(addParameters, addSignals, addAuxiliaries);

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y}
// and {HPF.x[1]}; the row table names, per group and derivative, the column
// that moves it.
constexpr std::int32_t JacobianGroups[] = {2, 2, 1, 3, 1, 2};
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 2, 2, 0};

constexpr ModelShape Shape =
    continuousShape<Parameters, States, Auxiliaries, Cache>({.timeEvents = TimeEventCount});

}  // namespace
}  // namespace hollin

// With its defaults the loop around (y - 1)^2 settles in about 15 s.
constinit const ModelDefinition theModel = continuousModel(
    {"Hollin", "{7d3e1b52-4c8a-4f0e-9a61-2b95c0d4e8f3}",
     "Continuous-time optimising controller with a sine probe and the plain chain of "
     "high-pass filter, demodulation, low-pass filter and integrator"},
    hollin::Shape, hollin::Variables.view(), {.stopTime = 30, .stepSize = 1.0 / 64},
    {hollin::JacobianGroups, hollin::JacobianRows}, hollin::evaluateEquations);

}  // namespace velkor

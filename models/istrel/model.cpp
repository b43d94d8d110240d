// Istrel's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description) and its
// equations.
#include "blocks/block_variables.hpp"
#include "blocks/sine_probe.hpp"
#include "blocks/variable_table.hpp"
#include "istrel/istrel.hpp"

namespace velkor {
namespace istrel {
namespace {

using Role = VariableRole;
using Table = VariableTable<128>;

constexpr MemberNames HpfNames("HPF", HighPassMembers);
constexpr MemberNames LpfNames("LPF", LowPassMembers);
constexpr MemberNames DemodulationNames("Demodulation_signal", SineWaveMembers);
constexpr MemberNames ProbeNames("Probe_Signal", SineWaveMembers);
constexpr MemberNames OutputHoldNames("outputHold", SampledHoldMembers);
constexpr MemberNames HoldNames("zeroOrderHold", ZeroOrderHoldMembers);

// A change of a fixed parameter after initialisation does not take full
// effect: clock periods and start times re-time clocks that are already
// counting, and a sine's start time is a time event that may have passed.
constexpr void addParameters(Table& t) {
  t.add(parameterAt(0, "samplePeriod", 0.1, Role::Parameter,
                    "Sample period Ts of every clock; it enters the filters and the step gain"));
  t.add(parameterAt(1, "sampleStartTime", 0, Role::Parameter, "Start time of the block clock"));
  t.add(parameterAt(2, "probe_peak_amplitude", 0.1, Role::TunableParameter,
                    "Amplitude a of the probe sine; the demodulation amplitude is 2/a"));
  t.add(parameterAt(3, "probeFrequency", 1, Role::TunableParameter,
                    "Frequency f of probe and demodulation; both filters cut off at 0.1 f"));
  t.add(parameterAt(4, "integratorGain", 0.1, Role::TunableParameter,
                    "Gain k: each hold tick steps the set-point by -k Ts times the estimate"));
  t.add(parameterAt(5, "probePhase", 0, Role::TunableParameter, "Phase of the probe sine (rad)"));
  t.add(parameterAt(6, "demodulationPhaseOffset", 0, Role::TunableParameter,
                    "Phase of the demodulation beyond the probe's (rad)"));
  t.add(parameterAt(7, "hpfNumerator1", 1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[1]"));
  t.add(parameterAt(8, "hpfNumerator2", -1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[2]"));
  t.add(parameterAt(9, "hpfStartTime", 0, Role::Parameter,
                    "Start time of the high-pass filter clock"));
  t.add(parameterAt(10, "lpfStartTime", 0, Role::Parameter,
                    "Start time of the low-pass filter clock"));
  t.add(parameterAt(11, "demodulationOffset", 0, Role::TunableParameter,
                    "Constant added to the demodulation sine"));
  t.add(parameterAt(12, "demodulationStartTime", 0, Role::Parameter,
                    "Time at which the demodulation sine starts"));
  t.add(parameterAt(13, "setpointGain", 1, Role::TunableParameter,
                    "Weight of the set-point in the output"));
  t.add(
      parameterAt(14, "probeGain", 1, Role::TunableParameter, "Weight of the probe in the output"));
  t.add(parameterAt(15, "probeOffset", 0, Role::TunableParameter,
                    "Constant added to the probe sine"));
  t.add(
      parameterAt(16, "probeStartTime", 0, Role::Parameter, "Time at which the probe sine starts"));
  t.add(parameterAt(17, "outputStartTime", 0, Role::Parameter, "Start time of the output clock"));
  t.add(parameterAt(18, "holdGain", 1, Role::TunableParameter,
                    "Weight of the held set-point in the next one"));
  t.add(parameterAt(19, "stepGain", 1, Role::TunableParameter,
                    "Weight of the step in the next set-point"));
  t.add(parameterAt(20, "holdStartTime", 0, Role::Parameter,
                    "Start time of the set-point hold clock"));
  t.add({"u", VariableCategory::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                    "Cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("Ts", offsetof(A, samplePeriod), Role::Constant, "Sample period"));
  t.add(auxiliaryAt("hpfAngularCutoff", offsetof(A, hpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("hpfCoefficient", offsetof(A, hpfCoefficient.feedback), Role::Constant,
                    "High-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliaryAt("lpfAngularCutoff", offsetof(A, lpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("lpfCoefficient", offsetof(A, lpfCoefficient.feedback), Role::Constant,
                    "Low-pass filter coefficient Ts 2 pi fc - 1"));
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationSignal), Role::Continuous,
                    "Demodulation signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), Role::Continuous,
                    "High-pass filtered objective times the demodulation signal"));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
  addMembers(t, DemodulationNames, SineWaveMembers, offsetof(A, demodulation));
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), Role::Discrete,
                    "Set-point: the held sample of the integrator"));
  t.add(auxiliaryAt("Probe_Signal.y", offsetof(A, probeSignal), Role::Continuous,
                    "Probe signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("unheldOutput", offsetof(A, unheldOutput), Role::Continuous,
                    "Output before its hold"));
  addMembers(t, ProbeNames, SineWaveMembers, offsetof(A, probe));
  addMembers(t, OutputHoldNames, SampledHoldMembers, offsetof(A, outputHold));
  t.add(auxiliaryAt("gain.y", offsetof(A, step), Role::Discrete, "Step of the set-point"));
  t.add(auxiliaryAt("add.y", offsetof(A, integratorSum), Role::Discrete,
                    "Weighted held set-point plus the weighted step: the next set-point"));
  t.add(auxiliaryAt("gain.k", offsetof(A, stepGain), Role::Constant, "Step gain -k Ts"));
  addMembers(t, HoldNames, ZeroOrderHoldMembers, offsetof(A, hold));
}

constexpr Table makeVariables() {
  Table t;
  addParameters(t);
  addSampledOutputs(t);
  addAuxiliaries(t);
  return t;
}

constexpr Table Variables = makeVariables();

// No continuous states: the co-simulation integrator runs on one dummy
// state and forms no grouped Jacobian (group count 0).
constexpr std::int32_t JacobianGroups[] = {0};

constexpr ModelShape Shape{
    .nx = 0,
    .nu = 1,
    .ny = 3,
    .nw = static_cast<std::int32_t>(sizeof(Auxiliaries) / sizeof(double)),
    .ndp = static_cast<std::int32_t>(sizeof(Parameters) / sizeof(double)),
    .nsp = 0,
    .nrel = 0,
    .ncross = 0,
    .nsample = ClockCount,
    .nwhen = 0,
    .ndiscrete = DiscreteStateCount,
    .npre = StartValues.slots(),
    .ntimeEvents = SineTimeEvents,
    .ncache = SineCacheSize,
    .npendingResets = 0,
    .eventDimension2 = SineTimeEvents,
};

}  // namespace
}  // namespace istrel

const ModelDefinition theModel{
    .identifier = "Istrel",
    .guid = "{6c4c3cd6-1559-4610-9d6e-995f4bcdfca8}",
    .description =
        "Sampled-data optimising controller with a sine probe and the plain chain of high-pass "
        "filter, demodulation, low-pass filter and a sampled integrator with zero-order hold",
    .shape = istrel::Shape,
    .variables = istrel::Variables.view(),
    .jacobianGroups = istrel::JacobianGroups,
    .jacobianRows = {},
    .evaluateEquations = istrel::evaluateEquations,
    .applyPendingResets = nullptr,
};

}  // namespace velkor

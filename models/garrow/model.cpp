// Garrow's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description) and its
// equations.
#include "blocks/block_variables.hpp"
#include "blocks/sine_probe.hpp"
#include "blocks/variable_table.hpp"
#include "garrow/garrow.hpp"

namespace velkor {
namespace garrow {
namespace {

using Role = VariableRole;
using Table = VariableTable<128>;

constexpr MemberNames IntegratorClockNames("discreteLimIntegrator", ClockMembers);
constexpr MemberNames IntegratorNames("discreteLimIntegrator", LimitedHoldMembers);
constexpr MemberNames HpfNames("HPF", HighPassMembers);
constexpr MemberNames Lpf2Names("LPF_2", LowPassMembers);
constexpr MemberNames LpfNames("LPF", LowPassMembers);
constexpr MemberNames DemodulationNames("Demodulation_signal", SineWaveMembers);
constexpr MemberNames ProbeNames("Probe_Signal", SineWaveMembers);
constexpr MemberNames OutputHoldNames("outputHold", SampledHoldMembers);

// A change of a fixed parameter after initialisation does not take full
// effect: clock periods and start times re-time clocks that are already
// counting, and a sine's start time is a time event that may have passed.
constexpr void addParameters(Table& t) {
  t.add(parameterAt(0, "samplePeriod", 0.1, Role::Parameter,
                    "Sample period Ts of every clock; it enters the filters and the step gain"));
  t.add(parameterAt(1, "sampleStartTime", 0, Role::Parameter, "Start time of the block clock"));
  t.add(parameterAt(2, "probe_peak_amplitude", 0.1, Role::TunableParameter,
                    "Amplitude a of the probe sine; the demodulation amplitude is 2/a and the "
                    "set-point keeps a margin of a inside the output bound"));
  t.add(parameterAt(3, "probeFrequency", 1, Role::TunableParameter,
                    "Frequency f of probe and demodulation; the cut-off of HPF and LPF, and ten "
                    "times that of LPF_2"));
  t.add(parameterAt(4, "integratorGain", 0.1, Role::TunableParameter,
                    "Gain k: each hold tick steps the set-point by -k Ts times the estimate"));
  t.add(parameterAt(5, "probePhase", 0, Role::TunableParameter, "Phase of the probe sine (rad)"));
  t.add(parameterAt(6, "demodulationPhaseOffset", 0, Role::TunableParameter,
                    "Phase of the demodulation beyond the probe's (rad)"));
  t.add(parameterAt(7, "outputBound", 1e31, Role::TunableParameter,
                    "Bound of the controller output: the set-point stays within it less the "
                    "probe amplitude"));
  t.add(parameterAt(8, "integratorStartTime", 0, Role::Parameter,
                    "Start time of the integrator block's own clock"));
  t.add(parameterAt(9, "holdGain", 1, Role::TunableParameter,
                    "Weight of the held set-point in the integrator"));
  t.add(parameterAt(10, "stepGain", 1, Role::TunableParameter,
                    "Weight of the step in the integrator"));
  t.add(parameterAt(11, "holdStartTime", 0, Role::Parameter,
                    "Start time of the set-point hold clock"));
  t.add(parameterAt(12, "hpfNumerator1", 1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[1]"));
  t.add(parameterAt(13, "hpfNumerator2", -1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[2]"));
  t.add(parameterAt(14, "hpfStartTime", 0, Role::Parameter,
                    "Start time of the high-pass filter clock"));
  t.add(parameterAt(15, "lpf2StartTime", 0, Role::Parameter,
                    "Start time of the second low-pass filter's clock"));
  t.add(parameterAt(16, "demodulationOffset", 0, Role::TunableParameter,
                    "Constant added to the demodulation sine"));
  t.add(parameterAt(17, "demodulationStartTime", 0, Role::Parameter,
                    "Time at which the demodulation sine starts"));
  t.add(parameterAt(18, "setpointGain", 1, Role::TunableParameter,
                    "Weight of the set-point in the output"));
  t.add(
      parameterAt(19, "probeGain", 1, Role::TunableParameter, "Weight of the probe in the output"));
  t.add(parameterAt(20, "probeOffset", 0, Role::TunableParameter,
                    "Constant added to the probe sine"));
  t.add(
      parameterAt(21, "probeStartTime", 0, Role::Parameter, "Time at which the probe sine starts"));
  t.add(parameterAt(22, "outputStartTime", 0, Role::Parameter, "Start time of the output clock"));
  t.add(parameterAt(23, "lpfStartTime", 0, Role::Parameter,
                    "Start time of the first low-pass filter's clock"));
  t.add(parameterAt(24, "lpfOutputGain", 2, Role::TunableParameter,
                    "Gain between the first low-pass filter and the demodulation"));
  t.add({"u", VariableCategory::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt("filterCutoff", offsetof(A, filterCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass and the first low-pass filter"));
  t.add(auxiliaryAt("lpf2Cutoff", offsetof(A, lpf2Cutoff), Role::Constant,
                    "Cut-off frequency of the second low-pass filter"));
  t.add(auxiliaryAt("negativeOutputBound", offsetof(A, negativeOutputBound), Role::Constant,
                    "The negated output bound"));
  addMembers(t, IntegratorClockNames, ClockMembers, offsetof(A, integratorClock));
  t.add(auxiliaryAt("gain.y", offsetof(A, step), Role::Discrete, "Step of the set-point"));
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), Role::Discrete,
                    "Set-point: the held sample of the limited integrator"));
  addMembers(t, IntegratorNames, LimitedHoldMembers, offsetof(A, integrator));
  t.add(auxiliaryAt("Ts", offsetof(A, samplePeriod), Role::Constant, "Sample period"));
  t.add(auxiliaryAt("hpfAngularCutoff", offsetof(A, hpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("hpfCoefficient", offsetof(A, hpfCoefficient.feedback), Role::Constant,
                    "High-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliaryAt("lpfAngularCutoff", offsetof(A, lpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the first low-pass filter"));
  t.add(auxiliaryAt("lpfCoefficient", offsetof(A, lpfCoefficient.feedback), Role::Constant,
                    "First low-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliaryAt("lpf2AngularCutoff", offsetof(A, lpf2Coefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the second low-pass filter"));
  t.add(auxiliaryAt("lpf2Coefficient", offsetof(A, lpf2Coefficient.feedback), Role::Constant,
                    "Second low-pass filter coefficient Ts 2 pi fc - 1"));
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  t.add(auxiliaryAt("gainLPF.y", offsetof(A, gainedLpfOutput), Role::Discrete,
                    "First low-pass filter output times its gain"));
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationSignal), Role::Continuous,
                    "Demodulation signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), Role::Continuous,
                    "Gained band-pass output times the demodulation signal"));
  addMembers(t, Lpf2Names, LowPassMembers, offsetof(A, lpf2));
  addMembers(t, DemodulationNames, SineWaveMembers, offsetof(A, demodulation));
  t.add(auxiliaryAt("Probe_Signal.y", offsetof(A, probeSignal), Role::Continuous,
                    "Probe signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("unheldOutput", offsetof(A, unheldOutput), Role::Continuous,
                    "Output before its hold"));
  addMembers(t, ProbeNames, SineWaveMembers, offsetof(A, probe));
  addMembers(t, OutputHoldNames, SampledHoldMembers, offsetof(A, outputHold));
  t.add(auxiliaryAt("gain.k", offsetof(A, stepGain), Role::Constant, "Step gain -k Ts"));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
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
    .nrel = RelationCount,
    .ncross = RelationCount,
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
}  // namespace garrow

const ModelDefinition theModel{
    .identifier = "Garrow",
    .guid = "{50ecac87-4397-4356-90b5-e22e9316bb25}",
    .description =
        "Sampled-data optimising controller with a sine probe, band-pass filtering, a second "
        "low-pass stage and a limited integrator",
    .shape = garrow::Shape,
    .variables = garrow::Variables.view(),
    .jacobianGroups = garrow::JacobianGroups,
    .jacobianRows = {},
    .evaluateEquations = garrow::evaluateEquations,
    .applyPendingResets = nullptr,
};

}  // namespace velkor

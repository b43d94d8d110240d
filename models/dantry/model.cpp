// Dantry's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description) and its
// equations.
#include "blocks/block_variables.hpp"
#include "blocks/variable_table.hpp"
#include "dantry/dantry.hpp"

namespace velkor {
namespace dantry {
namespace {

using Role = VariableRole;
using Table = VariableTable<1024>;

constexpr IndexedNames<AverageLength> NumeratorSource("numeratorSource");
constexpr IndexedNames<AverageLength> DenominatorSource("denominatorSource");
constexpr IndexedNames<AverageLength> AverageNumerator("AO.b");
constexpr IndexedNames<AverageLength> AverageDenominator("AO.a");
constexpr IndexedNames<AverageLength - 1> AverageStates("AO.x");
constexpr IndexedNames<AverageLength> AverageExtended("AO.xext");

constexpr Member ConvergenceMembers[] = {
    {"inBand", Role::Discrete, "True while the sampled average lies inside the band",
     ValueType::Boolean},
    {"sign.y", Role::Discrete, "Sign of the sampled average: 1, -1 or 0"},
    {"greaterThreshold.y", Role::Discrete, "Sampled average above the lower threshold",
     ValueType::Boolean},
    {"lessThreshold.y", Role::Discrete, "Sampled average below the upper threshold",
     ValueType::Boolean},
    {"greaterThreshold.threshold", Role::Constant, "Lower threshold: the negated band"},
    {"lessThreshold.threshold", Role::Constant, "Upper threshold: the band"},
    {"zero", Role::Constant, "Constant 0"},
};

constexpr MemberNames IntegratorClockNames("discreteLimIntegrator", ClockMembers);
constexpr MemberNames IntegratorNames("discreteLimIntegrator", LimitedHoldMembers);
constexpr MemberNames ProbeNames("Probe_Signal", SquareWaveMembers);
constexpr MemberNames DemodulationNames("Demodulation_signal", SquareWaveMembers);
constexpr MemberNames HpfNames("HPF", HighPassMembers);
constexpr MemberNames LpfNames("LPF", LowPassMembers);
constexpr MemberNames ConvergenceNames("convergence_switch", ConvergenceMembers);
constexpr MemberNames AverageClockNames("AO", ClockMembers);
constexpr MemberNames SamplerNames("sampler_mean", SampledHoldMembers);
constexpr MemberNames OutputHoldNames("outputHold", SampledHoldMembers);

// A change of a fixed parameter after initialisation does not take full
// effect: clock periods and start times re-time clocks that are already
// counting, and the probe frequency and phases re-number the periods that
// the counters have counted.
constexpr void addParameters(Table& t) {
  t.add(
      parameterAt(0, "samplePeriod", 0.1, Role::Parameter,
                  "Sample period Ts of the block clock, the filters, the average and the output"));
  t.add(parameterAt(1, "sampleStartTime", 0, Role::Parameter, "Start time of the block clock"));
  t.add(parameterAt(2, "probeFrequency", 1, Role::Parameter,
                    "Frequency of probe and demodulation; both filters cut off at 0.1 times it"));
  t.add(parameterAt(3, "probeAmplitudeFactor", 1, Role::TunableParameter,
                    "Probe amplitude in set-point units"));
  t.add(parameterAt(4, "probePhase", 0, Role::Parameter, "Phase shift of the probe (rad)"));
  t.add(parameterAt(5, "demodulationPhaseOffset", 0, Role::Parameter,
                    "Phase of the demodulation beyond the probe's (rad)"));
  t.add(parameterAt(6, "resolution", 0.1, Role::TunableParameter,
                    "Set-point unit of the probe amplitude and of the step size"));
  t.add(parameterAt(7, "stepFactor", 1, Role::TunableParameter,
                    "Step of the set-point per update in set-point units"));
  t.add(parameterAt(8, "reservedParameter", 0, Role::TunableParameter, "Read by no equation"));
  t.add(parameterAt(9, "updatePeriod", 10, Role::Parameter, "Period of the set-point updates"));
  t.add(parameterAt(10, "outputBound", 1e31, Role::TunableParameter,
                    "Bound of the controller output: the set-point stays within it less the "
                    "probe amplitude"));
  t.add(parameterAt(11, "integratorStartTime", 0, Role::Parameter,
                    "Start time of the integrator block's own clock"));
  t.add(parameterAt(12, "holdGain", 1, Role::TunableParameter,
                    "Weight of the held set-point in the integrator"));
  t.add(parameterAt(13, "stepGain", 1, Role::TunableParameter,
                    "Weight of the step in the integrator"));
  t.add(parameterAt(14, "holdStartTime", 0, Role::Parameter,
                    "Start time of the set-point hold clock"));
  t.add(parameterAt(15, "setpointGain", 1, Role::TunableParameter,
                    "Weight of the set-point in the output"));
  t.add(
      parameterAt(16, "probeGain", 1, Role::TunableParameter, "Weight of the probe in the output"));
  t.add(parameterAt(17, "hpfNumerator1", 1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[1]"));
  t.add(parameterAt(18, "hpfNumerator2", -1, Role::TunableParameter,
                    "High-pass filter numerator coefficient b[2]"));
  t.add(parameterAt(19, "hpfStartTime", 0, Role::Parameter,
                    "Start time of the high-pass filter clock"));
  t.add(parameterAt(20, "lpfStartTime", 0, Role::Parameter,
                    "Start time of the low-pass filter clock"));
  t.add(parameterAt(21, "convergedSwitchValue", 0, Role::TunableParameter,
                    "Switch output while the sampled average lies inside the band"));
  t.add(parameterAt(22, "convergenceBand", 0.05, Role::TunableParameter,
                    "Half-width of the convergence band around zero"));
  t.add(parameterAt(23, "averageStartTime", 0, Role::Parameter,
                    "Start time of the moving-average clock"));
  t.add(parameterAt(24, "samplerStartTime", 0, Role::Parameter, "Start time of the sampler clock"));
  t.add(parameterAt(25, "outputStartTime", 0, Role::Parameter, "Start time of the output clock"));
  t.add({"objective", VariableCategory::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
}

constexpr void addIndexed(Table& t, const auto& names, std::size_t count, std::size_t offset,
                          Role role, const char* description) {
  for (std::size_t i = 0; i < count; ++i)
    t.add(auxiliaryAt(names[i], offset + i * sizeof(double), role, description));
}

constexpr void addAverage(Table& t) {
  using A = Auxiliaries;
  addIndexed(t, AverageNumerator, AverageLength, offsetof(A, average.b), Role::Constant,
             "Moving-average numerator coefficient");
  addIndexed(t, AverageDenominator, AverageLength, offsetof(A, average.a), Role::Constant,
             "Moving-average denominator coefficient");
  addMembers(t, AverageClockNames, ClockMembers, offsetof(A, average.clock));
  t.add(auxiliaryAt("AO.y", offsetof(A, average.y), Role::Discrete,
                    "Moving average of the last 100 gradient estimates"));
  addIndexed(t, AverageStates, AverageLength - 1, offsetof(A, average.x), Role::Discrete,
             "Moving-average state: an earlier gradient estimate");
  t.add(auxiliaryAt("AO.nb", offsetof(A, average.numeratorSize), Role::Constant,
                    "Number of numerator coefficients"));
  t.add(auxiliaryAt("AO.na", offsetof(A, average.denominatorSize), Role::Constant,
                    "Number of denominator coefficients"));
  t.add(auxiliaryAt("AO.x1", offsetof(A, average.newState), Role::Discrete,
                    "Moving-average state of the latest tick"));
  addIndexed(t, AverageExtended, AverageLength, offsetof(A, average.extended), Role::Discrete,
             "Moving-average extended state");
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                    "Cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("averageLength", offsetof(A, averageLength), Role::Constant,
                    "Number of samples in the moving average"));
  t.add(auxiliaryAt("negativeOutputBound", offsetof(A, negativeOutputBound), Role::Constant,
                    "The negated output bound"));
  addMembers(t, IntegratorClockNames, ClockMembers, offsetof(A, integratorClock));
  t.add(auxiliaryAt("gain.y", offsetof(A, step), Role::Discrete, "Step of the set-point"));
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), Role::Discrete,
                    "Set-point: the held sample of the limited integrator"));
  addMembers(t, IntegratorNames, LimitedHoldMembers, offsetof(A, integrator));
  t.add(auxiliaryAt("probe_peak_amplitude", offsetof(A, probePeakAmplitude), Role::Constant,
                    "Probe amplitude A"));
  t.add(auxiliaryAt("stepSize", offsetof(A, stepSize), Role::Constant,
                    "Step of the set-point per update"));
  t.add(
      auxiliaryAt("Ts", offsetof(A, samplePeriod), Role::Constant, "Sample period of the filters"));
  t.add(auxiliaryAt("hpfAngularCutoff", offsetof(A, hpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("hpfCoefficient", offsetof(A, hpfCoefficient.feedback), Role::Constant,
                    "High-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliaryAt("lpfAngularCutoff", offsetof(A, lpfCoefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("lpfCoefficient", offsetof(A, lpfCoefficient.feedback), Role::Constant,
                    "Low-pass filter coefficient Ts 2 pi fc - 1"));
  addIndexed(t, NumeratorSource, AverageLength, offsetof(A, averageSources.numerator),
             Role::Constant, "Source of the moving-average numerator");
  addIndexed(t, DenominatorSource, AverageLength, offsetof(A, averageSources.denominator),
             Role::Constant, "Source of the moving-average denominator");
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationWave), Role::Discrete,
                    "Demodulation square wave"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), Role::Discrete,
                    "High-pass filtered objective times the demodulation wave"));
  t.add(auxiliaryAt("gain.k", offsetof(A, switchGain), Role::Constant, "The negated step size"));
  t.add(auxiliaryAt("convergence_switch.y", offsetof(A, switchOutput), Role::Discrete,
                    "The converged value inside the band, else the sign of the sampled average"));
  t.add(
      auxiliaryAt("Probe_Signal.y", offsetof(A, probeSignal), Role::Discrete, "Probe square wave"));
  t.add(auxiliaryAt("unheldOutput", offsetof(A, unheldOutput), Role::Discrete,
                    "Output before its hold"));
  addMembers(t, ProbeNames, SquareWaveMembers, offsetof(A, probe));
  addMembers(t, DemodulationNames, SquareWaveMembers, offsetof(A, demodulation));
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
  addMembers(t, ConvergenceNames, ConvergenceMembers, offsetof(A, convergence));
  addAverage(t);
  addMembers(t, SamplerNames, SampledHoldMembers, offsetof(A, sampler));
  addMembers(t, OutputHoldNames, SampledHoldMembers, offsetof(A, outputHold));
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
    .nsample = SquareWaveClockCount,
    .nwhen = SquareWaveClauses,
    .ndiscrete = SquareWaveDiscreteStates,
    .npre = StartValues.slots(),
    .ntimeEvents = SquareWaveTimeEvents,
    .ncache = 3,  // reported by the event dimensions; no value outlives a call
    .npendingResets = 0,
    .eventDimension2 = SquareWaveTimeEvents,
};

}  // namespace
}  // namespace dantry

const ModelDefinition theModel{
    .identifier = "Dantry",
    .guid = "{9453d747-3d45-4fb7-ae6f-3dbd8c3cbf10}",
    .description =
        "Sampled-data optimising controller with a square-wave probe, a 100-sample moving "
        "average of the gradient estimate and fixed set-point steps against its sign, "
        "stopping inside a convergence band",
    .shape = dantry::Shape,
    .variables = dantry::Variables.view(),
    .jacobianGroups = dantry::JacobianGroups,
    .jacobianRows = {},
    .evaluateEquations = dantry::evaluateEquations,
    .applyPendingResets = nullptr,
};

}  // namespace velkor

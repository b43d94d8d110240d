// Corvel's definition for the runtime: its shape, its table of variables
// (the source of the start values and of the model description) and its
// equations.
#include "blocks/variable_table.hpp"
#include "corvel/corvel.hpp"

namespace velkor {
namespace corvel {
namespace {

using Category = VariableCategory;
using Role = VariableRole;

constexpr Variable parameter(std::int32_t index, const char* name, double start, VariableRole role,
                             const char* description) {
  return {name, Category::Parameter, index, ValueType::Real, role, start, description};
}

constexpr Variable auxiliary(const char* name, std::size_t offset, VariableRole role,
                             const char* description, ValueType type = ValueType::Real) {
  return {name, Category::Auxiliary, slotOf(offset), type, role, 0, description};
}

constexpr IndexedNames<AverageLength> MeanNumerator("MEAN.b");
constexpr IndexedNames<AverageLength> MeanDenominator("MEAN.a");
constexpr IndexedNames<AverageLength - 1> MeanStates("MEAN.x");
constexpr IndexedNames<AverageLength> MeanExtended("MEAN.xext");

// A change of a fixed parameter after initialisation does not take full
// effect: clock periods and start times re-time clocks that are already
// counting, and the probe frequency and phases re-number the periods that
// the counters have counted.
constexpr void addParameters(VariableTable<1024>& t) {
  t.add(parameter(0, "samplePeriod", 0.1, Role::Parameter,
                  "Sample period Ts of the block clock, the filters, the average and the output"));
  t.add(parameter(1, "sampleStartTime", 0, Role::Parameter, "Start time of the block clock"));
  // The input's start value is written between the first two parameters and
  // the rest.
  t.add({"objective", Category::Input, 0, ValueType::Real, Role::Input, 0,
         "Measured objective to be minimised"});
  t.add(parameter(2, "probeFrequency", 1, Role::Parameter,
                  "Probe frequency f; both filters cut off at 0.1 f"));
  t.add(parameter(3, "gradientGain", 1, Role::TunableParameter,
                  "Gain k: each update steps the set-point by -k times the averaged gradient"));
  t.add(parameter(4, "probeAmplitudeFactor", 1, Role::TunableParameter,
                  "Probe amplitude in set-point units"));
  t.add(parameter(5, "probePhase", 0, Role::Parameter, "Phase shift of the probe (rad)"));
  t.add(parameter(6, "demodulationPhaseOffset", 0, Role::Parameter,
                  "Phase of the demodulation beyond the probe's (rad)"));
  t.add(parameter(7, "resolution", 0.1, Role::TunableParameter,
                  "Set-point unit of the probe amplitude, the rounding step and the step limit"));
  t.add(parameter(8, "roundingFactor", 1, Role::TunableParameter,
                  "Rounding step of the set-point in set-point units"));
  t.add(parameter(9, "stepLimitFactor", 10, Role::TunableParameter,
                  "Largest step per update in set-point units"));
  t.add(parameter(10, "updatePeriod", 10, Role::Parameter, "Period of the set-point updates"));
  t.add(parameter(11, "outputBound", 1e31, Role::TunableParameter,
                  "Bound of the controller output: the set-point stays within it less the "
                  "probe amplitude"));
  t.add(parameter(12, "setpointGain", 1, Role::TunableParameter,
                  "Weight of the set-point in the output"));
  t.add(parameter(13, "probeGain", 1, Role::TunableParameter, "Weight of the probe in the output"));
  t.add(parameter(14, "hpfNumerator1", 1, Role::TunableParameter,
                  "High-pass filter numerator coefficient b[1]"));
  t.add(parameter(15, "hpfNumerator2", -1, Role::TunableParameter,
                  "High-pass filter numerator coefficient b[2]"));
  t.add(parameter(16, "hpfStartTime", 0, Role::Parameter,
                  "Start time of the high-pass filter clock"));
  t.add(
      parameter(17, "lpfStartTime", 0, Role::Parameter, "Start time of the low-pass filter clock"));
  t.add(parameter(18, "averageStartTime", 0, Role::Parameter,
                  "Start time of the moving-average clock"));
  t.add(parameter(19, "samplerStartTime", 0, Role::Parameter, "Start time of the sampler clock"));
  t.add(parameter(20, "outputStartTime", 0, Role::Parameter, "Start time of the output clock"));
  t.add(parameter(21, "integratorStartTime", 0, Role::Parameter,
                  "Start time of the integrator block's own clock"));
  t.add(parameter(22, "holdGain", 1, Role::TunableParameter,
                  "Weight of the previous set-point in the integrator"));
  t.add(
      parameter(23, "stepGain", 1, Role::TunableParameter, "Weight of the step in the integrator"));
  t.add(
      parameter(24, "holdStartTime", 0, Role::Parameter, "Start time of the set-point hold clock"));
}

constexpr void addOutputs(VariableTable<1024>& t) {
  t.add({"sampleTrigger", Category::Output, 0, ValueType::Boolean, Role::Output, 0,
         "True at each tick of the block clock"});
  t.add({"firstTrigger", Category::Output, 1, ValueType::Boolean, Role::Output, 0,
         "At each tick of the block clock: whether it lies within half a period of its start"});
  t.add({"y", Category::Output, 2, ValueType::Real, Role::Output, 0,
         "Controller output: the set-point plus the probe, held at the output clock"});
}

constexpr void addClock(VariableTable<1024>& t, const char* period, const char* trigger,
                        const char* first, std::size_t offset) {
  t.add(auxiliary(period, offset, Role::Constant, "Sample period of the clock"));
  t.add(auxiliary(trigger, offset + sizeof(double), Role::Discrete, "True at a tick of the clock",
                  ValueType::Boolean));
  t.add(auxiliary(first, offset + 2 * sizeof(double), Role::Discrete,
                  "At each tick: whether it lies within half a period of the clock's start",
                  ValueType::Boolean));
}

constexpr void addSquareWave(VariableTable<1024>& t, const char* const (&names)[6],
                             std::size_t offset, const char* what) {
  const std::size_t d = sizeof(double);
  t.add(auxiliary(names[0], offset, Role::Constant, what));
  t.add(auxiliary(names[1], offset + d, Role::Constant, "Frequency of the square wave"));
  t.add(
      auxiliary(names[2], offset + 2 * d, Role::Constant, "Phase shift of the square wave (rad)"));
  t.add(auxiliary(names[3], offset + 3 * d, Role::Continuous,
                  "sin(2 pi frequency time + phase_shift); read by no equation"));
  t.add(auxiliary(names[4], offset + 4 * d, Role::Discrete, "Start time of the current period"));
  t.add(auxiliary(names[5], offset + 5 * d, Role::Discrete, "Periods begun so far",
                  ValueType::Integer));
}

constexpr void addAuxiliaries(VariableTable<1024>& t) {
  using A = Auxiliaries;
  t.add(auxiliary("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                  "Cut-off frequency of the low-pass filter"));
  t.add(auxiliary("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                  "Cut-off frequency of the high-pass filter"));
  t.add(auxiliary("negativeOutputBound", offsetof(A, negativeOutputBound), Role::Constant,
                  "The negated output bound"));
  t.add(auxiliary("probe_peak_amplitude", offsetof(A, probePeakAmplitude), Role::Constant,
                  "Probe amplitude A"));
  t.add(auxiliary("roundingStep", offsetof(A, roundingStep), Role::Constant,
                  "Rounding step of the set-point"));
  t.add(auxiliary("largestStep", offsetof(A, largestStep), Role::Constant,
                  "Largest set-point step per update"));
  t.add(auxiliary("Ts", offsetof(A, samplePeriod), Role::Constant, "Sample period of the filters"));
  t.add(auxiliary("hpfAngularCutoff", offsetof(A, hpfCoefficient.angularCutoff), Role::Constant,
                  "Angular cut-off frequency of the high-pass filter"));
  t.add(auxiliary("hpfCoefficient", offsetof(A, hpfCoefficient.feedback), Role::Constant,
                  "High-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliary("lpfAngularCutoff", offsetof(A, lpfCoefficient.angularCutoff), Role::Constant,
                  "Angular cut-off frequency of the low-pass filter"));
  t.add(auxiliary("lpfCoefficient", offsetof(A, lpfCoefficient.feedback), Role::Constant,
                  "Low-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliary("Demodulation_signal.y", offsetof(A, demodulationWave), Role::Discrete,
                  "Demodulation square wave"));
  t.add(auxiliary("product.y", offsetof(A, demodulatedSignal), Role::Discrete,
                  "High-pass filtered objective times the demodulation wave"));
  t.add(auxiliary("setPoint", offsetof(A, setPoint), Role::Discrete,
                  "Set-point: the held sample of the limited integrator"));
  t.add(auxiliary("Probe_Signal.y", offsetof(A, probeSignal), Role::Discrete, "Probe square wave"));
  t.add(auxiliary("unheldOutput", offsetof(A, unheldOutput), Role::Discrete,
                  "Output before its hold"));
  constexpr const char* probe[6] = {"Probe_Signal.amplitude",   "Probe_Signal.frequency",
                                    "Probe_Signal.phase_shift", "Probe_Signal.sine",
                                    "Probe_Signal.T_start",     "Probe_Signal.count"};
  addSquareWave(t, probe, offsetof(A, probe), "Probe amplitude");
  constexpr const char* demodulation[6] = {
      "Demodulation_signal.amplitude",   "Demodulation_signal.frequency",
      "Demodulation_signal.phase_shift", "Demodulation_signal.sine",
      "Demodulation_signal.T_start",     "Demodulation_signal.count"};
  addSquareWave(t, demodulation, offsetof(A, demodulation),
                "Demodulation amplitude, the reciprocal of the probe amplitude");

  t.add(auxiliary("HPF.a[1]", offsetof(A, hpf.denominatorLead), Role::Constant,
                  "High-pass filter denominator coefficient a[1]"));
  t.add(auxiliary("HPF.a[2]", offsetof(A, hpf.feedback), Role::Constant,
                  "High-pass filter denominator coefficient a[2]"));
  addClock(t, "HPF.samplePeriod", "HPF.sampleTrigger", "HPF.firstTrigger", offsetof(A, hpf.clock));
  t.add(auxiliary("HPF.y", offsetof(A, hpf.y), Role::Discrete, "High-pass filter output"));
  t.add(auxiliary("HPF.x[1]", offsetof(A, hpf.state), Role::Discrete, "High-pass filter state"));
  t.add(auxiliary("HPF.x1", offsetof(A, hpf.newState), Role::Discrete,
                  "High-pass filter state of the latest tick"));
  t.add(auxiliary("HPF.xext[1]", offsetof(A, hpf.newStateCopy), Role::Discrete,
                  "High-pass filter extended state: the latest state"));
  t.add(auxiliary("HPF.xext[2]", offsetof(A, hpf.previousState), Role::Discrete,
                  "High-pass filter extended state: the state before"));

  t.add(auxiliary("LPF.b[1]", offsetof(A, lpf.numerator), Role::Constant,
                  "Low-pass filter numerator coefficient"));
  t.add(auxiliary("LPF.a[1]", offsetof(A, lpf.denominatorLead), Role::Constant,
                  "Low-pass filter denominator coefficient a[1]"));
  t.add(auxiliary("LPF.a[2]", offsetof(A, lpf.feedback), Role::Constant,
                  "Low-pass filter denominator coefficient a[2]"));
  addClock(t, "LPF.samplePeriod", "LPF.sampleTrigger", "LPF.firstTrigger", offsetof(A, lpf.clock));
  t.add(auxiliary("LPF.y", offsetof(A, lpf.y), Role::Discrete,
                  "Low-pass filter output: the gradient estimate"));
  t.add(auxiliary("LPF.x[1]", offsetof(A, lpf.state), Role::Discrete, "Low-pass filter state"));
  t.add(auxiliary("LPF.x1", offsetof(A, lpf.newState), Role::Discrete,
                  "Low-pass filter state of the latest tick"));
  t.add(auxiliary("LPF.xext[1]", offsetof(A, lpf.newStateCopy), Role::Discrete,
                  "Low-pass filter extended state: the latest state"));
  t.add(auxiliary("LPF.xext[2]", offsetof(A, lpf.previousState), Role::Discrete,
                  "Low-pass filter extended state: the state before"));

  t.add(auxiliary("gain.k", offsetof(A, negatedGain), Role::Constant,
                  "The negated gradient gain -k"));
  t.add(auxiliary("gain.y", offsetof(A, gainedAverage), Role::Discrete,
                  "Sampled average times the negated gain"));
  t.add(auxiliary("round.round_to", offsetof(A, round.roundTo), Role::Constant, "Rounding step"));
  t.add(auxiliary("round.realToInteger.u", offsetof(A, round.u), Role::Discrete,
                  "Gained average in rounding steps"));
  t.add(auxiliary("round.realToInteger.y", offsetof(A, round.integer), Role::Discrete,
                  "Rounded number of steps, half away from zero", ValueType::Integer));
  t.add(auxiliary("round.integerToReal.y", offsetof(A, round.real), Role::Discrete,
                  "Rounded number of steps as a Real"));
  t.add(auxiliary("round.y", offsetof(A, round.y), Role::Discrete, "Rounded step"));
  t.add(auxiliary("round.inverse_round_to", offsetof(A, round.reciprocal), Role::Constant,
                  "Reciprocal of the rounding step"));
  t.add(auxiliary("round.step", offsetof(A, round.roundToCopy), Role::Constant,
                  "Rounding step by which the rounded number is multiplied back"));
  t.add(auxiliary("LimiterChange.uMax", offsetof(A, stepLimiter.uMax), Role::Constant,
                  "Largest step per update"));
  t.add(auxiliary("LimiterChange.uMin", offsetof(A, stepLimiter.uMin), Role::Constant,
                  "Smallest step per update"));
  t.add(auxiliary("LimiterChange.y", offsetof(A, stepLimiter.y), Role::Discrete, "Limited step"));

  for (std::size_t i = 0; i < AverageLength; ++i)
    t.add(auxiliary(MeanNumerator[i], offsetof(A, average.b) + i * sizeof(double), Role::Constant,
                    "Moving-average numerator coefficient"));
  for (std::size_t i = 0; i < AverageLength; ++i)
    t.add(auxiliary(MeanDenominator[i], offsetof(A, average.a) + i * sizeof(double), Role::Constant,
                    "Moving-average denominator coefficient"));
  addClock(t, "MEAN.samplePeriod", "MEAN.sampleTrigger", "MEAN.firstTrigger",
           offsetof(A, average.clock));
  t.add(auxiliary("MEAN.y", offsetof(A, average.y), Role::Discrete,
                  "Moving average of the last 100 gradient estimates"));
  for (std::size_t i = 0; i < AverageLength - 1; ++i)
    t.add(auxiliary(MeanStates[i], offsetof(A, average.x) + i * sizeof(double), Role::Discrete,
                    "Moving-average state: an earlier gradient estimate"));
  t.add(auxiliary("MEAN.x1", offsetof(A, average.newState), Role::Discrete,
                  "Moving-average state of the latest tick"));
  for (std::size_t i = 0; i < AverageLength; ++i)
    t.add(auxiliary(MeanExtended[i], offsetof(A, average.extended) + i * sizeof(double),
                    Role::Discrete, "Moving-average extended state"));

  addClock(t, "sampler.samplePeriod", "sampler.sampleTrigger", "sampler.firstTrigger",
           offsetof(A, sampler.clock));
  t.add(auxiliary("sampler.y", offsetof(A, sampler.value), Role::Discrete,
                  "Moving average held for one update period"));
  addClock(t, "outputHold.samplePeriod", "outputHold.sampleTrigger", "outputHold.firstTrigger",
           offsetof(A, outputHold.clock));
  t.add(auxiliary("outputHold.y", offsetof(A, outputHold.value), Role::Discrete, "Held output"));

  addClock(t, "discreteLimIntegrator.samplePeriod", "discreteLimIntegrator.sampleTrigger",
           "discreteLimIntegrator.firstTrigger", offsetof(A, integratorClock));
  t.add(auxiliary("discreteLimIntegrator.upperBound", offsetof(A, integrator.upperBound),
                  Role::Constant, "Output bound less the probe amplitude"));
  t.add(auxiliary("discreteLimIntegrator.lowerBound", offsetof(A, integrator.lowerBound),
                  Role::Constant, "Negated output bound plus the probe amplitude"));
  t.add(auxiliary("discreteLimIntegrator.limiter.uMax", offsetof(A, integrator.uMax),
                  Role::Constant, "Upper limit of the set-point"));
  t.add(auxiliary("discreteLimIntegrator.limiter.uMin", offsetof(A, integrator.uMin),
                  Role::Constant, "Lower limit of the set-point"));
  t.add(auxiliary("discreteLimIntegrator.limiter.u", offsetof(A, integrator.u), Role::Discrete,
                  "Previous set-point plus the step, before the limits"));
  t.add(auxiliary("discreteLimIntegrator.limiter.y", offsetof(A, integrator.limited),
                  Role::Discrete, "Limited set-point"));
  addClock(t, "discreteLimIntegrator.zeroOrderHold.samplePeriod",
           "discreteLimIntegrator.zeroOrderHold.sampleTrigger",
           "discreteLimIntegrator.zeroOrderHold.firstTrigger", offsetof(A, integrator.holdClock));
  t.add(auxiliary("discreteLimIntegrator.zeroOrderHold.ySample", offsetof(A, integrator.ySample),
                  Role::Discrete, "Limited set-point taken at each update"));
}

constexpr VariableTable<1024> makeVariables() {
  VariableTable<1024> t;
  addParameters(t);
  addOutputs(t);
  addAuxiliaries(t);
  return t;
}

constexpr VariableTable<1024> Variables = makeVariables();

// No continuous states: the co-simulation integrator runs on one dummy
// state and forms no grouped Jacobian (group count 0).
constexpr std::int32_t JacobianGroups[] = {0};

constexpr ModelShape Shape{
    .nx = 0,
    .nu = 1,
    .ny = 3,
    .nw = 699,
    .ndp = 25,
    .nsp = 0,
    .nrel = RelationCount,
    .ncross = RelationCount,
    .nsample = SquareWaveClockCount,
    .nwhen = SquareWaveClauses,
    .ndiscrete = SquareWaveDiscreteStates,
    .npre = StartValues.slots(),
    .ntimeEvents = TimeEventSlots,
    .ncache = 4,  // reported by the event dimensions; no value outlives a call
    .npendingResets = 0,
    .eventDimension2 = SquareWaveTimeEvents,
};

}  // namespace
}  // namespace corvel

const ModelDefinition theModel{
    .identifier = "Corvel",
    .guid = "{2156dd4b-a717-4750-87f9-4ac38ab36dc3}",
    .description =
        "Sampled-data optimising controller with a square-wave probe, a 100-sample moving "
        "average of the gradient estimate and rounded, rate-limited set-point steps",
    .shape = corvel::Shape,
    .variables = corvel::Variables.view(),
    .jacobianGroups = corvel::JacobianGroups,
    .jacobianRows = {},
    .evaluateEquations = corvel::evaluateEquations,
    .applyPendingResets = nullptr,
};

}  // namespace velkor

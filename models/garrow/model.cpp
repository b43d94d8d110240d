// Garrow's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape and its
// equations.
#include "blocks/model_definition.hpp"
#include "blocks/parameter_rows.hpp"
#include "blocks/sampled_rows.hpp"
#include "blocks/sine_probe.hpp"
#include "garrow/garrow.hpp"

namespace velkor {
namespace garrow {
namespace {

using Role = VariableRole;
using Table = VariableTable<128>;

// LPF and LPF_2 are the same record type, so they share one member list and differ only in the
// prefix given here and the offset passed with it below.
constexpr MemberNames Lpf2Names("LPF_2", LowPassMembers);

// The 25 rows stand in the declaration order of Parameters, from samplePeriod in slot 0 to
// lpfOutputGain in slot 24. The size and slot checks on the record do not look at this list, so a
// row and its member have to be added or moved together.
constexpr void addParameters(Table& t) {
  using namespace rows;
  addParameterRows(
      t, {SineSamplePeriod,
          SampleStartTime,
          {"probe_peak_amplitude", 0.1, Tunable,
           "Amplitude a of the probe sine; the demodulation amplitude is 2/a and the set-point "
           "keeps a margin of a inside the output bound"},
          {"probeFrequency", 1, Tunable,
           "Frequency f of probe and demodulation; the cut-off of HPF and LPF, and ten times that "
           "of LPF_2"},
          SineIntegratorGain,
          ProbePhase,
          DemodulationPhase,
          OutputBound,
          IntegratorStartTime,
          HoldGain,
          StepGain,
          HoldStartTime,
          HpfNumerator1,
          HpfNumerator2,
          HpfStartTime,
          {"lpf2StartTime", 0, Fixed, "Start time of the second low-pass filter's clock"},
          DemodulationOffset,
          DemodulationStartTime,
          SetpointGain,
          ProbeGain,
          ProbeOffset,
          ProbeStartTime,
          OutputStartTime,
          {"lpfStartTime", 0, Fixed, "Start time of the first low-pass filter's clock"},
          {"lpfOutputGain", 2, Tunable,
           "Gain between the first low-pass filter and the demodulation"}});
  // The input is added here because the table's second builder is the shared addSampledOutputs,
  // which leaves no function of this model's own between parameters and outputs.
  addObjective(t, "u");
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt("filterCutoff", offsetof(A, filterCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass and the first low-pass filter"));
  t.add(auxiliaryAt("lpf2Cutoff", offsetof(A, lpf2Cutoff), Role::Constant,
                    "Cut-off frequency of the second low-pass filter"));
  t.add(auxiliaryAt("negativeOutputBound", offsetof(A, negativeOutputBound), Role::Constant,
                    "The negated output bound"));
  addLimitedIntegrator<A>(t);
  addFilterDesign<A>(t);
  // The cut-off is 0.1 f, so f = 1 Hz gives 2 pi 0.1, about 0.628 rad/s.
  t.add(auxiliaryAt("lpf2AngularCutoff", offsetof(A, lpf2Coefficient.angularCutoff), Role::Constant,
                    "Angular cut-off frequency of the second low-pass filter"));
  // For f = 1 Hz and Ts = 0.1 s this is 0.0628 - 1, about -0.937. Its magnitude stays below 1 only
  // while Ts 2 pi fc lies between 0 and 2, which limits how far the sample period or the probe
  // frequency can be raised.
  t.add(auxiliaryAt("lpf2Coefficient", offsetof(A, lpf2Coefficient.feedback), Role::Constant,
                    "Second low-pass filter coefficient Ts 2 pi fc - 1"));
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  // Discrete because it follows the LPF output, which is refreshed only when that filter's clock
  // runs. The demodulation sine below follows time itself, so it and the product are continuous,
  // although LPF_2 takes the product in only at its own ticks.
  t.add(auxiliaryAt("gainLPF.y", offsetof(A, gainedLpfOutput), Role::Discrete,
                    "First low-pass filter output times its gain"));
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationSignal), Role::Continuous,
                    "Demodulation signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), Role::Continuous,
                    "Gained band-pass output times the demodulation signal"));
  addMembers(t, Lpf2Names, LowPassMembers, offsetof(A, lpf2));
  addMembers(t, SineDemodulationNames, SineWaveMembers, offsetof(A, demodulation));
  addSineProbe<A>(t);
  // The minus sign moves the set-point against the gradient estimate. With k = 0.5 and Ts = 0.1 s
  // the gain is -0.05, so an LPF_2 output of 2 gives a step of -0.1 before the limiter's weights.
  t.add(auxiliaryAt("gain.k", offsetof(A, stepGain), Role::Constant, "Step gain -k Ts"));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
}

constexpr Table Variables = tableOf<128>(addParameters, addSampledOutputs<128>, addAuxiliaries);

// The four counts are 2, 8, 4 and 23. They are plain integers passed by position, so exchanging
// two of them would still compile.
constexpr ModelShape Shape = sineShape<Parameters, Auxiliaries>(
    RelationCount, ClockCount, DiscreteStateCount, StartValues.slots());

}  // namespace
}  // namespace garrow

// With its defaults the loop around (y - 1)^2 settles in about 18 s.
constinit const ModelDefinition theModel = sampledModel(
    {"Garrow", "{50ecac87-4397-4356-90b5-e22e9316bb25}",
     "Sampled-data optimising controller with a sine probe, band-pass filtering, a second "
     "low-pass stage and a limited integrator"},
    garrow::Shape, garrow::Variables.view(),
    {.stopTime = 30, .stepSize = rows::SineSamplePeriod.start}, garrow::evaluateEquations);

}  // namespace velkor

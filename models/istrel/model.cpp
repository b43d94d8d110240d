// Istrel's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape and its
// equations.
#include "blocks/model_definition.hpp"
#include "blocks/parameter_rows.hpp"
#include "blocks/sampled_rows.hpp"
#include "blocks/sine_probe.hpp"
#include "istrel/istrel.hpp"

namespace velkor {
namespace istrel {
namespace {

using Role = VariableRole;
using Table = VariableTable<128>;

constexpr MemberNames HoldNames("zeroOrderHold", ZeroOrderHoldMembers);

constexpr void addParameters(Table& t) {
  using namespace rows;
  addParameterRows(t, {SineSamplePeriod,
                       SampleStartTime,
                       {"probe_peak_amplitude", 0.1, Tunable,
                        "Amplitude a of the probe sine; the demodulation amplitude is 2/a"},
                       {"probeFrequency", 1, Tunable,
                        "Frequency f of probe and demodulation; both filters cut off at 0.1 f"},
                       SineIntegratorGain,
                       ProbePhase,
                       DemodulationPhase,
                       HpfNumerator1,
                       HpfNumerator2,
                       HpfStartTime,
                       LpfStartTime,
                       DemodulationOffset,
                       DemodulationStartTime,
                       SetpointGain,
                       ProbeGain,
                       ProbeOffset,
                       ProbeStartTime,
                       OutputStartTime,
                       {"holdGain", 1, Tunable, "Weight of the held set-point in the next one"},
                       {"stepGain", 1, Tunable, "Weight of the step in the next set-point"},
                       HoldStartTime});
  addObjective(t, "u");
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  t.add(auxiliaryAt("hpfCutoff", offsetof(A, hpfCutoff), Role::Constant,
                    "Cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("lpfCutoff", offsetof(A, lpfCutoff), Role::Constant,
                    "Cut-off frequency of the low-pass filter"));
  addFilterDesign<A>(t);
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationSignal), Role::Continuous,
                    "Demodulation signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), Role::Continuous,
                    "High-pass filtered objective times the demodulation signal"));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
  addMembers(t, SineDemodulationNames, SineWaveMembers, offsetof(A, demodulation));
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), Role::Discrete,
                    "Set-point: the held sample of the integrator"));
  addSineProbe<A>(t);
  t.add(auxiliaryAt("gain.y", offsetof(A, step), Role::Discrete, "Step of the set-point"));
  t.add(auxiliaryAt("add.y", offsetof(A, integratorSum), Role::Discrete,
                    "Weighted held set-point plus the weighted step: the next set-point"));
  t.add(auxiliaryAt("gain.k", offsetof(A, stepGain), Role::Constant, "Step gain -k Ts"));
  addMembers(t, HoldNames, ZeroOrderHoldMembers, offsetof(A, hold));
}

constexpr Table Variables = tableOf<128>(addParameters, addSampledOutputs<128>, addAuxiliaries);

constexpr ModelShape Shape =
    sineShape<Parameters, Auxiliaries>(0, ClockCount, DiscreteStateCount, StartValues.slots());

}  // namespace
}  // namespace istrel

// With its defaults the loop around (y - 1)^2 settles in about 17 s.
constinit const ModelDefinition theModel = sampledModel(
    {"Istrel", "{6c4c3cd6-1559-4610-9d6e-995f4bcdfca8}",
     "Sampled-data optimising controller with a sine probe and the plain chain of high-pass "
     "filter, demodulation, low-pass filter and a sampled integrator with zero-order hold"},
    istrel::Shape, istrel::Variables.view(),
    {.stopTime = 30, .stepSize = rows::SineSamplePeriod.start}, istrel::evaluateEquations);

}  // namespace velkor

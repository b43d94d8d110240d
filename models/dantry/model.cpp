// Dantry's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape and its
// equations.
#include "blocks/model_definition.hpp"
#include "blocks/parameter_rows.hpp"
#include "blocks/square_wave_model.hpp"
#include "blocks/square_wave_rows.hpp"
#include "dantry/dantry.hpp"

namespace velkor {
namespace dantry {
namespace {

using Role = VariableRole;
using Table = VariableTable<1024>;

// The rows carry no offset: addMembers gets only the start of the record, so they must keep the
// field order of ConvergenceSwitch. The record starts at slot 272, which puts the sixth row, the
// upper threshold, at 277; a swapped pair would show one value under the other's name.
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

// Prefix and member name together give the names that the relation texts of the equations spell
// out, such as convergence_switch.greaterThreshold.threshold, so a rename has to be made in both
// places.
constexpr MemberNames ConvergenceNames("convergence_switch", ConvergenceMembers);
constexpr AverageNames AverageRows("AO");
constexpr MemberNames SamplerNames("sampler_mean", SampledHoldMembers);

constexpr void addParameters(Table& t) {
  using namespace rows;
  // The order is that of the Parameters record, since a row names no slot: resolution is DP[6] and
  // convergenceBand DP[22]. The unread reservedParameter keeps its row because dropping it would
  // move every later parameter down by one. With these defaults the step size is 1 * 0.1 = 0.1, so
  // a sampled average of 0.2 moves the set-point by -0.1, while 0.03 lies inside the band and
  // gives a step of 0.
  addParameterRows(
      t,
      {ChainSamplePeriod,
       SampleStartTime,
       ChainProbeFrequency,
       ProbeAmplitudeFactor,
       ChainProbePhase,
       ChainDemodulationPhase,
       {"resolution", 0.1, Tunable, "Set-point unit of the probe amplitude and of the step size"},
       {"stepFactor", 1, Tunable, "Step of the set-point per update in set-point units"},
       {"reservedParameter", 0, Tunable, "Read by no equation"},
       UpdatePeriod,
       OutputBound,
       IntegratorStartTime,
       HoldGain,
       StepGain,
       HoldStartTime,
       SetpointGain,
       ProbeGain,
       HpfNumerator1,
       HpfNumerator2,
       HpfStartTime,
       LpfStartTime,
       {"convergedSwitchValue", 0, Tunable,
        "Switch output while the sampled average lies inside the band"},
       {"convergenceBand", 0.05, Tunable, "Half-width of the convergence band around zero"},
       AverageStartTime,
       SamplerStartTime,
       OutputStartTime});
  addObjective(t, "objective");
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  addChainHead<A>(t);
  addLimitedIntegrator<A>(t);
  t.add(auxiliaryAt("probe_peak_amplitude", offsetof(A, probePeakAmplitude), Role::Constant,
                    "Probe amplitude A"));
  t.add(auxiliaryAt("stepSize", offsetof(A, stepSize), Role::Constant,
                    "Step of the set-point per update"));
  addChainDesign<A>(t);
  t.add(auxiliaryAt("gain.k", offsetof(A, switchGain), Role::Constant, "The negated step size"));
  // The switch output has its own row because it lies at slot 232, apart from the seven
  // convergence_switch members that start at 272.
  t.add(auxiliaryAt("convergence_switch.y", offsetof(A, switchOutput), Role::Discrete,
                    "The converged value inside the band, else the sign of the sampled average"));
  addChainProbe<A>(t);
  addMembers(t, ConvergenceNames, ConvergenceMembers, offsetof(A, convergence));
  addChainHolds<A>(t, AverageRows, SamplerNames);
}

constexpr Table Variables = tableOf<1024>(addParameters, addSampledOutputs<1024>, addAuxiliaries);

// The start value count comes from the table itself, 224 slots, and so follows any change there;
// RelationCount and CacheSize are plain constants that must be kept in step with the equations by
// hand.
constexpr ModelShape Shape =
    squareWaveShape<Parameters, Auxiliaries>(RelationCount, StartValues.slots(), CacheSize);

}  // namespace
}  // namespace dantry

// With its defaults the loop around (y - 1)^2 settles in about 101 s (0.01 per second).
constinit const ModelDefinition theModel = sampledModel(
    {"Dantry", "{9453d747-3d45-4fb7-ae6f-3dbd8c3cbf10}",
     "Sampled-data optimising controller with a square-wave probe, a 100-sample moving average of "
     "the gradient estimate and fixed set-point steps against its sign, stopping inside a "
     "convergence band"},
    dantry::Shape, dantry::Variables.view(),
    {.stopTime = 150, .stepSize = rows::ChainSamplePeriod.start}, dantry::evaluateEquations);

}  // namespace velkor

// Corvel's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape and its
// equations.
#include "blocks/model_definition.hpp"
#include "blocks/parameter_rows.hpp"
#include "blocks/square_wave_model.hpp"
#include "blocks/square_wave_rows.hpp"
#include "corvel/corvel.hpp"

namespace velkor {
namespace corvel {
namespace {

using Role = VariableRole;
using Table = VariableTable<1024>;

// One row for each double of RoundToStep, in the record's order. The rounded number is typed
// Integer although W stores it as a double, and integerToReal.y is the same number in the next
// slot.
constexpr Member RoundMembers[] = {
    {"round_to", Role::Constant, "Rounding step"},
    {"realToInteger.u", Role::Discrete, "Gained average in rounding steps"},
    {"realToInteger.y", Role::Discrete, "Rounded number of steps, half away from zero",
     ValueType::Integer},
    {"integerToReal.y", Role::Discrete, "Rounded number of steps as a Real"},
    {"y", Role::Discrete, "Rounded step"},
    {"inverse_round_to", Role::Constant, "Reciprocal of the rounding step"},
    {"step", Role::Constant, "Rounding step by which the rounded number is multiplied back"},
};
// The three constants are named in the order of the record's array, which holds 0, 2, 1 and not 0,
// 1, 2.
constexpr Member StepLimiterMembers[] = {
    {"uMax", Role::Constant, "Largest step per update"},
    {"uMin", Role::Constant, "Smallest step per update"},
    {"zero", Role::Constant, "Constant 0"},
    {"two", Role::Constant, "Constant 2"},
    {"one", Role::Constant, "Constant 1"},
    {"y", Role::Discrete, "Limited step"},
};
// A member added to either record needs its row in the list above, or the build stops here.
static_assert(namesEveryMember<RoundToStep>(RoundMembers));
static_assert(namesEveryMember<StepLimiter>(StepLimiterMembers));

constexpr MemberNames RoundNames("round", RoundMembers);
constexpr MemberNames StepLimiterNames("LimiterChange", StepLimiterMembers);
constexpr AverageNames AverageRows("MEAN");
constexpr MemberNames SamplerNames("sampler", SampledHoldMembers);

// The rows follow the members of Parameters, because a row's place in its group gives its index in
// DP.
constexpr void addParameters(Table& t) {
  using namespace rows;
  addParameterRows(t, {ChainSamplePeriod, SampleStartTime});
  // The input's start value is written between the first two parameters and
  // the rest.
  addObjective(t, "objective");
  // The closing 2 is the DP index of the group's first row, so its 23 rows take 2 to 24 and
  // HoldStartTime lands on the last parameter. With the defaults the rounding step is 1 * 0.1 =
  // 0.1 and the largest step 10 * 0.1 = 1.
  addParameterRows(
      t,
      {ChainProbeFrequency,
       {"gradientGain", 1, Tunable,
        "Gain k: each update steps the set-point by -k times the averaged gradient"},
       ProbeAmplitudeFactor,
       ChainProbePhase,
       ChainDemodulationPhase,
       {"resolution", 0.1, Tunable,
        "Set-point unit of the probe amplitude, the rounding step and the step limit"},
       {"roundingFactor", 1, Tunable, "Rounding step of the set-point in set-point units"},
       {"stepLimitFactor", 10, Tunable, "Largest step per update in set-point units"},
       UpdatePeriod,
       OutputBound,
       SetpointGain,
       ProbeGain,
       HpfNumerator1,
       HpfNumerator2,
       HpfStartTime,
       LpfStartTime,
       AverageStartTime,
       SamplerStartTime,
       OutputStartTime,
       IntegratorStartTime,
       HoldGain,
       StepGain,
       HoldStartTime},
      2);
}

// Adds the rows in the order of the members of Auxiliaries. The offset given with a name decides
// which slot of W it describes, so a name must stay paired with its own member.
constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  addChainHead<A>(t);
  // The chain head covers W[0..3], so this row and the next two describe W[4], W[5] and W[6].
  t.add(auxiliaryAt("probe_peak_amplitude", offsetof(A, probePeakAmplitude), Role::Constant,
                    "Probe amplitude A"));
  t.add(auxiliaryAt("roundingStep", offsetof(A, roundingStep), Role::Constant,
                    "Rounding step of the set-point"));
  t.add(auxiliaryAt("largestStep", offsetof(A, largestStep), Role::Constant,
                    "Largest set-point step per update"));
  addChainDesign<A>(t);
  // W[214] lies between the demodulated signal and the probe signal, which is why this row stands
  // between the two chain helpers.
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), Role::Discrete,
                    "Set-point: the held sample of the limited integrator"));
  addChainProbe<A>(t);
  t.add(auxiliaryAt("gain.k", offsetof(A, negatedGain), Role::Constant,
                    "The negated gradient gain -k"));
  t.add(auxiliaryAt("gain.y", offsetof(A, gainedAverage), Role::Discrete,
                    "Sampled average times the negated gain"));
  // The seven rounding values start at W[256] and the six limiter values follow at W[263], ending
  // just before the average at W[269].
  addMembers(t, RoundNames, RoundMembers, offsetof(A, round));
  addMembers(t, StepLimiterNames, StepLimiterMembers, offsetof(A, stepLimiter));
  addChainHolds<A>(t, AverageRows, SamplerNames);
  addMembers(t, IntegratorClockNames, ClockMembers, offsetof(A, integratorClock));
  addMembers(t, IntegratorNames, LimitedHoldMembers, offsetof(A, integrator));
}

// Rows are added by the functions in the order listed. The capacity given to addSampledOutputs
// must equal that of Table, and a row beyond 1024 would fail the constant evaluation.
constexpr Table Variables = tableOf<1024>(addParameters, addSampledOutputs<1024>, addAuxiliaries);

// The number of start values is taken from the table itself: 4 for the square waves, 12 for the
// filters, 202 for the average, 5 for the sampler, output hold and integrator, and 1 output make
// 224.
constexpr ModelShape Shape = squareWaveShape<Parameters, Auxiliaries>(
    RelationCount, StartValues.slots(), CacheSize, ReservedTimeEvents);

}  // namespace
}  // namespace corvel

// With its defaults the loop around (y - 1)^2 settles in about 51 s (five updates).
constinit const ModelDefinition theModel = sampledModel(
    {"Corvel", "{2156dd4b-a717-4750-87f9-4ac38ab36dc3}",
     "Sampled-data optimising controller with a square-wave probe, a 100-sample moving average of "
     "the gradient estimate and rounded, rate-limited set-point steps"},
    corvel::Shape, corvel::Variables.view(),
    {.stopTime = 100, .stepSize = rows::ChainSamplePeriod.start}, corvel::evaluateEquations);

}  // namespace velkor

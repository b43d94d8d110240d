// Elmsway's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape, its
// Jacobian column groups and its entry points.
#include <numbers>

#include "blocks/channel_variables.hpp"
#include "blocks/model_definition.hpp"
#include "elmsway/elmsway.hpp"

namespace velkor {
namespace elmsway {
namespace {

using Role = VariableRole;
using Table = VariableTable<320>;

// A channel's parameters before its settings, in the order of
// ChannelParameters.
inline constexpr ParameterRow ChannelParameterRows[] = {
    rows::Lpf2StateStart, rows::reserved("reserved1"), rows::ProbePhase, rows::LpfInPath,
    rows::UseMean};

// A channel's head between its front and its output stage.
inline constexpr Member HeadMembers[] = {
    {"probe_peak_amplitude", Role::Constant, "Probe amplitude of the channel, its limiter margin"},
    {"frequency", Role::Constant, "Probe frequency"},
    {"demodulationShift", Role::Constant, "Phase of the demodulation beyond the probe's (rad)"},
    {"constants[2]", Role::Constant, UnreadConstant},
    {"lpf2Cutoff", Role::Constant, "Cut-off frequency of LPF_2, 0.1 f"},
    {"constants[3]", Role::Constant, UnreadConstant},
    {"channelCutoff", Role::Constant, "Cut-off frequency of HPF and LPF"},
    {"k", Role::Constant, "Integrator gain"},
    {"outputMax", Role::Constant, "Upper bound of the output"},
    {"outputMin", Role::Constant, "Lower bound of the output"},
};

// Every name of one channel beyond the probe channel's own.
struct LaneNames {
  // The counts 5 and 10 below have to match the lengths of ChannelParameterRows and HeadMembers.
  ChannelNames channel;
  PrefixedNames<5> parameters;
  PrefixedNames<10> head;

  // Being consteval, it can run only at compile time, so the prefix must be a constant.
  consteval explicit LaneNames(const char* prefix)
      : channel(prefix), parameters(prefix, ChannelParameterRows), head(prefix, HeadMembers) {}
};

// Both objects have static storage, like the table that takes its names from them.
constexpr LaneNames NamesQv2("QV_2."), NamesQv1("QV_1.");

// `offset` is the byte offset of the channel's block within Parameters; slotOf turns it into the
// index of the first row.
constexpr void addLaneParameters(Table& t, const LaneNames& n, std::size_t offset,
                                 double probePhase) {
  // The rows as they are, but the probe's phase.
  ParameterRow parameters[5] = {};
  // The rows are shared by both channels, so the phase is changed in a copy.
  for (std::size_t k = 0; k < 5; ++k) parameters[k] = ChannelParameterRows[k];
  // The slot of the field serves as an index into the rows. This works because the rows follow the
  // order of ChannelParameters; ProbePhase is the third row, index 2.
  parameters[slotOf(offsetof(ChannelParameters, probePhase))].start = probePhase;
  const std::int32_t first = slotOf(offset);
  addParameterRows(t, n.parameters, parameters, first);
  // The settings are added at their own slot, counted from the start of the same channel block.
  addChannelSettings(t, n.channel, first + slotOf(offsetof(ChannelParameters, settings)));
}

constexpr void addParameters(Table& t) {
  using namespace rows;
  // These ten rows belong to the model as a whole and come ahead of the two channel blocks. The
  // default bounds of 1e31 and -1e31 leave the outputs practically unlimited.
  addParameterRows(
      t, {{"probeAmplitude1", 0.1, Tunable, "Probe amplitude of QV_1; also its limiter margin"},
          {"integratorGain1", 0.1, Tunable, "Integrator gain of QV_1"},
          {"probeAmplitude2", 0.1, Tunable, "Probe amplitude of QV_2; also its limiter margin"},
          {"integratorGain2", 0.1, Tunable, "Integrator gain of QV_2"},
          {"probeFrequency", 1, Fixed,
           "Probe frequency f (Hz) of both channels: cut-off of HPF and LPF, 0.1 f that of "
           "LPF_2"},
          {"demodulationPhaseOffset", 0, Tunable,
           "Phase of each demodulation sine beyond its probe's (rad)"},
          {"outputMax1", 1e31, Fixed, "Upper bound of the QV_1 output"},
          {"outputMin1", -1e31, Fixed, "Lower bound of the QV_1 output"},
          {"outputMax2", 1e31, Fixed, "Upper bound of the QV_2 output"},
          {"outputMin2", -1e31, Fixed, "Lower bound of the QV_2 output"}});
  // A quarter period separates the probes: with QV_1 at phase 0 its probe is a sine, and pi / 2
  // makes that of QV_2 a cosine. The product of the two averages to zero over a full period, which
  // lets each demodulation pick out the response to its own probe from the shared objective.
  addLaneParameters(t, NamesQv2, offsetof(Parameters, qv2), std::numbers::pi / 2);
  addLaneParameters(t, NamesQv1, offsetof(Parameters, qv1), 0);
}

constexpr void addSignals(Table& t) {
  addObjective(t, "u");
  // The outputs are numbered with QV_1 first, 0 and then 1, although the states, parameters and
  // auxiliaries list QV_2 first. A host that assumes one order throughout would swap the channels.
  t.add(
      {"QV_1.y", VariableCategory::Output, 0, ValueType::Real, Role::Output, 0, "Output of QV_1"});
  t.add(
      {"QV_2.y", VariableCategory::Output, 1, ValueType::Real, Role::Output, 0, "Output of QV_2"});
  // The start slot comes from the States record, so the table follows if the two channels change
  // places there.
  addChannelStates(t, NamesQv2.channel, slotOf(offsetof(States, qv2)));
  addChannelStates(t, NamesQv1.channel, slotOf(offsetof(States, qv1)));
}

// `offset` is where the channel lies in Auxiliaries, in bytes. Each part adds its own offset
// within ChannelVariables, so the names stay tied to the record's layout.
constexpr void addLane(Table& t, const LaneNames& n, std::size_t offset) {
  using V = ChannelVariables;
  addChannelFront(t, n.channel, offset + offsetof(V, head.front));
  // One starting offset serves all ten members, so HeadMembers must list the fields from
  // head.amplitude onwards in their order in memory, without a gap. A field inserted there needs
  // its row at the same place.
  addMembers(t, n.head, HeadMembers, offset + offsetof(V, head.amplitude));
  addChannelOutput(t, n.channel, offset + offsetof(V, head.output));
  addChannelSignals(t, n.channel, offset + offsetof(V, signals));
}

constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  // The published numbers differ from the member names: constant0 appears as constants[1], and
  // constant2 as constants[2].
  t.add(auxiliaryAt("constants[1]", offsetof(A, constant0), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("lpf2Cutoff", offsetof(A, lowCutoff), Role::Constant,
                    "Cut-off frequency of both LPF_2, 0.1 f"));
  t.add(auxiliaryAt("constants[2]", offsetof(A, constant2), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("frequency", offsetof(A, frequency), Role::Constant, "Probe frequency"));
  // The same function describes both channels; only the prefix of the names and the offset differ.
  addLane(t, NamesQv2, offsetof(A, qv2));
  addLane(t, NamesQv1, offsetof(A, qv1));
}

// Built at compile time from the three parts in turn. The 320 must agree with the Table alias, the
// type that the three functions fill.
constexpr Table Variables = tableOf<320>(addParameters, addSignals, addAuxiliaries);

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y and
// mean.integral of both channels}, {both HPF.x[1]}, {both LPF.xr}.
constexpr std::int32_t JacobianGroups[] = {3, 6, 1, 3, 4, 6, 8, 9, 2, 2, 7, 2, 5, 10};
// One line of ten entries for each group above. The groups join states that are five apart, such
// as columns 2 and 7, because each channel has five states. Reordering the states, or adding one,
// makes both tables invalid.
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 1, 0, 6,  0, 6, 6, 0,  //
                                         2, 2, 0, 0, 2, 7,  7, 0, 0, 7,  //
                                         5, 0, 0, 0, 5, 10, 0, 0, 0, 10};

// The vector sizes come from the record types, while the counts in braces are given by hand or by
// constants. The two outputs are those of addSignals, and the two means are one for each channel.
constexpr ModelShape Shape =
    continuousShape<Parameters, States, Auxiliaries, Cache>({.outputs = 2,
                                                             .relations = RelationCount,
                                                             .means = 2,
                                                             .startValues = StartValues.slots(),
                                                             .timeEvents = TimeEventCount});

}  // namespace
}  // namespace elmsway

// With its defaults the loop around (y1 - 1)^2 + (y2 + 0.5)^2 settles in about 15 s.
constinit const ModelDefinition theModel = continuousModel(
    {"Elmsway", "{9b2e5c71-0f4d-4a38-b6e2-d1a7c3f85e20}",
     "Continuous-time optimising controller with two probe channels in quadrature on one "
     "objective, each with its own output"},
    elmsway::Shape, elmsway::Variables.view(), {.stopTime = 30, .stepSize = 1.0 / 64},
    {elmsway::JacobianGroups, elmsway::JacobianRows}, elmsway::evaluateEquations,
    pendingResetsOf<elmsway::MeanIntegrals>);

}  // namespace velkor

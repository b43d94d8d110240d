// Fennick's definition for the runtime: its table of variables (the source
// of the start values and of the model description), its shape, its
// Jacobian column groups and its entry points.
#include "blocks/channel_variables.hpp"
#include "blocks/model_definition.hpp"
#include "fennick/fennick.hpp"

namespace velkor {
namespace fennick {
namespace {

using Role = VariableRole;
using Table = VariableTable<160>;

constexpr ChannelNames Names("");

// The rows carry no index of their own, so their order ties them to the record: insert or drop one
// and those after it shift. The reserved row holds a place in that order for the same reason.
constexpr void addParameters(Table& t) {
  using namespace rows;
  // With the defaults a = 0.1 and f = 1 the demodulation amplitude is 20, LPF_2 cuts off at 0.1 Hz
  // and the averaging period is 1 s. At ymax = 1e31 the margin a is lost in double rounding, so
  // the limiter only matters once a smaller bound is set.
  addParameterRows(
      t, {Lpf2StateStart,
          reserved("reserved1"),
          {"probe_peak_amplitude", 0.1, Tunable,
           "Probe amplitude a; the demodulation amplitude is 2/a and the limiter margin a"},
          {"probeFrequency", 1, Fixed,
           "Probe frequency f (Hz): cut-off of HPF and LPF, 0.1 f that of LPF_2, 1/f the "
           "averaging period"},
          ProbePhase,
          DemodulationPhase,
          LpfInPath,
          {"integratorGain", 0.1, Tunable,
           "Gain k: the set-point moves at -k times the integrator input"},
          UseMean,
          {"outputBound", 1e31, Fixed,
           "Bound ymax: the set-point stays within [-ymax + a, ymax - a]"}});
  addChannelSettings(t, Names, slotOf(offsetof(Parameters, channel)));
}

constexpr void addSignals(Table& t) {
  addObjective(t, "u");
  t.add({"y", VariableCategory::Output, 0, ValueType::Real, Role::Output, 0,
         "Controller output: the weighted limited set-point plus the weighted probe"});
  addChannelStates(t, Names, 0);
}

// Each position comes from offsetof, so moving a member of the record moves its row too, while the
// row names are plain text and stay as they are.
constexpr void addAuxiliaries(Table& t) {
  using A = Auxiliaries;
  addChannelFront(t, Names, offsetof(A, front));
  // The number in the row name does not match the one in the member name: constants[2] is
  // constant10 and constants[3] further down is constant12. Pair them by the offset.
  t.add(auxiliaryAt("constants[2]", offsetof(A, constant10), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("lpf2Cutoff", offsetof(A, lowCutoff), Role::Constant,
                    "Cut-off frequency of LPF_2, 0.1 f"));
  t.add(auxiliaryAt("constants[3]", offsetof(A, constant12), Role::Constant, UnreadConstant));
  t.add(auxiliaryAt("channelFrequency", offsetof(A, frequency), Role::Constant,
                    "Probe frequency: cut-off of HPF and LPF"));
  // This is -ymax alone; the margin a is not in it, so the set-point's lower limit lies a above
  // this value.
  t.add(auxiliaryAt("negativeOutputBound", offsetof(A, negatedOutputBound), Role::Constant,
                    "The negated output bound"));
  addChannelOutput(t, Names, offsetof(A, output));
  addChannelSignals(t, Names, offsetof(A, channel));
}

// Built during compilation from the three functions in this order. The 160 must equal the capacity
// in Table, because the functions take that exact type.
constexpr Table Variables = tableOf<160>(addParameters, addSignals, addAuxiliaries);

// Column groups of the co-simulation Jacobian: {LPF_2.xr, Integrator.y,
// mean.integral}, {HPF.x[1]}, {LPF.xr}.
constexpr std::int32_t JacobianGroups[] = {3, 3, 1, 3, 4, 1, 2, 1, 5};
// Five entries for each of the three groups, one per state derivative: the column it depends on,
// counted from 1, or 0 for none. In the first group 1, 0, 1, 1, 0 says that derivatives 1, 3 and 4
// depend on LPF_2.xr. Columns may share a group only while no derivative needs two of them, so a
// new dependency between states means revising both arrays.
constexpr std::int32_t JacobianRows[] = {1, 0, 1, 1, 0, 2, 2, 0, 0, 2, 5, 0, 0, 0, 5};

constexpr ModelShape Shape = continuousShape<Parameters, ChannelStates, Auxiliaries, Cache>(
    {.relations = RelationCount,
     .means = 1,
     .startValues = StartValues.slots(),
     .timeEvents = TimeEventCount});

}  // namespace
}  // namespace fennick

// With its defaults the loop around (y - 1)^2 settles in about 14 s.
constinit const ModelDefinition theModel = continuousModel(
    {"Fennick", "{c41f9a06-83d2-4b7e-a5f0-6e18d2937b4c}",
     "Continuous-time single-channel optimising controller with a sine probe, band-limited "
     "demodulation, optional one-period averaging and a limited integrator"},
    fennick::Shape, fennick::Variables.view(), {.stopTime = 30, .stepSize = 1.0 / 64},
    {fennick::JacobianGroups, fennick::JacobianRows}, fennick::evaluateEquations,
    pendingResetsOf<fennick::MeanIntegrals>);

}  // namespace velkor

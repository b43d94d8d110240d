// The parameters of every unit as its interface documents them: DP[k] by
// name and default, in index order, none missing and none extra; the input
// and the states start at zero. Both the model description a host reads and
// the values the unit itself starts from are compared with these tables,
// which are written out here from the interface and not taken from the
// units' own tables: a default changed, two rows swapped or a row dropped
// shows as a name at the wrong reference or a wrong value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "../fmi/description_reader.hpp"
#include "../fmi/host.hpp"

namespace {

// Fixed: a change after initialisation does not take full effect (clock
// periods and start times, frequencies and phases that clocks and period
// counters have counted with, the start and design values of filters and
// integrators). Tunable: a change takes full effect at the next evaluation.
// A reserved slot, read by no equation, is described as the documentation
// says: fixed in the continuous units, tunable in Dantry.
enum class Change { Fixed, Tunable };
constexpr Change F = Change::Fixed, T = Change::Tunable;

struct Parameter {
  std::string name;
  double start;
  Change change;
};

struct UnitParameters {
  const char* unit;
  const char* input;
  std::vector<Parameter> dp;  // DP[0], DP[1], ...
  std::vector<const char*> states;
};

void PrintTo(const UnitParameters& u, std::ostream* out) { *out << u.unit; }

// The settings of a probe channel of the continuous units, from its
// set-point weight to its last reserved slot.
std::vector<Parameter> channelSettings(const std::string& prefix) {
  const Parameter settings[] = {
      {"setpointGain", 1, T},   {"probeGain", 1, T},          {"probeOffset", 0, T},
      {"probeStartTime", 0, T}, {"demodulationOffset", 0, T}, {"demodulationStartTime", 0, T},
      {"hpfGain", 2, T},        {"HPF.A_ripple", 0.5, F},     {"reserved2", 0, F},
      {"HPF.normalized", 1, F}, {"reserved3", 0, F},          {"reserved4", 0, F},
      {"HPF.u_nominal", 1, F},  {"integratorStart", 0, F},    {"meanIntegralStart", 0, F},
      {"lpfStateStart", 0, F},  {"reserved5", 0, F}};
  std::vector<Parameter> rows;
  for (const Parameter& p : settings) rows.push_back({prefix + p.name, p.start, p.change});
  return rows;
}

std::vector<Parameter> joined(std::vector<Parameter> head, const std::vector<Parameter>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// One Elmsway channel: its own five parameters, then its settings.
std::vector<Parameter> elmswayChannel(const std::string& prefix, double probePhase) {
  return joined({{prefix + "lpf2StateStart", 0, F},
                 {prefix + "reserved1", 0, F},
                 {prefix + "probePhase", probePhase, T},
                 {prefix + "lpfInPath", 1, T},
                 {prefix + "useMean", 0, T}},
                channelSettings(prefix));
}

const std::vector<const char*> ChannelStates = {"LPF_2.xr", "HPF.x[1]", "Integrator.y",
                                                "mean.integral", "LPF.xr"};

const UnitParameters Units[] = {
    {"Corvel",
     "objective",
     {{"samplePeriod", 0.1, F},
      {"sampleStartTime", 0, F},
      {"probeFrequency", 1, F},
      {"gradientGain", 1, T},
      {"probeAmplitudeFactor", 1, T},
      {"probePhase", 0, F},
      {"demodulationPhaseOffset", 0, F},
      {"resolution", 0.1, T},
      {"roundingFactor", 1, T},
      {"stepLimitFactor", 10, T},
      {"updatePeriod", 10, F},
      {"outputBound", 1e31, T},
      {"setpointGain", 1, T},
      {"probeGain", 1, T},
      {"hpfNumerator1", 1, T},
      {"hpfNumerator2", -1, T},
      {"hpfStartTime", 0, F},
      {"lpfStartTime", 0, F},
      {"averageStartTime", 0, F},
      {"samplerStartTime", 0, F},
      {"outputStartTime", 0, F},
      {"integratorStartTime", 0, F},
      {"holdGain", 1, T},
      {"stepGain", 1, T},
      {"holdStartTime", 0, F}},
     {}},
    {"Dantry",
     "objective",
     {{"samplePeriod", 0.1, F},     {"sampleStartTime", 0, F},
      {"probeFrequency", 1, F},     {"probeAmplitudeFactor", 1, T},
      {"probePhase", 0, F},         {"demodulationPhaseOffset", 0, F},
      {"resolution", 0.1, T},       {"stepFactor", 1, T},
      {"reservedParameter", 0, T},  {"updatePeriod", 10, F},
      {"outputBound", 1e31, T},     {"integratorStartTime", 0, F},
      {"holdGain", 1, T},           {"stepGain", 1, T},
      {"holdStartTime", 0, F},      {"setpointGain", 1, T},
      {"probeGain", 1, T},          {"hpfNumerator1", 1, T},
      {"hpfNumerator2", -1, T},     {"hpfStartTime", 0, F},
      {"lpfStartTime", 0, F},       {"convergedSwitchValue", 0, T},
      {"convergenceBand", 0.05, T}, {"averageStartTime", 0, F},
      {"samplerStartTime", 0, F},   {"outputStartTime", 0, F}},
     {}},
    {"Elmsway",
     "u",
     joined(joined({{"probeAmplitude1", 0.1, T},
                    {"integratorGain1", 0.1, T},
                    {"probeAmplitude2", 0.1, T},
                    {"integratorGain2", 0.1, T},
                    {"probeFrequency", 1, F},
                    {"demodulationPhaseOffset", 0, T},
                    {"outputMax1", 1e31, F},
                    {"outputMin1", -1e31, F},
                    {"outputMax2", 1e31, F},
                    {"outputMin2", -1e31, F}},
                   elmswayChannel("QV_2.", std::numbers::pi / 2)),
            elmswayChannel("QV_1.", 0)),
     {"QV_2.LPF_2.xr", "QV_2.HPF.x[1]", "QV_2.Integrator.y", "QV_2.mean.integral", "QV_2.LPF.xr",
      "QV_1.LPF_2.xr", "QV_1.HPF.x[1]", "QV_1.Integrator.y", "QV_1.mean.integral", "QV_1.LPF.xr"}},
    {"Fennick", "u",
     joined({{"lpf2StateStart", 0, F},
             {"reserved1", 0, F},
             {"probe_peak_amplitude", 0.1, T},
             {"probeFrequency", 1, F},
             {"probePhase", 0, T},
             {"demodulationPhaseOffset", 0, T},
             {"lpfInPath", 1, T},
             {"integratorGain", 0.1, T},
             {"useMean", 0, T},
             {"outputBound", 1e31, F}},
            channelSettings("")),
     ChannelStates},
    {"Garrow",
     "u",
     {{"samplePeriod", 0.1, F},
      {"sampleStartTime", 0, F},
      {"probe_peak_amplitude", 0.1, T},
      {"probeFrequency", 1, T},
      {"integratorGain", 0.1, T},
      {"probePhase", 0, T},
      {"demodulationPhaseOffset", 0, T},
      {"outputBound", 1e31, T},
      {"integratorStartTime", 0, F},
      {"holdGain", 1, T},
      {"stepGain", 1, T},
      {"holdStartTime", 0, F},
      {"hpfNumerator1", 1, T},
      {"hpfNumerator2", -1, T},
      {"hpfStartTime", 0, F},
      {"lpf2StartTime", 0, F},
      {"demodulationOffset", 0, T},
      {"demodulationStartTime", 0, F},
      {"setpointGain", 1, T},
      {"probeGain", 1, T},
      {"probeOffset", 0, T},
      {"probeStartTime", 0, F},
      {"outputStartTime", 0, F},
      {"lpfStartTime", 0, F},
      {"lpfOutputGain", 2, T}},
     {}},
    {"Hollin",
     "u",
     {{"probe_peak_amplitude", 0.1, T},
      {"probeFrequency", 1, F},
      {"probePhase", 0, T},
      {"demodulationPhaseOffset", 0, T},
      {"integratorGain", 0.1, T},
      {"setpointGain", 1, T},
      {"probeGain", 1, T},
      {"probeOffset", 0, T},
      {"probeStartTime", 0, T},
      {"demodulationOffset", 0, T},
      {"demodulationStartTime", 0, T},
      {"lpf2StateStart", 0, F},
      {"reserved1", 0, F},
      {"hpfGain", 1, T},
      {"HPF.A_ripple", 0.5, F},
      {"reserved2", 0, F},
      {"HPF.normalized", 1, F},
      {"reserved3", 0, F},
      {"reserved4", 0, F},
      {"HPF.u_nominal", 1, F},
      {"integratorStart", 0, F}},
     {"LPF_2.xr", "HPF.x[1]", "Integrator.y"}},
    {"Istrel",
     "u",
     {{"samplePeriod", 0.1, F},
      {"sampleStartTime", 0, F},
      {"probe_peak_amplitude", 0.1, T},
      {"probeFrequency", 1, T},
      {"integratorGain", 0.1, T},
      {"probePhase", 0, T},
      {"demodulationPhaseOffset", 0, T},
      {"hpfNumerator1", 1, T},
      {"hpfNumerator2", -1, T},
      {"hpfStartTime", 0, F},
      {"lpfStartTime", 0, F},
      {"demodulationOffset", 0, T},
      {"demodulationStartTime", 0, F},
      {"setpointGain", 1, T},
      {"probeGain", 1, T},
      {"probeOffset", 0, T},
      {"probeStartTime", 0, F},
      {"outputStartTime", 0, F},
      {"holdGain", 1, T},
      {"stepGain", 1, T},
      {"holdStartTime", 0, F}},
     {}},
};

class ParameterDefaults : public testing::TestWithParam<UnitParameters> {
 protected:
  const descriptiontest::Description d = descriptiontest::describedUnit(GetParam().unit);
};

// The description lists DP[k] under its name, with its default and its
// variability, and no parameter beyond them; the input and the states start
// at zero.
TEST_P(ParameterDefaults, TheDescriptionGivesEachParameterItsSlotAndDefault) {
  const UnitParameters& u = GetParam();
  std::vector<const descriptiontest::Described*> parameters(u.dp.size(), nullptr);
  for (const descriptiontest::Described& v : d.variables) {
    if (v.causality != "parameter") continue;
    const unsigned index = v.reference & 0xFFFFFF;
    ASSERT_EQ(v.reference, testhost::parameterRef(index)) << v.name;
    ASSERT_LT(index, u.dp.size()) << v.name << " beyond the documented parameters";
    EXPECT_EQ(parameters[index], nullptr) << "DP[" << index << "] described twice";
    parameters[index] = &v;
  }
  for (std::size_t k = 0; k < u.dp.size(); ++k) {
    ASSERT_NE(parameters[k], nullptr) << "DP[" << k << "] " << u.dp[k].name << " not described";
    EXPECT_EQ(parameters[k]->name, u.dp[k].name) << "DP[" << k << "]";
    EXPECT_EQ(parameters[k]->type, "Real") << u.dp[k].name;
    EXPECT_EQ(std::strtod(parameters[k]->start.c_str(), nullptr), u.dp[k].start) << u.dp[k].name;
    EXPECT_EQ(parameters[k]->variability, u.dp[k].change == Change::Fixed ? "fixed" : "tunable")
        << u.dp[k].name;
  }
  const descriptiontest::Described* input = d.find(u.input);
  ASSERT_NE(input, nullptr) << u.input;
  EXPECT_EQ(input->causality, "input");
  EXPECT_EQ(input->reference, testhost::inputRef(0));
  EXPECT_EQ(input->start, "0");
  for (std::size_t k = 0; k < u.states.size(); ++k) {
    const descriptiontest::Described* x = d.find(u.states[k]);
    ASSERT_NE(x, nullptr) << u.states[k];
    EXPECT_EQ(x->reference, testhost::stateRef(static_cast<unsigned>(k))) << u.states[k];
    EXPECT_EQ(x->start, "0") << u.states[k];
  }
}

// A unit that is given no value starts from the documented defaults.
TEST_P(ParameterDefaults, TheUnitStartsFromThem) {
  const UnitParameters& u = GetParam();
  testhost::Unit unit{testhost::unitPath(u.unit)};
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  for (std::size_t k = 0; k < u.dp.size(); ++k)
    EXPECT_EQ(i.real(testhost::parameterRef(static_cast<unsigned>(k))), u.dp[k].start)
        << "DP[" << k << "] " << u.dp[k].name;
  EXPECT_EQ(i.real(testhost::inputRef(0)), 0);
}

INSTANTIATE_TEST_SUITE_P(Units, ParameterDefaults, testing::ValuesIn(Units),
                         [](const testing::TestParamInfo<UnitParameters>& p) {
                           return p.param.unit;
                         });

}  // namespace

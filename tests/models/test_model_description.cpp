// The model descriptions of the seven units against the built units, one
// table over the units: the unit's own GUID and event-indicator count,
// unique names and references, names that reach the slots they name with
// their types, the outputs and states as the model structure lists them,
// start values the unit starts from, and every variable readable by its
// type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../fmi/description_reader.hpp"
#include "../fmi/host.hpp"

namespace descriptiontest {
namespace {

// A name and the reference it must have: level << 28 | category << 24 | index.
struct Named {
  const char* name;
  fmi2ValueReference reference;
  // Most rows name a Real, so only Integer and Boolean variables spell out their type.
  const char* type = "Real";
};

// What one unit's description must contain. The event-indicator count is text because it is
// compared with the attribute as written, without parsing.
struct UnitCase {
  const char* unit;
  unsigned parameters, states, outputs;
  const char* eventIndicators;
  std::vector<Named> named;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnitCase. Failures then show the unit's name instead of the bytes of the struct.
void PrintTo(const UnitCase& c, std::ostream* out) { *out << c.unit; }

// Short names for the reference builders, which keep the table below readable; being constexpr,
// they let the references be computed at compile time.
constexpr fmi2ValueReference aux(unsigned i) { return testhost::auxiliaryRef(i); }
constexpr fmi2ValueReference par(unsigned i) { return testhost::parameterRef(i); }
constexpr fmi2ValueReference out(unsigned i) { return testhost::outputRef(i); }
constexpr fmi2ValueReference state(unsigned i) { return testhost::stateRef(i); }
constexpr fmi2ValueReference input = testhost::inputRef(0);

// The named rows are samples, chosen by slot. Array names count from 1 and their elements lie in
// consecutive slots, so a first and a last element pin the whole range: MEAN.x[1] at 473 and
// MEAN.x[99] at 571 are 98 apart, and denominatorSource[1] to [100] in Dantry run from 129 to 228.
// A slot inserted or dropped in between shows as a wrong reference.
const UnitCase Units[] = {
    {"Corvel",
     25,
     0,
     3,
     "14",
     {{"samplePeriod", par(0)},
      {"holdStartTime", par(24)},
      {"objective", input},
      {"sampleTrigger", out(0), "Boolean"},
      {"y", out(2)},
      {"probe_peak_amplitude", aux(4)},
      {"setPoint", aux(214)},
      {"Probe_Signal.count", aux(222), "Integer"},
      {"Demodulation_signal.T_start", aux(227)},
      {"HPF.x[1]", aux(235)},
      {"LPF.y", aux(247)},
      {"round.round_to", aux(256)},
      {"LimiterChange.y", aux(268)},
      {"MEAN.b[1]", aux(269)},
      {"MEAN.a[1]", aux(369)},
      {"MEAN.y", aux(472)},
      {"MEAN.x[1]", aux(473)},
      {"MEAN.x[99]", aux(571)},
      {"MEAN.xext[100]", aux(674)},
      {"sampler.y", aux(678)},
      {"discreteLimIntegrator.limiter.u", aux(693)},
      {"discreteLimIntegrator.zeroOrderHold.ySample", aux(698)}}},
    {"Dantry",
     26,
     0,
     3,
     "12",
     {{"samplePeriod", par(0)},
      {"convergenceBand", par(22)},
      {"outputStartTime", par(25)},
      {"objective", input},
      {"sampleTrigger", out(0), "Boolean"},
      {"y", out(2)},
      {"discreteLimIntegrator.sampleTrigger", aux(5), "Boolean"},
      {"discreteLimIntegrator.firstTrigger", aux(6), "Boolean"},
      {"setPoint", aux(8)},
      {"discreteLimIntegrator.limiter.uMax", aux(11)},
      {"discreteLimIntegrator.zeroOrderHold.ySample", aux(21)},
      {"probe_peak_amplitude", aux(22)},
      {"Probe_Signal.count", aux(240), "Integer"},
      {"Demodulation_signal.T_start", aux(245)},
      {"HPF.x[1]", aux(253)},
      {"LPF.y", aux(265)},
      {"convergence_switch.greaterThreshold.threshold", aux(276)},
      {"convergence_switch.lessThreshold.threshold", aux(277)},
      {"denominatorSource[1]", aux(129)},
      {"denominatorSource[100]", aux(228)},
      {"AO.b[1]", aux(279)},
      {"AO.a[100]", aux(478)},
      {"AO.y", aux(482)},
      {"AO.x[99]", aux(581)},
      {"AO.xext[100]", aux(684)},
      {"sampler_mean.y", aux(688)},
      {"outputHold.y", aux(692)}}},
    {"Istrel",
     21,
     0,
     3,
     "0",
     {{"probe_peak_amplitude", par(2)},
      {"holdStartTime", par(20)},
      {"u", input},
      {"firstTrigger", out(1), "Boolean"},
      {"HPF.x[1]", aux(13)},
      {"LPF.y", aux(27)},
      {"LPF.x[1]", aux(28)},
      {"Demodulation_signal.amplitude", aux(34)},
      {"setPoint", aux(37)},
      {"Probe_Signal.y", aux(38)},
      {"outputHold.y", aux(46)},
      {"gain.k", aux(49)},
      {"zeroOrderHold.ySample", aux(53)}}},
    {"Garrow",
     25,
     0,
     3,
     "4",
     {{"outputBound", par(7)},
      {"lpfOutputGain", par(24)},
      {"u", input},
      {"y", out(2)},
      {"setPoint", aux(7)},
      {"discreteLimIntegrator.limiter.u", aux(15)},
      {"discreteLimIntegrator.zeroOrderHold.ySample", aux(20)},
      {"HPF.x[1]", aux(34)},
      {"LPF_2.x[1]", aux(50)},
      {"Demodulation_signal.phase", aux(58)},
      {"outputHold.y", aux(67)},
      {"LPF.y", aux(75)},
      {"LPF.x[1]", aux(76)}}},
    {"Hollin",
     21,
     3,
     1,
     "0",
     {{"probe_peak_amplitude", par(0)},
      {"HPF.u_nominal", par(19)},
      {"constants[1]", aux(0)},
      {"u", input},
      {"y", out(0)},
      {"HPF.x[1]", state(1)},
      {"Integrator.y", state(2)},
      {"HPF.y", aux(8)},
      {"Demodulate.y", aux(10)},
      {"LPF_2.T", aux(22)},
      {"HPF.r[1]", aux(34)},
      {"Integrator.k", aux(37)}}},
    {"Fennick",
     27,
     5,
     1,
     "4",
     {{"probe_peak_amplitude", par(2)},
      {"HPF.u_nominal", par(22)},
      {"u", input},
      {"y", out(0)},
      {"mean.integral", state(3)},
      {"LPF.xr", state(4)},
      {"LPF_2.T", aux(9)},
      {"Setpoint_limiter.y", aux(15)},
      {"HPF.y", aux(25)},
      {"mean.y", aux(48)},
      {"LPF.T", aux(65)}}},
    {"Elmsway",
     54,
     10,
     2,
     "8",
     {{"probeAmplitude1", par(0)},
      {"QV_2.HPF.u_nominal", par(27)},
      {"QV_1.lpfStateStart", par(52)},
      {"u", input},
      {"QV_1.y", out(0)},
      {"QV_2.y", out(1)},
      {"QV_2.HPF.x[1]", state(1)},
      {"QV_1.mean.integral", state(8)},
      {"QV_2.LPF_2.T", aux(13)},
      {"QV_2.Setpoint_limiter.y", aux(24)},
      {"QV_2.mean.y", aux(57)},
      {"QV_1.Setpoint_limiter.y", aux(96)},
      {"QV_1.mean.y", aux(129)}}},
};

// GoogleTest builds a new fixture for each test, so the library and the parsed description are
// obtained afresh for every test and unit.
class UnitDescription : public testing::TestWithParam<UnitCase> {
 protected:
  testhost::Unit unit{testhost::unitPath(GetParam().unit)};
  Description d = describedUnit(GetParam().unit);
};

TEST_P(UnitDescription, NamesTheUnitAndReachesItsSlots) {
  // An empty head means there is no description to check, so the test stops here instead of
  // reporting a failure for each attribute.
  ASSERT_FALSE(d.head.empty());
  EXPECT_EQ(attribute(d.head, "fmiVersion"), "2.0");
  EXPECT_EQ(attribute(d.head, "modelName"), GetParam().unit);
  EXPECT_EQ(attribute(d.head, "guid"), testhost::unitGuid(unit));
  // A comparison of strings: "14" matches, while "014" or an absent attribute does not.
  EXPECT_EQ(attribute(d.head, "numberOfEventIndicators"), GetParam().eventIndicators);
  std::set<std::string> names;
  std::set<fmi2ValueReference> references;
  for (const Described& v : d.variables) {
    // insert reports false in second when the value is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    EXPECT_TRUE(references.insert(v.reference).second) << v.name;
  }
  for (const Named& n : GetParam().named) {
    const Described* v = d.find(n.name);
    // Must be an assertion that stops the test, because the next two lines dereference the
    // pointer.
    ASSERT_NE(v, nullptr) << n.name;
    EXPECT_EQ(v->reference, n.reference) << n.name;
    EXPECT_EQ(v->type, n.type) << n.name;
  }
}

TEST_P(UnitDescription, ListsTheOutputsAndStates) {
  std::vector<std::size_t> outputs;
  unsigned parameters = 0, derivatives = 0;
  for (std::size_t i = 0; i < d.variables.size(); ++i) {
    const Described& v = d.variables[i];
    // The model structure of FMI 2.0 numbers variables from 1 in their order in the description,
    // hence i + 1: an output at d.variables[0] is listed as 1.
    if (v.causality == "output") outputs.push_back(i + 1);
    parameters += v.causality == "parameter" ? 1 : 0;
    derivatives += v.derivative ? 1 : 0;
  }
  EXPECT_EQ(parameters, GetParam().parameters);
  EXPECT_EQ(derivatives, GetParam().states);
  EXPECT_EQ(outputs.size(), GetParam().outputs);
  // Compares contents and order, so the model structure must list the outputs in the order in
  // which the variables appear. The size check above ties their number to the table as well.
  EXPECT_EQ(d.outputs, outputs);
  // Only the units without continuous states are held to this equality. With states, the initial
  // unknowns also cover states and derivatives, so the list is not the outputs alone.
  if (GetParam().states == 0) {
    EXPECT_EQ(d.initialUnknowns, outputs);  // no states, no derivatives
  }
}

// The unit starts from the described start values (the states' are
// replaced by the initial equations), and every described variable can be
// read by its reference with its type.
TEST_P(UnitDescription, AgreesWithTheUnit) {
  testhost::Host host;
  // Instantiated with the GUID from the description, as an importing tool would do it, so a
  // description that belongs to another build is refused here. The next line stops the test in
  // that case, before the null component is used.
  testhost::Instance i(unit, host, fmi2CoSimulation, attribute(d.head, "guid"));
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  unsigned withStart = 0;
  for (const Described& v : d.variables) {
    if (v.start.empty()) continue;
    // Counted before the states are skipped, because the total further down includes them.
    ++withStart;
    if (v.causality == "local") continue;  // a state
    double value = 0;
    ASSERT_EQ(unit.fmi2GetReal(i.c, &v.reference, 1, &value), fmi2OK) << v.name;
    // The described text is parsed and compared exactly, so a default rounded in the description
    // fails even if it is close.
    EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
    // With the states already skipped, only parameters and the input may have a start value; an
    // output that carries one fails here by name.
    EXPECT_TRUE(v.causality == "parameter" || v.causality == "input") << v.name;
  }
  // For Corvel 25 + 0 + 1 = 26, for Elmsway 54 + 10 + 1 = 65. A parameter, state or input that
  // lacks its start value makes the count too small.
  EXPECT_EQ(withStart, GetParam().parameters + GetParam().states + 1);  // and the input
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  // Read after initialization mode is left, when outputs and auxiliary slots have been computed
  // too. The status is only expected, not asserted, so one run names every variable that cannot be
  // read.
  for (const Described& v : d.variables) {
    fmi2Status status;
    // FMI has a separate getter for each type, so the described type selects the call. A type
    // other than Integer or Boolean goes through the Real getter. Only the status is used; the
    // value read is discarded, which is why it needs no initial value.
    if (v.type == "Integer") {
      fmi2Integer value;
      status = unit.fmi2GetInteger(i.c, &v.reference, 1, &value);
    } else if (v.type == "Boolean") {
      fmi2Boolean value;
      status = unit.fmi2GetBoolean(i.c, &v.reference, 1, &value);
    } else {
      fmi2Real value;
      status = unit.fmi2GetReal(i.c, &v.reference, 1, &value);
    }
    EXPECT_EQ(status, fmi2OK) << v.name;
  }
}

// Each unit runs the three tests under its own name, as in
// Units/UnitDescription.AgreesWithTheUnit/Corvel. The names must therefore be unique in the table
// and free of characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Units, UnitDescription, testing::ValuesIn(Units),
                         [](const testing::TestParamInfo<UnitCase>& p) { return p.param.unit; });

}  // namespace
}  // namespace descriptiontest

// The model descriptions of the continuous-time units against the built
// units, one table over the units: the unit's own GUID, unique names and
// references, start values that the unit starts from, the described
// states and derivatives, slot values after initialisation, and all three
// units loaded side by side with several instances each.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fmi/host.hpp"

namespace {

// The key carries a leading space and the opening quote, so a search for "start" cannot stop
// inside a longer name that merely ends in it. The value is the raw text up to the next quote. An
// absent attribute gives an empty string, which callers read as "not given".
std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  return element.substr(from, element.find('"', from) - from);
}

// One ScalarVariable as text, apart from its reference; start stays a string so that empty can
// mean that no start value is described.
struct Described {
  std::string name, causality, start;
  fmi2ValueReference reference;
  bool derivative;
};

// Keeps the variables in document order. Each search resumes one character past the last match, so
// the loop ends when no further opening tag is found.
std::vector<Described> variablesOf(const std::string& xml) {
  std::vector<Described> v;
  for (auto at = xml.find("<ScalarVariable"); at != std::string::npos;
       at = xml.find("<ScalarVariable", at + 1)) {
    const std::string e = xml.substr(at, xml.find("</ScalarVariable>", at) - at);
    // Searching from position 1 skips the element's own bracket and lands on its first child, such
    // as <Real start="0.1"/>. Start and derivative are read from that child, name, causality and
    // reference from the whole element.
    const std::string type = e.substr(e.find('<', 1));
    // std::stoul throws on empty text, so a variable without a valueReference ends the test
    // instead of passing as reference 0.
    v.push_back({attribute(e, "name"), attribute(e, "causality"), attribute(type, "start"),
                 static_cast<fmi2ValueReference>(std::stoul(attribute(e, "valueReference"))),
                 type.find(" derivative=") != std::string::npos});
  }
  return v;
}

// Expected counts for one unit. The states are counted through the variables that carry a
// derivative attribute, one for each state.
struct UnitDescription {
  const char* name;
  std::size_t parameters, states, outputs;
};

class ContinuousDescription : public testing::TestWithParam<UnitDescription> {
 protected:
  testhost::Unit unit{testhost::unitPath(GetParam().name)};
  std::string xml =
      read(std::string(UNIT_DIR) + "/../fmu/" + GetParam().name + "/modelDescription.xml");

  // A file that cannot be opened yields an empty string and no error here; the test's first
  // assertion turns that into a failure.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_P(ContinuousDescription, AgreesWithTheUnit) {
  // Has to come first: with empty text the find below returns npos, and substr would throw.
  ASSERT_FALSE(xml.empty());
  const auto head = xml.substr(xml.find("<fmiModelDescription"));
  // The head is cut at its first closing bracket, so a guid attribute further down the document
  // cannot be taken for the root element's.
  EXPECT_EQ(attribute(head.substr(0, head.find('>')), "guid"), testhost::unitGuid(unit));
  const std::vector<Described> variables = variablesOf(xml);
  std::set<std::string> names;
  std::set<fmi2ValueReference> references;
  std::size_t parameters = 0, outputs = 0, derivatives = 0, withStart = 0;
  for (const Described& v : variables) {
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    EXPECT_TRUE(references.insert(v.reference).second) << v.name;
    // The comparisons add 0 or 1, so one pass over the variables gives the three counts.
    parameters += v.causality == "parameter";
    outputs += v.causality == "output";
    derivatives += v.derivative;
  }
  EXPECT_EQ(parameters, GetParam().parameters);
  EXPECT_EQ(outputs, GetParam().outputs);
  EXPECT_EQ(derivatives, GetParam().states);

  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  // Start values are compared between entering and leaving initialization mode, before any step
  // can change them.
  for (const Described& v : variables) {
    if (v.start.empty()) continue;
    ++withStart;
    if (v.causality == "local") continue;  // states: replaced by the initial equations
    double value = 0;
    ASSERT_EQ(unit.fmi2GetReal(i.c, &v.reference, 1, &value), fmi2OK) << v.name;
    // Exact equality is meant: the decimal text must parse to the very double that the unit holds.
    EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
  }
  // Parameters, states and the one input have a start value, so Hollin needs 21 + 3 + 1 = 25.
  // States are counted above before they are skipped, and a start value on any further variable
  // breaks the sum.
  EXPECT_EQ(withStart, GetParam().parameters + GetParam().states + 1);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  for (const Described& v : variables) {
    double value = 0;
    EXPECT_EQ(unit.fmi2GetReal(i.c, &v.reference, 1, &value), fmi2OK) << v.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, ContinuousDescription,
                         testing::Values(UnitDescription{"Hollin", 21, 3, 1},
                                         UnitDescription{"Fennick", 27, 5, 1},
                                         UnitDescription{"Elmsway", 54, 10, 2}),
                         [](const testing::TestParamInfo<UnitDescription>& p) {
                           // The unit name becomes the suffix of the test name, so it may hold
                           // only letters, digits and underscores.
                           return p.param.name;
                         });

// An index for auxiliaryRef and the value expected there.
struct Slot {
  unsigned w;
  double value;
};

// Slot values after initialisation with the defaults, from the formulas of
// the blocks: cut-offs, time constants, the high-pass pole, constants.
TEST(ContinuousSlots, HoldTheirValuesAfterInitialisation) {
  // Two pi, not pi squared: pi2 * 0.1 is about 0.628, and its reciprocal about 1.59.
  const double pi2 = 2 * 3.141592653589793;
  struct UnitSlots {
    const char* name;
    std::vector<Slot> slots;
  };
  const UnitSlots units[] = {
      {"Hollin", {{0, 1},     {1, 0.1},  {3, 0.1}, {5, 0.1},        {6, 1},
                  {11, 20},   {15, 0.1}, {16, 2},  {19, pi2 * 0.1}, {22, 1 / (pi2 * 0.1)},
                  {23, 3},    {24, 2},   {25, 1},  {26, 0.1},       {27, 2},
                  {28, 1},    {30, 0},   {32, 1},  {33, 1},         {34, -pi2 * 0.1},
                  {37, -0.1}, {40, 3},   {42, 0}}},
      {"Fennick", {{1, 1},      {2, 0.1},      {3, 2},      {9, 1 / (pi2 * 0.1)},
                   {11, 0.1},   {13, 1},       {14, -1e31}, {22, 20},
                   {26, 3},     {29, 1},       {36, 1},     {37, -pi2},
                   {40, -0.1},  {43, 3},       {49, 1},     {52, 1e31},
                   {53, -1e31}, {55, 2},       {57, 1},     {58, 1},
                   {62, pi2},   {65, 1 / pi2}, {66, 1}}},
      {"Elmsway",
       {{0, 1},
        {1, 0.1},
        {3, 1},
        {6, 0.1},
        {13, 1 / (pi2 * 0.1)},
        {14, 0.1},
        {21, 0.1},
        {31, 20},
        {33, 3.141592653589793 / 2},
        {46, -pi2},
        {49, -0.1},
        {61, 1e31},
        {62, -1e31},
        {74, 1 / pi2},
        {75, 1},
        {86, 0.1},
        {105, 0},
        {118, -pi2},
        {146, 1 / pi2},
        {147, 1}}},
  };
  for (const UnitSlots& u : units) {
    testhost::Unit unit{testhost::unitPath(u.name)};
    testhost::Host host;
    testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    // The tolerance is absolute near zero and relative for large values: 1e-15 for a slot of 0,
    // 2.1e-14 for 20 and about 1e16 for 1e31.
    for (const Slot& s : u.slots)
      EXPECT_NEAR(i.real(testhost::auxiliaryRef(s.w)), s.value, 1e-15 * (1 + std::fabs(s.value)))
          << u.name << " W[" << s.w << "]";
  }
}

// Fennick's limiter refuses an output bound below the probe amplitude with
// both limits in its report.
TEST(ContinuousSlots, InconsistentLimitsAreReportedWithTheirValues) {
  testhost::Unit unit{testhost::unitPath("Fennick")};
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  // The limits leave room for the probe amplitude, 0.1 by default: uMax = 0.05 - 0.1 = -0.05 and
  // uMin = 0.05, the two numbers in the report. The value is set before initialization because
  // entering that mode is what must fail.
  i.setReal(testhost::parameterRef(9), 0.05);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  EXPECT_TRUE(host.saw("Limiter: Limits must be consistent. However, uMax (=-0.05) < uMin (=0.05)",
                       fmi2Error))
      << host.all();
  EXPECT_TRUE(host.saw("Failed condition: Setpoint_limiter.uMax >= Setpoint_limiter.uMin"));
}

// The three libraries in one process, three instances each, stepped in
// turn: each instance's run is the run it makes alone.
TEST(ContinuousSlots, UnitsRunSideBySide) {
  const char* names[] = {"Hollin", "Fennick", "Elmsway"};
  // Declared before the instances and therefore destroyed after them, so a library outlives the
  // instances that refer to it. The pointers keep each Unit at a fixed address while the vector
  // grows.
  std::vector<std::unique_ptr<testhost::Unit>> units;
  for (const char* n : names)
    units.push_back(std::make_unique<testhost::Unit>(testhost::unitPath(n)));
  testhost::Host host;
  std::vector<std::unique_ptr<testhost::Instance>> instances;
  for (auto& u : units)
    for (int k = 0; k < 3; ++k) {
      instances.push_back(
          std::make_unique<testhost::Instance>(*u, host, fmi2CoSimulation, testhost::unitGuid(*u)));
      testhost::Instance& i = *instances.back();
      ASSERT_EQ(u->fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
      // The start input 0, 1 or 2 is the only difference between the three instances of a unit; it
      // is set before the initial equations are solved.
      i.setReal(testhost::inputRef(0), k);
      ASSERT_EQ(u->fmi2EnterInitializationMode(i.c), fmi2OK);
      ASSERT_EQ(u->fmi2ExitInitializationMode(i.c), fmi2OK);
    }
  // The unit is the outer loop below no longer: every instance takes step n before any takes step
  // n + 1, so state shared between them would disturb the runs. Steps of 1/16 s are exact in
  // binary, and 32 of them end at 2 s.
  for (int n = 0; n < 32; ++n)
    for (auto& i : instances) {
      i->setReal(testhost::inputRef(0), std::sin(n / 5.0));
      ASSERT_EQ(i->unit.fmi2DoStep(i->c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK) << host.all();
    }
  // The three instances of a unit saw the same input after the start, from
  // different start values: their outputs differ, and an instance run alone
  // with the same inputs ends where its twin did.
  for (std::size_t u = 0; u < units.size(); ++u) {
    testhost::Instance alone(*units[u], host, fmi2CoSimulation, testhost::unitGuid(*units[u]));
    ASSERT_EQ(units[u]->fmi2SetupExperiment(alone.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    // The same start input as k = 2, which makes the instance at 3 * u + 2 the twin; for Elmsway,
    // u = 2, that is index 8.
    alone.setReal(testhost::inputRef(0), 2);
    ASSERT_EQ(units[u]->fmi2EnterInitializationMode(alone.c), fmi2OK);
    ASSERT_EQ(units[u]->fmi2ExitInitializationMode(alone.c), fmi2OK);
    for (int n = 0; n < 32; ++n) {
      alone.setReal(testhost::inputRef(0), std::sin(n / 5.0));
      ASSERT_EQ(units[u]->fmi2DoStep(alone.c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK);
    }
    const fmi2ValueReference y = testhost::outputRef(0);
    // Compared bit for bit, since both runs perform the same sequence of calls.
    EXPECT_EQ(alone.real(y), instances[3 * u + 2]->real(y)) << names[u];
    // Guards the check above: if the start input left no trace in the output, a mix-up between
    // instances could go unnoticed.
    EXPECT_NE(instances[3 * u]->real(y), instances[3 * u + 2]->real(y)) << names[u];
  }
}

}  // namespace

// The model descriptions of the sampled-data units Dantry, Istrel and Garrow
// against the built units, one table over the units: the unit's own GUID and
// event-indicator count, unique names and references, names that reach the
// slots they name, outputs as the model structure lists them, start values
// the unit starts from, and every variable readable by its type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fmi/host.hpp"

namespace {

// Finds an attribute by text search, without an XML parser. The blank put before the name keeps a
// search for name from matching inside modelName. A missing attribute and an empty one both come
// back as an empty string, and entities are not decoded.
std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  return element.substr(from, element.find('"', from) - from);
}

// One ScalarVariable; type is the tag of its inner element, such as Real, and start stays as text,
// empty when the description gives none.
struct Described {
  std::string name, causality, type, start;
  fmi2ValueReference reference;
};

struct Description {
  std::string head;
  std::vector<Described> variables;
  std::vector<std::size_t> outputs, initialUnknowns;  // 1-based indices
};

// Reads the index attributes of one list of the model structure, in the order written. A list that
// is absent, or written as a single empty element, gives an empty vector.
std::vector<std::size_t> unknowns(const std::string& xml, const std::string& list) {
  std::vector<std::size_t> indices;
  const auto from = xml.find("<" + list + ">");
  if (from == std::string::npos) return indices;
  const auto to = xml.find("</" + list + ">", from);
  // npos is the largest size_t, so the one comparison with the list's end also stops the loop when
  // no further Unknown is found.
  for (auto at = xml.find("<Unknown", from); at < to; at = xml.find("<Unknown", at + 1))
    indices.push_back(std::stoul(attribute(xml.substr(at, xml.find('>', at) - at), "index")));
  return indices;
}

// Without a root element the result stays empty, which the first test catches by its check on
// head. A variable without a numeric valueReference makes std::stoul throw.
Description parse(const std::string& xml) {
  Description d;
  const auto root = xml.find("<fmiModelDescription");
  if (root == std::string::npos) return d;
  d.head = xml.substr(root, xml.find('>', root) - root);
  for (auto at = xml.find("<ScalarVariable"); at != std::string::npos;
       at = xml.find("<ScalarVariable", at + 1)) {
    const std::string element = xml.substr(at, xml.find("</ScalarVariable>", at) - at);
    // The search starts at 1 to skip the variable's own opening bracket, so it lands on the type
    // element. The tag then runs to the next blank, slash or bracket: an element beginning with
    // Real and a blank gives "Real". The start value is looked up from there on, since it belongs
    // to the type element.
    const auto typeAt = element.find('<', 1);
    d.variables.push_back(
        {attribute(element, "name"), attribute(element, "causality"),
         element.substr(typeAt + 1, element.find_first_of(" />", typeAt) - typeAt - 1),
         attribute(element.substr(typeAt), "start"),
         static_cast<fmi2ValueReference>(std::stoul(attribute(element, "valueReference")))});
  }
  d.outputs = unknowns(xml, "Outputs");
  d.initialUnknowns = unknowns(xml, "InitialUnknowns");
  return d;
}

// A file that cannot be opened reads as an empty string, which parse turns into an empty
// description.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name and the reference it must have: level << 28 | category << 24 | index.
struct Named {
  const char* name;
  fmi2ValueReference reference;
  // Table entries that leave the type out are Real; only Boolean and Integer ones have to say so.
  const char* type = "Real";
};

// What one unit must show. The event-indicator count is text because it is compared with the
// attribute as written, and named is a selection of the variables, not the full list.
struct UnitCase {
  const char* unit;
  unsigned parameters;
  const char* eventIndicators;
  std::vector<Named> named;
};

constexpr fmi2ValueReference aux(unsigned i) { return testhost::auxiliaryRef(i); }
constexpr fmi2ValueReference par(unsigned i) { return testhost::parameterRef(i); }

// Parameter indices count from 0, so Dantry's outputStartTime at par(25) is the last of its 26.
// Adding a parameter to a unit means changing its count here as well.
const UnitCase Units[] = {
    {"Dantry",
     26,
     "12",
     {{"samplePeriod", par(0)},
      {"convergenceBand", par(22)},
      {"outputStartTime", par(25)},
      {"objective", testhost::inputRef(0)},
      {"sampleTrigger", testhost::outputRef(0), "Boolean"},
      {"y", testhost::outputRef(2)},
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
      {"AO.b[1]", aux(279)},
      {"AO.a[100]", aux(478)},
      {"AO.y", aux(482)},
      {"AO.x[99]", aux(581)},
      {"AO.xext[100]", aux(684)},
      {"sampler_mean.y", aux(688)},
      {"outputHold.y", aux(692)}}},
    {"Istrel",
     21,
     "0",
     {{"probe_peak_amplitude", par(2)},
      {"holdStartTime", par(20)},
      {"u", testhost::inputRef(0)},
      {"firstTrigger", testhost::outputRef(1), "Boolean"},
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
     "4",
     {{"outputBound", par(7)},
      {"lpfOutputGain", par(24)},
      {"u", testhost::inputRef(0)},
      {"y", testhost::outputRef(2)},
      {"setPoint", aux(7)},
      {"discreteLimIntegrator.limiter.u", aux(15)},
      {"discreteLimIntegrator.zeroOrderHold.ySample", aux(20)},
      {"HPF.x[1]", aux(34)},
      {"LPF_2.x[1]", aux(50)},
      {"Demodulation_signal.phase", aux(58)},
      {"outputHold.y", aux(67)},
      {"LPF.y", aux(75)},
      {"LPF.x[1]", aux(76)}}},
};

// GoogleTest sets the parameter before it builds the fixture, so the member initialisers may call
// GetParam(). Each test loads and parses anew.
class SampledDescription : public testing::TestWithParam<UnitCase> {
 protected:
  testhost::Unit unit{testhost::unitPath(GetParam().unit)};
  Description d =
      parse(read(std::string(UNIT_DIR) + "/../fmu/" + GetParam().unit + "/modelDescription.xml"));

  // The pointer leads into d.variables and holds as long as that vector is not changed; nullptr
  // means no variable has the name.
  const Described* find(const std::string& name) const {
    for (const Described& v : d.variables)
      if (v.name == name) return &v;
    return nullptr;
  }
};

TEST_P(SampledDescription, NamesTheUnitAndReachesItsSlots) {
  ASSERT_FALSE(d.head.empty());
  EXPECT_EQ(attribute(d.head, "fmiVersion"), "2.0");
  EXPECT_EQ(attribute(d.head, "modelName"), GetParam().unit);
  EXPECT_EQ(attribute(d.head, "guid"), testhost::unitGuid(unit));
  EXPECT_EQ(attribute(d.head, "numberOfEventIndicators"), GetParam().eventIndicators);
  std::set<std::string> names;
  std::set<fmi2ValueReference> references;
  for (const Described& v : d.variables) {
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    // FMI 2.0 lets several variables share a reference as aliases, but these descriptions must
    // give each variable its own.
    EXPECT_TRUE(references.insert(v.reference).second) << v.name;
  }
  for (const Named& n : GetParam().named) {
    const Described* v = find(n.name);
    // Has to be an ASSERT, because the next checks dereference v.
    ASSERT_NE(v, nullptr) << n.name;
    EXPECT_EQ(v->reference, n.reference) << n.name;
    EXPECT_EQ(v->type, n.type) << n.name;
  }
  // Rebuilds the list from the causalities, with 1-based indices in the order of the variables:
  // outputs in positions 3 and 5 of the vector would give 4 and 6. The comparisons below therefore
  // check order as well as content.
  std::vector<std::size_t> outputs;
  for (std::size_t i = 0; i < d.variables.size(); ++i)
    if (d.variables[i].causality == "output") outputs.push_back(i + 1);
  // Without this count, a description with neither outputs nor lists would pass, as empty vectors
  // are equal.
  EXPECT_EQ(outputs.size(), 3u);
  EXPECT_EQ(d.outputs, outputs);
  EXPECT_EQ(d.initialUnknowns, outputs);  // no states, no derivatives
}

// The unit starts from the described start values, and every described
// variable can be read by its reference with its type.
TEST_P(SampledDescription, AgreesWithTheUnit) {
  // Declared before the instance, so that it is destroyed after it.
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, attribute(d.head, "guid"));
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  unsigned parameters = 0, withStart = 0;
  for (const Described& v : d.variables) {
    parameters += v.causality == "parameter" ? 1 : 0;
    // Start values are compared while the unit is still in initialization mode, before the exit
    // below. Each variable that has one is read as a Real, whatever its type element says.
    if (v.start.empty()) continue;
    double value = 0;
    ASSERT_EQ(unit.fmi2GetReal(i.c, &v.reference, 1, &value), fmi2OK) << v.name;
    // Exact on purpose: strtod gives the double nearest to the text, so the unit must hold that
    // very double, not one close to it.
    EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
    EXPECT_TRUE(v.causality == "parameter" || v.causality == "input") << v.name;
    ++withStart;
  }
  EXPECT_EQ(parameters, GetParam().parameters);
  // Starts are accepted on parameters and inputs alone, so for Dantry 27 starts against 26
  // parameters leave at least one for an input.
  EXPECT_EQ(withStart, GetParam().parameters + 1);  // and the input
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  // After initialisation only the status counts, and the values read are dropped. A type other
  // than Integer or Boolean goes through the Real getter.
  for (const Described& v : d.variables) {
    fmi2Status status;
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

// The unit's name becomes the test's suffix, so it must be unique in the table and made of
// characters GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Units, SampledDescription, testing::ValuesIn(Units),
                         [](const testing::TestParamInfo<UnitCase>& p) { return p.param.unit; });

}  // namespace

// Corvel's model description against the built unit: the unit's own GUID,
// value references that reach the variables the names say, start values the
// unit actually starts from, and a model structure that lists exactly the
// outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../fmi/host.hpp"
#include "fmi/describe/model_description.hpp"

namespace {

std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  return element.substr(from, element.find('"', from) - from);
}

struct Described {
  std::string name, causality, variability, type, start;
  fmi2ValueReference reference;
};

struct Description {
  std::string head;
  std::vector<Described> variables;
  std::vector<std::size_t> outputs, initialUnknowns;  // 1-based indices
};

std::vector<std::size_t> unknowns(const std::string& xml, const std::string& list) {
  std::vector<std::size_t> indices;
  const auto from = xml.find("<" + list + ">");
  if (from == std::string::npos) return indices;
  const auto to = xml.find("</" + list + ">", from);
  for (auto at = xml.find("<Unknown", from); at < to; at = xml.find("<Unknown", at + 1))
    indices.push_back(std::stoul(attribute(xml.substr(at, xml.find('>', at) - at), "index")));
  return indices;
}

Description parse(const std::string& xml) {
  Description d;
  const auto root = xml.find("<fmiModelDescription");
  d.head = xml.substr(root, xml.find('>', root) - root);
  for (auto at = xml.find("<ScalarVariable"); at != std::string::npos;
       at = xml.find("<ScalarVariable", at + 1)) {
    const std::string element = xml.substr(at, xml.find("</ScalarVariable>", at) - at);
    const auto typeAt = element.find('<', 1);
    const std::string type =
        element.substr(typeAt + 1, element.find_first_of(" />", typeAt) - typeAt - 1);
    d.variables.push_back(
        {attribute(element, "name"), attribute(element, "causality"),
         attribute(element, "variability"), type, attribute(element.substr(typeAt), "start"),
         static_cast<fmi2ValueReference>(std::stoul(attribute(element, "valueReference")))});
  }
  d.outputs = unknowns(xml, "Outputs");
  d.initialUnknowns = unknowns(xml, "InitialUnknowns");
  return d;
}

class CorvelDescription : public testing::Test {
 protected:
  testhost::Unit unit{testhost::unitPath("Corvel")};
  Description d = parse(velkor::modelDescription(velkor::theModel));

  const Described* find(const std::string& name) const {
    for (const Described& v : d.variables)
      if (v.name == name) return &v;
    return nullptr;
  }
};

TEST_F(CorvelDescription, NamesTheUnitItDescribes) {
  EXPECT_EQ(attribute(d.head, "fmiVersion"), "2.0");
  EXPECT_EQ(attribute(d.head, "modelName"), "Corvel");
  EXPECT_EQ(attribute(d.head, "guid"), testhost::unitGuid(unit));
  EXPECT_EQ(attribute(d.head, "numberOfEventIndicators"), "14");
  std::set<std::string> names;
  std::set<fmi2ValueReference> references;
  for (const Described& v : d.variables) {
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    EXPECT_TRUE(references.insert(v.reference).second) << v.name;
  }
}

// Value references by the encoding: level << 28 | category << 24 | index.
TEST_F(CorvelDescription, NamesReachTheirSlots) {
  const std::map<std::string, fmi2ValueReference> expected = {
      {"samplePeriod", 1u << 24 | 0},
      {"holdStartTime", 1u << 24 | 24},
      {"objective", 5u << 24 | 0},
      {"sampleTrigger", 1u << 28 | 4u << 24 | 0},
      {"y", 1u << 28 | 4u << 24 | 2},
      {"probe_peak_amplitude", 3u << 28 | 6u << 24 | 4},
      {"setPoint", 3u << 28 | 6u << 24 | 214},
      {"Probe_Signal.count", 3u << 28 | 6u << 24 | 222},
      {"Demodulation_signal.T_start", 3u << 28 | 6u << 24 | 227},
      {"HPF.x[1]", 3u << 28 | 6u << 24 | 235},
      {"LPF.y", 3u << 28 | 6u << 24 | 247},
      {"round.round_to", 3u << 28 | 6u << 24 | 256},
      {"LimiterChange.y", 3u << 28 | 6u << 24 | 268},
      {"MEAN.b[1]", 3u << 28 | 6u << 24 | 269},
      {"MEAN.a[1]", 3u << 28 | 6u << 24 | 369},
      {"MEAN.y", 3u << 28 | 6u << 24 | 472},
      {"MEAN.x[1]", 3u << 28 | 6u << 24 | 473},
      {"MEAN.x[99]", 3u << 28 | 6u << 24 | 571},
      {"MEAN.xext[100]", 3u << 28 | 6u << 24 | 674},
      {"sampler.y", 3u << 28 | 6u << 24 | 678},
      {"discreteLimIntegrator.limiter.u", 3u << 28 | 6u << 24 | 693},
      {"discreteLimIntegrator.zeroOrderHold.ySample", 3u << 28 | 6u << 24 | 698},
  };
  for (const auto& [name, reference] : expected) {
    const Described* v = find(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->reference, reference) << name;
  }
  EXPECT_EQ(find("sampleTrigger")->type, "Boolean");
  EXPECT_EQ(find("Probe_Signal.count")->type, "Integer");
}

TEST_F(CorvelDescription, ListsExactlyTheOutputs) {
  std::vector<std::size_t> outputs;
  for (std::size_t i = 0; i < d.variables.size(); ++i)
    if (d.variables[i].causality == "output") outputs.push_back(i + 1);
  EXPECT_EQ(outputs.size(), 3u);
  EXPECT_EQ(d.outputs, outputs);
  EXPECT_EQ(d.initialUnknowns, outputs);  // no states, no derivatives
}

// The unit starts from the described start values, and every described
// variable can be read by its reference with its type.
TEST_F(CorvelDescription, AgreesWithTheUnit) {
  testhost::Host host;
  fmi2Component c =
      unit.fmi2Instantiate("corvel", fmi2CoSimulation, attribute(d.head, "guid").c_str(), "",
                           &host.callbacks, fmi2False, fmi2False);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(c), fmi2OK);
  int withStart = 0;
  for (const Described& v : d.variables) {
    if (v.start.empty()) continue;
    double value = 0;
    ASSERT_EQ(unit.fmi2GetReal(c, &v.reference, 1, &value), fmi2OK) << v.name;
    EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
    EXPECT_TRUE(v.causality == "parameter" || v.causality == "input") << v.name;
    ++withStart;
  }
  EXPECT_EQ(withStart, 26);  // 25 parameters and the input
  ASSERT_EQ(unit.fmi2ExitInitializationMode(c), fmi2OK);
  for (const Described& v : d.variables) {
    fmi2Status status;
    if (v.type == "Integer") {
      fmi2Integer value;
      status = unit.fmi2GetInteger(c, &v.reference, 1, &value);
    } else if (v.type == "Boolean") {
      fmi2Boolean value;
      status = unit.fmi2GetBoolean(c, &v.reference, 1, &value);
    } else {
      fmi2Real value;
      status = unit.fmi2GetReal(c, &v.reference, 1, &value);
    }
    EXPECT_EQ(status, fmi2OK) << v.name;
  }
  unit.fmi2FreeInstance(c);
}

}  // namespace

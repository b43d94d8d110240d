// The model description of every unit against the rules of FMI 2.0 that a
// host's checker applies before it runs a unit: structured names, the
// allowed combinations of causality, variability and initial with their
// start values, states and derivatives, the model structure's lists, the
// default experiment and the version. The description is read as a host
// reads it, with an XML reader of its own; the expected verdicts come from
// the standard's rules, never from the unit's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../fmi/host.hpp"
#include "structured_name.hpp"

namespace {

// ---- An XML reader for descriptions: elements and attributes, nothing else.

struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::vector<Element> children;

  bool has(const std::string& name) const { return attributes.count(name) != 0; }
  std::string get(const std::string& name, const std::string& otherwise = "") const {
    const auto it = attributes.find(name);
    return it == attributes.end() ? otherwise : it->second;
  }
  const Element* child(const std::string& name) const {
    for (const Element& c : children)
      if (c.tag == name) return &c;
    return nullptr;
  }
};

std::string decoded(const std::string& text) {
  static const std::pair<const char*, char> Entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : Entities)
      if (text.compare(i, std::strlen(entity), entity) == 0) {
        out += c;
        i += std::strlen(entity);
        replaced = true;
        break;
      }
    if (!replaced) out += text[i++];
  }
  return out;
}

class XmlReader {
 public:
  explicit XmlReader(std::string text) : text_(std::move(text)) {}

  // The root element; throws on text that is not well-formed enough to read.
  Element document() {
    skipMisc();
    Element root = element();
    skipMisc();
    if (at_ != text_.size()) fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at offset " + std::to_string(at_));
  }
  bool startsWith(const char* word) const {
    return text_.compare(at_, std::strlen(word), word) == 0;
  }
  void skipTo(const char* end) {
    const auto found = text_.find(end, at_);
    if (found == std::string::npos) fail(std::string("no ") + end);
    at_ = found + std::strlen(end);
  }
  void skipBlanks() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) ++at_;
  }
  // Blanks, the declaration and comments between elements.
  void skipMisc() {
    for (;;) {
      skipBlanks();
      if (startsWith("<?"))
        skipTo("?>");
      else if (startsWith("<!--"))
        skipTo("-->");
      else
        return;
    }
  }
  std::string word() {
    const std::size_t from = at_;
    while (at_ < text_.size() && !std::strchr(" \t\r\n=/>", text_[at_])) ++at_;
    if (at_ == from) fail("a name expected");
    return text_.substr(from, at_ - from);
  }

  Element element() {
    if (!startsWith("<")) fail("an element expected");
    ++at_;
    Element e;
    e.tag = word();
    for (;;) {
      skipBlanks();
      if (startsWith("/>")) {
        at_ += 2;
        return e;
      }
      if (startsWith(">")) {
        ++at_;
        break;
      }
      const std::string name = word();
      skipBlanks();
      if (!startsWith("=")) fail("'=' expected");
      ++at_;
      skipBlanks();
      const char quote = at_ < text_.size() ? text_[at_] : '\0';
      if (quote != '"' && quote != '\'') fail("a quoted value expected");
      const auto end = text_.find(quote, ++at_);
      if (end == std::string::npos) fail("an unterminated value");
      if (!e.attributes.emplace(name, decoded(text_.substr(at_, end - at_))).second)
        fail("attribute " + name + " given twice");
      at_ = end + 1;
    }
    for (;;) {
      const auto next = text_.find('<', at_);
      if (next == std::string::npos) fail("no end of " + e.tag);
      at_ = next;
      if (startsWith("<!--")) {
        skipTo("-->");
      } else if (startsWith("</")) {
        at_ += 2;
        if (word() != e.tag) fail("end tag does not match " + e.tag);
        skipBlanks();
        if (!startsWith(">")) fail("'>' expected");
        ++at_;
        return e;
      } else {
        e.children.push_back(element());
      }
    }
  }

  std::string text_;
  std::size_t at_ = 0;
};

// ---- The standard's rules for one variable.

// What `initial` may be for a causality and variability that FMI 2.0 lets a
// variable combine; the first is the default, and an empty list allows no
// initial attribute at all.
struct Combination {
  const char* causality;
  const char* variability;
  std::vector<std::string> initial;
};

const std::vector<std::string> CalculatedOrApprox = {"calculated", "approx"};
const std::vector<std::string> AnyInitial = {"calculated", "exact", "approx"};

const Combination Allowed[] = {
    {"output", "constant", {"exact"}},
    {"local", "constant", {"exact"}},
    {"parameter", "fixed", {"exact"}},
    {"parameter", "tunable", {"exact"}},
    {"calculatedParameter", "fixed", CalculatedOrApprox},
    {"calculatedParameter", "tunable", CalculatedOrApprox},
    {"local", "fixed", CalculatedOrApprox},
    {"local", "tunable", CalculatedOrApprox},
    {"input", "discrete", {}},
    {"input", "continuous", {}},
    {"output", "discrete", AnyInitial},
    {"output", "continuous", AnyInitial},
    {"local", "discrete", AnyInitial},
    {"local", "continuous", AnyInitial},
    {"independent", "continuous", {}},
};

const Combination* combination(const std::string& causality, const std::string& variability) {
  for (const Combination& c : Allowed)
    if (causality == c.causality && variability == c.variability) return &c;
  return nullptr;
}

// One ScalarVariable as a checker sees it, defaults filled in.
struct Variable {
  std::string name, causality, variability, initial, type;
  const Element* typeElement = nullptr;
  std::size_t derivativeOf = 0;  // 1-based index of its state; 0: not a derivative
  std::string reference;
};

// The faults of one variable under the combination, initial and start
// rules; empty when it has none.
std::vector<std::string> variableFaults(const Variable& v) {
  std::vector<std::string> faults;
  const Combination* c = combination(v.causality, v.variability);
  if (!c) return {"causality " + v.causality + " with variability " + v.variability};
  std::string initial = v.initial;
  if (initial.empty()) {
    if (!c->initial.empty()) initial = c->initial.front();
  } else if (std::find(c->initial.begin(), c->initial.end(), initial) == c->initial.end()) {
    faults.push_back("initial " + initial + " with " + v.causality + "/" + v.variability);
  }
  const bool hasStart = v.typeElement->has("start");
  const bool needsStart = initial == "exact" || initial == "approx" || v.causality == "input";
  const bool forbidsStart = initial == "calculated" || v.causality == "independent";
  if (needsStart && !hasStart) faults.push_back("no start value");
  if (forbidsStart && hasStart) faults.push_back("a start value where none is allowed");
  if (v.variability == "continuous" && v.type != "Real") faults.push_back("continuous " + v.type);
  static const std::set<std::string> Types = {"Real", "Integer", "Boolean", "String",
                                              "Enumeration"};
  if (!Types.count(v.type)) faults.push_back("type element " + v.type);
  return faults;
}

// ---- A unit's description.

struct Described {
  Element root;
  std::vector<Variable> variables;

  std::vector<std::size_t> list(const char* name) const {
    std::vector<std::size_t> indices;
    const Element* structure = root.child("ModelStructure");
    const Element* unknowns = structure ? structure->child(name) : nullptr;
    if (!unknowns) return indices;
    for (const Element& u : unknowns->children)
      indices.push_back(std::strtoul(u.get("index").c_str(), nullptr, 10));
    return indices;
  }
  const Variable* find(const std::string& name) const {
    for (const Variable& v : variables)
      if (v.name == name) return &v;
    return nullptr;
  }
};

Described describedUnit(const std::string& unit) {
  std::ifstream in(std::string(UNIT_DIR) + "/../fmu/" + unit + "/modelDescription.xml");
  std::stringstream text;
  text << in.rdbuf();
  Described d{XmlReader(text.str()).document(), {}};
  const Element* list = d.root.child("ModelVariables");
  if (!list) return d;
  for (const Element& s : list->children) {
    Variable v{s.get("name"),
               s.get("causality", "local"),
               s.get("variability", "continuous"),
               s.get("initial"),
               "",
               nullptr,
               0,
               s.get("valueReference")};
    if (!s.children.empty()) {
      v.typeElement = &s.children.front();
      v.type = v.typeElement->tag;
      v.derivativeOf = std::strtoul(v.typeElement->get("derivative", "0").c_str(), nullptr, 10);
    }
    d.variables.push_back(v);
  }
  return d;
}

// ---- The checker's own test: names the grammar admits and refuses.

TEST(StructuredNames, TheGrammarAdmitsAndRefusesAsTheStandardWrites) {
  const char* good[] = {
      "y",
      "_x1",
      "QV_2.LPF_2.xr",
      "HPF.x[1]",
      "a.b[1].c[2,30]",
      "m[1,2,3]",
      "der(x)",
      "der(QV_2.LPF_2.xr)",
      "der(HPF.x[1])",
      "der(a.b,2)",
      "'quoted name'",
      "'a.b[1](x)'",
      "'it\\'s'",
      "'\\\"\\?\\\\\\a\\b\\f\\n\\r\\t\\v'",
      "body.'wheel #1'.speed",
      "'x'[3]",
  };
  const char* bad[] = {
      "",
      "1x",
      "QV_2.der(LPF_2.xr)",  // der( only at the start of a name
      "der(der(x))",
      "der(x",
      "der(x,)",
      "der(x, 2)",  // no blanks outside a Q-name
      "der()",
      "a..b",
      "a.",
      ".a",
      "a b",
      "x[]",
      "x[1,]",
      "x[-1]",
      "x[i]",
      "x[1]]",
      "''",
      "'open",
      "'a'b'",
      "'\\q'",  // not an escape
      "'tab\there'",
      "x$",
      "\xc3\xa9t\xc3\xa9",
  };
  for (const char* name : good) EXPECT_TRUE(structuredname::isStructuredName(name)) << name;
  for (const char* name : bad) EXPECT_FALSE(structuredname::isStructuredName(name)) << name;
}

// ---- The rules over every unit.

class DescriptionRules : public testing::TestWithParam<const char*> {
 protected:
  Described d = describedUnit(GetParam());
};

TEST_P(DescriptionRules, RootCarriesWhatAHostReads) {
  const Element& r = d.root;
  ASSERT_EQ(r.tag, "fmiModelDescription");
  EXPECT_EQ(r.get("fmiVersion"), "2.0");
  EXPECT_EQ(r.get("modelName"), GetParam());
  EXPECT_FALSE(r.get("guid").empty());
  EXPECT_EQ(r.get("variableNamingConvention"), "structured");
  const std::string count = r.get("numberOfEventIndicators");
  EXPECT_TRUE(!count.empty() && count.find_first_not_of("0123456789") == std::string::npos);
  // The project's version: digits and dots, one for all units.
  const std::string version = r.get("version");
  EXPECT_TRUE(!version.empty() && version.find_first_not_of("0123456789.") == std::string::npos)
      << version;
  EXPECT_EQ(version, describedUnit("Hollin").root.get("version"));
  // The elements in the order of the schema, each at most once.
  static const std::vector<std::string> Order = {
      "ModelExchange",     "CoSimulation",   "UnitDefinitions",
      "TypeDefinitions",   "LogCategories",  "DefaultExperiment",
      "VendorAnnotations", "ModelVariables", "ModelStructure"};
  std::size_t last = 0;
  for (const Element& c : r.children) {
    const auto at = std::find(Order.begin(), Order.end(), c.tag);
    ASSERT_NE(at, Order.end()) << c.tag;
    const std::size_t position = static_cast<std::size_t>(at - Order.begin()) + 1;
    EXPECT_GT(position, last) << c.tag << " out of order";
    last = position;
  }
  for (const char* required : {"ModelExchange", "CoSimulation", "ModelVariables", "ModelStructure"})
    EXPECT_NE(r.child(required), nullptr) << required;
  // The model identifier names the library: a C identifier.
  for (const char* kind : {"ModelExchange", "CoSimulation"}) {
    const Element* e = r.child(kind);
    if (!e) continue;
    const std::string identifier = e->get("modelIdentifier");
    EXPECT_TRUE(structuredname::isStructuredName(identifier) &&
                identifier.find_first_of(".'[") == std::string::npos)
        << kind << ": " << identifier;
  }
}

TEST_P(DescriptionRules, NamesAreStructuredAndUnique) {
  ASSERT_FALSE(d.variables.empty());
  std::set<std::string> names;
  for (const Variable& v : d.variables) {
    EXPECT_TRUE(structuredname::isStructuredName(v.name)) << v.name;
    EXPECT_TRUE(names.insert(v.name).second) << v.name << " twice";
    // "der(x)" is the derivative of x.
    if (v.name.rfind("der(", 0) == 0 && v.name.find(',') == std::string::npos) {
      const std::string state = v.name.substr(4, v.name.size() - 5);
      const Variable* x = d.find(state);
      ASSERT_NE(x, nullptr) << v.name;
      ASSERT_GT(v.derivativeOf, 0u) << v.name;
      EXPECT_EQ(d.variables[v.derivativeOf - 1].name, state) << v.name;
    }
  }
}

TEST_P(DescriptionRules, VariablesCombineAttributesAsTheStandardAllows) {
  for (const Variable& v : d.variables) {
    ASSERT_NE(v.typeElement, nullptr) << v.name;
    for (const std::string& fault : variableFaults(v)) ADD_FAILURE() << v.name << ": " << fault;
    if (v.derivativeOf == 0) continue;
    // A derivative is a continuous Real of a continuous Real state.
    EXPECT_EQ(v.type, "Real") << v.name;
    EXPECT_EQ(v.variability, "continuous") << v.name;
    ASSERT_LE(v.derivativeOf, d.variables.size()) << v.name;
    const Variable& state = d.variables[v.derivativeOf - 1];
    EXPECT_NE(&state, &v) << v.name;
    EXPECT_EQ(state.type, "Real") << v.name;
    EXPECT_EQ(state.variability, "continuous") << v.name;
  }
}

TEST_P(DescriptionRules, ModelStructureListsWhatTheStandardRequires) {
  std::vector<std::size_t> outputs, derivatives, initial;
  std::set<std::size_t> states;
  for (const Variable& v : d.variables)
    if (v.derivativeOf > 0) states.insert(v.derivativeOf);
  for (std::size_t i = 0; i < d.variables.size(); ++i) {
    const Variable& v = d.variables[i];
    const Combination* c = combination(v.causality, v.variability);
    const std::string init = !v.initial.empty()         ? v.initial
                             : c && !c->initial.empty() ? c->initial.front()
                                                        : "";
    const bool unknownAtStart = init == "calculated" || init == "approx";
    if (v.causality == "output") outputs.push_back(i + 1);
    if (v.derivativeOf > 0) derivatives.push_back(i + 1);
    // Outputs, calculated parameters, states and derivatives that
    // initialisation computes, once each, in the order of the variables.
    if ((v.causality == "output" && unknownAtStart) || v.causality == "calculatedParameter" ||
        ((states.count(i + 1) || v.derivativeOf > 0) && unknownAtStart))
      initial.push_back(i + 1);
  }
  EXPECT_EQ(d.list("Outputs"), outputs);
  EXPECT_EQ(d.list("Derivatives"), derivatives);
  EXPECT_EQ(d.list("InitialUnknowns"), initial);
}

// The i-th entry of Derivatives is the derivative of the i-th continuous
// state: a host reads states and derivatives as vectors in that order.
using StateVectors = DescriptionRules;

TEST_P(StateVectors, DerivativesPairTheVectorsOfAModelExchangeHost) {
  const std::vector<std::size_t> listed = d.list("Derivatives");
  ASSERT_FALSE(listed.empty());
  testhost::Unit& unit = testhost::unitNamed(GetParam());
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2ModelExchange, d.root.get("guid"));
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  testhost::iterateEvent(i);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  const std::size_t nx = listed.size();
  std::vector<double> x(nx), dx(nx);
  for (std::size_t k = 0; k < nx; ++k) x[k] = 0.25 * static_cast<double>(k + 1);
  ASSERT_EQ(unit.fmi2SetContinuousStates(i.c, x.data(), nx), fmi2OK);
  ASSERT_EQ(unit.fmi2GetDerivatives(i.c, dx.data(), nx), fmi2OK);
  for (std::size_t k = 0; k < nx; ++k) {
    const Variable& derivative = d.variables[listed[k] - 1];
    const Variable& state = d.variables[derivative.derivativeOf - 1];
    const auto reference = [](const Variable& v) {
      return static_cast<fmi2ValueReference>(std::stoul(v.reference));
    };
    EXPECT_EQ(i.real(reference(state)), x[k]) << state.name;
    EXPECT_EQ(i.real(reference(derivative)), dx[k]) << derivative.name;
  }
}

// ---- The default experiment.

struct Experiment {
  double start, stop, tolerance, step;
};

Experiment experimentOf(const Described& d) {
  const Element* e = d.root.child("DefaultExperiment");
  if (!e) return {0, 0, 0, 0};
  const auto number = [e](const char* name) {
    return e->has(name) ? std::strtod(e->get(name).c_str(), nullptr) : NAN;
  };
  return {number("startTime"), number("stopTime"), number("tolerance"), number("stepSize")};
}

// A co-simulation closed loop as a host runs the default experiment: the
// objective sum (y_i - optimum_i)^2 with the first output's optimum at 1
// and a second's at -0.5. The outputs after every step; empty on a failure.
std::vector<std::vector<double>> closedLoop(const Described& d, const Experiment& e,
                                            bool giveTolerance, double stop) {
  testhost::Unit& unit = testhost::unitNamed(d.root.get("modelName"));
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, d.root.get("guid"));
  std::vector<fmi2ValueReference> outputs;
  fmi2ValueReference input = 0;
  for (const Variable& v : d.variables) {
    if (v.type != "Real") continue;
    const auto reference = static_cast<fmi2ValueReference>(std::stoul(v.reference));
    if (v.causality == "output") outputs.push_back(reference);
    if (v.causality == "input") input = reference;
  }
  std::vector<std::vector<double>> run;
  if (!i.c ||
      unit.fmi2SetupExperiment(i.c, giveTolerance, e.tolerance, e.start, fmi2True, stop) !=
          fmi2OK ||
      unit.fmi2EnterInitializationMode(i.c) != fmi2OK ||
      unit.fmi2ExitInitializationMode(i.c) != fmi2OK)
    return run;
  std::vector<double> y(outputs.size());
  const long steps = std::lround((stop - e.start) / e.step);
  for (long k = 0; k < steps; ++k) {
    if (unit.fmi2GetReal(i.c, outputs.data(), outputs.size(), y.data()) != fmi2OK) return {};
    double objective = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
      const double optimum = n == 0 ? 1.0 : -0.5;
      objective += (y[n] - optimum) * (y[n] - optimum);
    }
    if (i.setReal(input, objective) != fmi2OK ||
        unit.fmi2DoStep(i.c, e.start + static_cast<double>(k) * e.step, e.step, fmi2True) > fmi2OK)
      return {};
    run.push_back(y);
  }
  return run;
}

TEST_P(DescriptionRules, DefaultExperimentSettlesTheControllerInItsSteps) {
  const Experiment e = experimentOf(d);
  EXPECT_EQ(e.start, 0);
  ASSERT_GT(e.step, 0);
  ASSERT_GT(e.stop, e.start + e.step);
  EXPECT_GT(e.tolerance, 0);
  EXPECT_LT(e.tolerance, 1);
  // A sampled unit steps by its sample period.
  if (const Variable* period = d.find("samplePeriod")) {
    EXPECT_EQ(period->causality, "parameter");
    EXPECT_EQ(e.step, std::strtod(period->typeElement->get("start").c_str(), nullptr));
  }
  // By the stop time the outputs, averaged over the last second (a whole
  // probe period of the defaults), sit at their optimum.
  const auto run = closedLoop(d, e, true, e.stop);
  ASSERT_EQ(run.size(), static_cast<std::size_t>(std::lround((e.stop - e.start) / e.step)));
  const std::size_t window = static_cast<std::size_t>(std::lround(1.0 / e.step));
  for (std::size_t n = 0; n < run.back().size(); ++n) {
    double mean = 0;
    for (std::size_t k = run.size() - window; k < run.size(); ++k) mean += run[k][n];
    mean /= static_cast<double>(window);
    EXPECT_NEAR(mean, n == 0 ? 1.0 : -0.5, 0.02) << "output " << n + 1;
  }
}

// The tolerance offered is the one the unit takes when the host gives none:
// both runs agree to the last bit, and a unit with states answers another
// tolerance with other outputs.
TEST_P(DescriptionRules, DefaultToleranceIsTheUnitsOwn) {
  const Experiment e = experimentOf(d);
  ASSERT_GT(e.step, 0);
  const double stop = e.start + 200 * e.step;
  const auto given = closedLoop(d, e, true, stop), omitted = closedLoop(d, e, false, stop);
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given, omitted);
  if (d.list("Derivatives").empty()) return;
  Experiment looser = e;
  looser.tolerance = 10 * e.tolerance;
  EXPECT_NE(closedLoop(d, looser, true, stop), given);
}

// ---- Variability in a run.

// FMI 2.0's variabilities as a Model Exchange host meets them: with no
// parameter changed, a variable described as fixed or tunable keeps the
// value it has after initialisation, and a discrete one keeps its value from
// one event to the next however time and the states move between them. The
// host steps the states by explicit Euler steps, meets every announced time
// event and closes the loop around the outputs.
TEST_P(DescriptionRules, VariablesMoveOnlyAsTheirVariabilityAllows) {
  testhost::Unit& unit = testhost::unitNamed(GetParam());
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2ModelExchange, d.root.get("guid"));
  ASSERT_NE(i.c, nullptr);
  const auto reference = [](const Variable& v) {
    return static_cast<fmi2ValueReference>(std::stoul(v.reference));
  };
  const auto snapshot = [&] {
    std::vector<double> values;
    for (const Variable& v : d.variables) {
      const fmi2ValueReference vr = reference(v);
      fmi2Integer n = 0;
      if (v.type == "Integer") {
        unit.fmi2GetInteger(i.c, &vr, 1, &n);
      } else if (v.type == "Boolean") {
        unit.fmi2GetBoolean(i.c, &vr, 1, &n);
      } else {
        values.push_back(i.real(vr));
        continue;
      }
      values.push_back(n);
    }
    return values;
  };
  std::set<std::string> reported;
  // `now` against `before` for the variables that must hold there.
  const auto expectHeld = [&](const std::vector<double>& now, const std::vector<double>& before,
                              bool betweenEvents, double t) {
    for (std::size_t k = 0; k < d.variables.size(); ++k) {
      const Variable& v = d.variables[k];
      const bool held = v.variability == "constant" || v.variability == "fixed" ||
                        v.variability == "tunable" ||
                        (betweenEvents && v.variability == "discrete");
      if (held && now[k] != before[k] && reported.insert(v.name).second)
        ADD_FAILURE() << v.name << " (" << v.variability << ") moves from " << before[k] << " to "
                      << now[k] << " at t = " << t;
    }
  };
  std::vector<fmi2ValueReference> outputs;
  for (const Variable& v : d.variables)
    if (v.causality == "output" && v.type == "Real") outputs.push_back(reference(v));
  const auto feedBack = [&] {
    std::vector<double> y(outputs.size());
    unit.fmi2GetReal(i.c, outputs.data(), outputs.size(), y.data());
    double objective = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
      const double optimum = n == 0 ? 1.0 : -0.5;
      objective += (y[n] - optimum) * (y[n] - optimum);
    }
    i.setReal(testhost::inputRef(0), objective);
  };

  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  fmi2EventInfo info = testhost::iterateEvent(i);
  const std::vector<double> initial = snapshot();
  std::vector<double> atEvent = initial, last = initial;
  std::vector<bool> moved(initial.size(), false);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  const std::size_t nx = d.list("Derivatives").size();
  const std::size_t nz = std::strtoul(d.root.get("numberOfEventIndicators").c_str(), nullptr, 10);
  // Several points between the ticks of a sampled unit's 0.1 s clock.
  const double h = nx > 0 ? 1.0 / 64 : 0.025;
  std::vector<double> x(nx), dx(nx), z(nz), zBefore(nz);
  unit.fmi2GetEventIndicators(i.c, zBefore.data(), nz);
  for (double t = 0; t < 3 && !info.terminateSimulation;) {
    feedBack();
    double next = t + h;
    const bool timeEvent = info.nextEventTimeDefined && info.nextEventTime <= next;
    if (timeEvent) next = info.nextEventTime;
    if (nx > 0) {
      ASSERT_EQ(unit.fmi2GetContinuousStates(i.c, x.data(), nx), fmi2OK);
      ASSERT_EQ(unit.fmi2GetDerivatives(i.c, dx.data(), nx), fmi2OK);
      for (std::size_t k = 0; k < nx; ++k) x[k] += (next - t) * dx[k];
    }
    t = next;
    ASSERT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
    if (nx > 0) {
      ASSERT_EQ(unit.fmi2SetContinuousStates(i.c, x.data(), nx), fmi2OK);
    }
    ASSERT_EQ(unit.fmi2GetEventIndicators(i.c, z.data(), nz), fmi2OK);
    bool stateEvent = false;
    for (std::size_t k = 0; k < nz; ++k) stateEvent |= (z[k] > 0) != (zBefore[k] > 0);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    ASSERT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate), fmi2OK);
    if (!timeEvent && !stateEvent && !enter) {
      // Continuous time, short of the next event.
      const std::vector<double> now = snapshot();
      expectHeld(now, initial, false, t);
      expectHeld(now, atEvent, true, t);
      zBefore = z;
      for (std::size_t k = 0; k < now.size(); ++k) moved[k] = moved[k] || now[k] != last[k];
      last = now;
      continue;
    }
    ASSERT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
    info = testhost::iterateEvent(i);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
    atEvent = last = snapshot();
    expectHeld(atEvent, initial, false, t);
    ASSERT_EQ(unit.fmi2GetEventIndicators(i.c, zBefore.data(), nz), fmi2OK);
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
  // And the description is as precise as the unit: what it calls
  // continuous does move between events (a master that interpolates a
  // continuous output would bend a held one), so that the checks above also
  // saw a live unit. The input moves as the host sets it.
  for (std::size_t k = 0; k < d.variables.size(); ++k) {
    const Variable& v = d.variables[k];
    if (v.variability == "continuous" && v.causality != "input") {
      EXPECT_TRUE(moved[k]) << v.name << " is described as continuous and holds between events";
    }
  }
}

std::string unitName(const testing::TestParamInfo<const char*>& p) { return p.param; }

INSTANTIATE_TEST_SUITE_P(Units, DescriptionRules,
                         testing::Values("Corvel", "Dantry", "Elmsway", "Fennick", "Garrow",
                                         "Hollin", "Istrel"),
                         unitName);
INSTANTIATE_TEST_SUITE_P(ContinuousUnits, StateVectors,
                         testing::Values("Elmsway", "Fennick", "Hollin"), unitName);

}  // namespace

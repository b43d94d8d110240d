#include "fmi/describe/model_description.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fmi/cvode_integrator.hpp"

namespace velkor {
namespace {

// What the runtime of every unit offers, as the FMI attributes state it.
struct Capability {
  const char* name;
  const char* value;
};

constexpr Capability SharedCapabilities[] = {
    {"needsExecutionTool", "false"},
    {"canBeInstantiatedOnlyOncePerProcess", "false"},  // instances share nothing that changes
    {"canNotUseMemoryManagementFunctions", "false"},   // instances live in the host's memory
    {"canGetAndSetFMUstate", "true"},
    {"canSerializeFMUstate", "true"},
    {"providesDirectionalDerivative", "true"},
};

constexpr Capability ModelExchangeCapabilities[] = {
    // The call evaluates nothing and, without result generation, records
    // nothing.
    {"completedIntegratorStepNotNeeded", "true"},
};

constexpr Capability CoSimulationCapabilities[] = {
    {"canHandleVariableCommunicationStepSize", "true"},
    // Inputs are extrapolated with first-order slopes; output derivatives
    // of first order are estimated, higher orders read as 0.
    {"canInterpolateInputs", "true"},
    {"maxOutputDerivativeOrder", "1"},
    {"canRunAsynchronuously", "false"},
};

void appendEscaped(std::string& out, const char* text) {
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += *c;
    }
  }
}

void attribute(std::string& out, const char* name, const char* value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscaped(out, value);
  out += '"';
}

void attribute(std::string& out, const char* name, const std::string& value) {
  attribute(out, name, value.c_str());
}

// The shortest text that reads back as the same double.
std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string startText(const Variable& v) {
  switch (v.type) {
    case ValueType::Integer:
      return std::to_string(static_cast<long long>(std::trunc(v.start)));
    case ValueType::Boolean:
      return v.start != 0 ? "true" : "false";
    case ValueType::Real:
      break;
  }
  return number(v.start);
}

const char* typeElement(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "Integer";
    case ValueType::Boolean:
      return "Boolean";
    case ValueType::Real:
      break;
  }
  return "Real";
}

struct Classification {
  const char* causality;
  const char* variability;
  const char* initial;  // null: the default of the causality and variability
  bool hasStart;
};

// Integer and Boolean variables change only at events.
const char* changing(const Variable& v) {
  return v.type == ValueType::Real ? "continuous" : "discrete";
}

Classification classify(const Variable& v, const ModelShape& shape) {
  switch (v.role) {
    case VariableRole::Parameter:
      return {"parameter", "fixed", nullptr, true};
    case VariableRole::TunableParameter:
      return {"parameter", "tunable", nullptr, true};
    case VariableRole::Input:
      return {"input", changing(v), nullptr, true};
    case VariableRole::Output:
      // A model without continuous states holds its outputs between events.
      return {"output", shape.nx > 0 ? changing(v) : "discrete", nullptr, false};
    case VariableRole::State:
      return {"local", changing(v), "exact", true};
    case VariableRole::Derivative:
      return {"local", changing(v), nullptr, false};
    case VariableRole::Discrete:
      return {"local", "discrete", nullptr, false};
    case VariableRole::Continuous:
      return {"local", changing(v), nullptr, false};
    case VariableRole::Constant:
      // Computed from the parameters at initialisation and again whenever a
      // parameter changes.
      return {"local", "tunable", nullptr, false};
  }
  return {"local", "discrete", nullptr, false};
}

// 1-based position in the list of variables of the state with X index `x`.
std::size_t stateIndex(std::span<const Variable> variables, std::int32_t x) {
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (variables[i].role == VariableRole::State && variables[i].index == x) return i + 1;
  return 0;
}

void scalarVariable(std::string& out, const ModelDefinition& model, std::size_t position) {
  const Variable& v = model.variables[position];
  const Classification c = classify(v, model.shape);
  out += "    <ScalarVariable";
  attribute(out, "name", v.name);
  attribute(out, "valueReference", std::to_string(valueReference(v)));
  if (v.description && *v.description) attribute(out, "description", v.description);
  attribute(out, "causality", c.causality);
  attribute(out, "variability", c.variability);
  if (c.initial) attribute(out, "initial", c.initial);
  out += ">\n      <";
  out += typeElement(v.type);
  if (c.hasStart) attribute(out, "start", startText(v));
  if (v.role == VariableRole::Derivative) {
    const std::size_t state = stateIndex(model.variables, v.derivativeOf);
    if (state > 0) attribute(out, "derivative", std::to_string(state));
  }
  out += "/>\n    </ScalarVariable>\n";
}

// The run a host starts when it is given none: co-simulation steps with
// the tolerance the unit takes when the experiment names none.
void defaultExperiment(std::string& out, const DefaultExperiment& experiment) {
  out += "  <DefaultExperiment";
  attribute(out, "startTime", "0");
  attribute(out, "stopTime", number(experiment.stopTime));
  attribute(out, "tolerance", number(DefaultTolerance));
  attribute(out, "stepSize", number(experiment.stepSize));
  out += "/>\n";
}

void unknowns(std::string& out, const char* element, const std::vector<std::size_t>& indices) {
  if (indices.empty()) return;  // an empty list is left out
  out += "    <";
  out += element;
  out += ">\n";
  for (std::size_t index : indices)
    out += "      <Unknown index=\"" + std::to_string(index) + "\"/>\n";
  out += "    </";
  out += element;
  out += ">\n";
}

void modelStructure(std::string& out, const ModelDefinition& model) {
  std::vector<std::size_t> outputs, derivatives, initial;
  for (std::size_t i = 0; i < model.variables.size(); ++i) {
    const VariableRole role = model.variables[i].role;
    if (role == VariableRole::Output) outputs.push_back(i + 1);
    if (role == VariableRole::Derivative) derivatives.push_back(i + 1);
    // Outputs and derivatives are calculated at initialisation; states,
    // parameters and inputs are known from their start values.
    if (role == VariableRole::Output || role == VariableRole::Derivative) initial.push_back(i + 1);
  }
  out += "  <ModelStructure>\n";
  unknowns(out, "Outputs", outputs);
  unknowns(out, "Derivatives", derivatives);
  unknowns(out, "InitialUnknowns", initial);
  out += "  </ModelStructure>\n";
}

void interface(std::string& out, const char* element, const ModelDefinition& model,
               std::span<const Capability> own) {
  out += "  <";
  out += element;
  attribute(out, "modelIdentifier", model.identifier);
  for (const Capability& c : SharedCapabilities) attribute(out, c.name, c.value);
  for (const Capability& c : own) attribute(out, c.name, c.value);
  out += "/>\n";
}

}  // namespace

std::string modelDescription(const ModelDefinition& model) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription";
  attribute(out, "fmiVersion", "2.0");
  attribute(out, "modelName", model.identifier);
  attribute(out, "guid", model.guid);
  attribute(out, "version", VELKOR_VERSION);
  if (model.description && *model.description) attribute(out, "description", model.description);
  attribute(out, "generationTool", "Velkor");
  attribute(out, "variableNamingConvention", "structured");
  attribute(out, "numberOfEventIndicators", std::to_string(2 * model.shape.nrel));
  out += ">\n";
  interface(out, "ModelExchange", model, ModelExchangeCapabilities);
  interface(out, "CoSimulation", model, CoSimulationCapabilities);
  defaultExperiment(out, model.experiment);
  out += "  <ModelVariables>\n";
  for (std::size_t i = 0; i < model.variables.size(); ++i) scalarVariable(out, model, i);
  out += "  </ModelVariables>\n";
  modelStructure(out, model);
  out += "</fmiModelDescription>\n";
  return out;
}

}  // namespace velkor

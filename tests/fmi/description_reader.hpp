// The model description of a built unit as the tests read it: the staged
// modelDescription.xml beside the unit, its root element's attributes, its
// variables and the indices (1-based) its model structure lists.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host.hpp"

namespace descriptiontest {

inline std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto from = start + key.size();
  return element.substr(from, element.find('"', from) - from);
}

struct Described {
  std::string name, causality, variability, type, start;
  fmi2ValueReference reference;
  bool derivative;  // the variable is the derivative of a state
};

struct Description {
  std::string head;  // the root element up to its '>'
  std::vector<Described> variables;
  std::vector<std::size_t> outputs, initialUnknowns;  // 1-based indices

  const Described* find(const std::string& name) const {
    for (const Described& v : variables)
      if (v.name == name) return &v;
    return nullptr;
  }
};

inline std::vector<std::size_t> unknowns(const std::string& xml, const std::string& list) {
  std::vector<std::size_t> indices;
  const auto from = xml.find("<" + list + ">");
  if (from == std::string::npos) return indices;
  const auto to = xml.find("</" + list + ">", from);
  for (auto at = xml.find("<Unknown", from); at < to; at = xml.find("<Unknown", at + 1))
    indices.push_back(std::stoul(attribute(xml.substr(at, xml.find('>', at) - at), "index")));
  return indices;
}

inline Description parse(const std::string& xml) {
  Description d;
  const auto root = xml.find("<fmiModelDescription");
  if (root == std::string::npos) return d;
  d.head = xml.substr(root, xml.find('>', root) - root);
  for (auto at = xml.find("<ScalarVariable"); at != std::string::npos;
       at = xml.find("<ScalarVariable", at + 1)) {
    const std::string element = xml.substr(at, xml.find("</ScalarVariable>", at) - at);
    const auto typeAt = element.find('<', 1);
    const std::string type = element.substr(typeAt);
    d.variables.push_back(
        {attribute(element, "name"), attribute(element, "causality"),
         attribute(element, "variability"), type.substr(1, type.find_first_of(" />") - 1),
         attribute(type, "start"),
         static_cast<fmi2ValueReference>(std::stoul(attribute(element, "valueReference"))),
         type.find(" derivative=") != std::string::npos});
  }
  d.outputs = unknowns(xml, "Outputs");
  d.initialUnknowns = unknowns(xml, "InitialUnknowns");
  return d;
}

// The description staged beside the built unit `unit`.
inline Description describedUnit(const std::string& unit) {
  std::ifstream in(std::string(UNIT_DIR) + "/../fmu/" + unit + "/modelDescription.xml");
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

}  // namespace descriptiontest

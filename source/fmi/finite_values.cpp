// The search for values that are not finite numbers, and the names that
// messages give them.

#include "fmi/finite_values.hpp"

#include <cmath>
#include <cstdio>

#include "fmi/variables.hpp"

namespace velkor {

namespace {

bool search(const double values[], std::uint64_t count, ResultVector vector, NonFinite& found) {
  const std::uint64_t at = firstNonFinite(values, count);
  if (at == count) return false;
  found = {vector, at, values[at]};
  return true;
}

}  // namespace

std::uint64_t firstNonFinite(const double values[], std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return i;
  return count;
}

VariableText variableText(VariableCategory category, std::uint64_t index) {
  VariableText t{};
  for (const Variable& v : theModel.variables) {
    if (v.category == category && static_cast<std::uint64_t>(v.index) == index) {
      (void)std::snprintf(t.text, sizeof t.text, "%s", v.name);  // a message: cut if long
      return t;
    }
  }
  (void)std::snprintf(t.text, sizeof t.text, "variable %llu of category %u",
                      static_cast<unsigned long long>(index), static_cast<unsigned>(category));
  return t;
}

VariableText referenceText(fmi2ValueReference vr) {
  if (vr == TimeReference) return {"time"};
  return variableText(referenceCategory(vr), referenceIndex(vr));
}

VariableText resultText(const NonFinite& found) {
  switch (found.vector) {
    case ResultVector::Outputs:
      return variableText(VariableCategory::Output, found.index);
    case ResultVector::Derivatives:
      return variableText(VariableCategory::Derivative, found.index);
    case ResultVector::EventIndicators:
      break;
  }
  VariableText t{};
  (void)std::snprintf(t.text, sizeof t.text, "event indicator %llu",
                      static_cast<unsigned long long>(found.index));
  return t;
}

bool firstNonFiniteResult(const ModelInstance& m, std::int32_t demand, NonFinite& found) {
  return (demandComputes(demand, DemandOutputs) &&
          search(m.Y, m.ny, ResultVector::Outputs, found)) ||
         (demandComputes(demand, DemandDerivatives) &&
          search(m.F, m.nx, ResultVector::Derivatives, found)) ||
         (demandComputes(demand, DemandCrossings) &&
          search(m.Z, m.nz, ResultVector::EventIndicators, found));
}

bool firstNonFiniteHeld(const ModelInstance& m, NonFinite& found) {
  return firstNonFiniteResult(m, DemandInitial, found);
}

}  // namespace velkor

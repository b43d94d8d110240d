#include "blocks/event_spacing.hpp"

#include <cmath>

#include "core/c_locale.hpp"
#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/work_arrays.hpp"
#include "kernel/model.hpp"
#include "kernel/sample.hpp"

namespace velkor {
namespace {

// The name of the parameter or auxiliary that `value` is the slot of; a
// plain word when it is neither (a value computed on the way).
const char* variableName(const ModelCall& call, const double* value) {
  for (const Variable& v : theModel.variables) {
    const double* vector = v.category == VariableCategory::Parameter   ? call.dp
                           : v.category == VariableCategory::Auxiliary ? call.w
                                                                       : nullptr;
    if (vector && v.type == ValueType::Real && vector + v.index == value) return v.name;
  }
  return "an event spacing";
}

}  // namespace

void checkEventSpacing(const Evaluation& e, double spacing, const double& source, double from) {
  const double resolution = EventResolution(from, e.call.duser[EventTimeScale]);
  // A spacing that is not positive (or not a number) is left to the checks
  // of its own block.
  if (!(spacing > 0 && spacing <= resolution)) return;
  char text[320];
  CLocaleSnprintf(text, sizeof text,
                  "%s = %g puts events %g s apart, within the resolution of the time at t = %g "
                  "(%g s): they cannot be served one at a time",
                  variableName(e.call, &source), source, spacing, from, resolution);
  // Neither the spacing nor the resolution depends on the unknowns: a retry
  // of the evaluation would only meet it again.
  RaiseLastingModelError(text);
}

}  // namespace velkor

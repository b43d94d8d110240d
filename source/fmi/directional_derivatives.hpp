// Directional derivatives dvUnknown = J * dvKnown by central finite
// differences through the instance's own getters and setters, one-sided
// where one side cannot be evaluated. The knowns hold their values from
// before the call on every exit.
#pragma once

#include <cstddef>

#include "fmi/instance.hpp"

namespace velkor {

fmi2Status fmiGetDirectionalDerivative(ModelInstance& instance,
                                       const fmi2ValueReference vUnknown_ref[],
                                       std::size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                       std::size_t nKnown, const double dvKnown[],
                                       double dvUnknown[]);

}  // namespace velkor

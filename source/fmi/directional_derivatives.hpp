// Directional derivatives dvUnknown = J * dvKnown by central finite
// differences through the instance's own getters and setters, one-sided
// where one side cannot be evaluated. The knowns hold their values from
// before the call on every exit.
//
// A model that linearises itself (`linearizationAvailable`, no unit's) is
// instead handed the instance's matrices A, B, C, D for one evaluation at
// demand 2, and the product is built from what it wrote there; the request
// is withdrawn from the block on every exit. Knowns must then be states or
// inputs and unknowns derivatives or outputs: any other reference is an
// error that terminates the instance.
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

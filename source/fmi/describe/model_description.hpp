// The model description of a unit (modelDescription.xml of FMI 2.0), made
// from the model's table of variables: the unit's name, GUID and version,
// both interfaces with their capabilities, the default experiment, every
// variable of the table with its value reference, causality, variability and
// start value, and the model structure (outputs, derivatives, initial
// unknowns).
#pragma once

#include <string>

#include "kernel/model.hpp"

namespace velkor {

// The whole document, UTF-8, ending with a line break.
std::string modelDescription(const ModelDefinition& model);

}  // namespace velkor

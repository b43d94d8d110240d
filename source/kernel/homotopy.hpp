// Global homotopy at initialisation: the model's side of the protocol.
//
// `HomotopyOperator` is homotopy(actual, simplified): the blend of the two
// forms at the block's current lambda (1.0 outside a homotopy, so the actual
// value). The driver owns the step control (homotopy_steps.hpp).
#pragma once

#include <cstdint>

#include "core/model_data.hpp"
#include "kernel/model.hpp"

namespace velkor {

// simplified * (1 - lambda) + actual * lambda; marks the block as using
// homotopy, which allows the driver to start one when initialisation fails.
double HomotopyOperator(double actual, double simplified, InstanceModelData& block);

// The model's initialisation hook, empty in every model: the driver calls it
// with `fromModel` 0 whenever it sets, raises or lowers lambda; models call it
// with 1 from their initial part.
void initialization_hook(const ModelCall& call, std::int32_t fromModel);

}  // namespace velkor

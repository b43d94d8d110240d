// Events that come closer together than the time can tell apart cannot be
// served one at a time: as soon as one is handled the next is due, and
// neither the unit's own stepping nor a Model Exchange host would get past
// them. Every block that times events (the clocks, the square waves, the
// period mean) checks their spacing at each event, in both interfaces
// alike, and reports a spacing at or below the resolution of the time as a
// model error that names the variable setting it.
#pragma once

#include "blocks/evaluation.hpp"

namespace velkor {

// A model error (it does not return) when events `spacing` seconds apart
// (a positive spacing; others are left to the block's own checks) cannot be
// served where they fall: from `from` on (the current time, or the start of
// a clock that has not started yet). `source` is the variable of the call's
// parameters or auxiliaries that sets the spacing: the message names it as
// the model description does, with its value.
void checkEventSpacing(const Evaluation& e, double spacing, const double& source, double from);

}  // namespace velkor

// The sine sources of the controllers with a sine probe: an offset plus a
// sine that starts at a time event. Before the start time only the offset
// is there; from it on the sine runs with its phase measured from the start
// time. Three consecutive auxiliaries hold one wave.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"

namespace velkor {

struct SineWave {
  double amplitude;
  double frequency;  // Hz
  double phase;      // radians, at the start time
};

// offset + amplitude sin(2 pi frequency (time - startTime) + phase) once the
// time event at `startTime` (reached flag `reached` of timeEventReached) has
// been reached, else the offset alone. The time event is tested only at
// initialisation and at events; in between the flag keeps its value.
double sineSource(Evaluation& e, std::int32_t reached, const SineWave& wave, double offset,
                  double startTime);

}  // namespace velkor

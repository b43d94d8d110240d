// Sample clocks of the sampled-data controllers: sample(start, period) on a
// clock slot of the block, as generated code evaluates it.
//
// A clock is three consecutive auxiliaries (period, tick flag, firstTrigger).
// Its tick flag is 1 only in the first iteration of an event at one of its
// ticks; during initialisation it is 0 and the driver is asked to iterate, so
// that the clock starts in the next pass. A non-positive period is a model
// error (it does not return); a clock whose start is not finite never ticks.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"

namespace velkor {

struct SampleClock {
  double period;
  double trigger;       // 1 at a tick, else 0
  double firstTrigger;  // at each tick: whether it lies within half a period of the start
};

// A value taken at each tick of its own clock and held in between.
struct SampledHold {
  SampleClock clock;
  double value;
};

// The tick flag of clock slot `slot`, 1 or 0; a tick asks for another
// iteration. `period` is the variable that holds the clock's period: a
// period too short to be served at the current time is a model error that
// names it.
double clockTick(Evaluation& e, std::int32_t slot, double start, const double& period);

// At a tick (or under directional derivatives): firstTrigger := 1 when the
// time is at most start + period/2, else 0; otherwise it keeps its value.
void updateFirstTrigger(const Evaluation& e, double trigger, double& firstTrigger, double start,
                        double period);

inline void updateFirstTrigger(const Evaluation& e, SampleClock& clock, double start) {
  updateFirstTrigger(e, clock.trigger, clock.firstTrigger, start, clock.period);
}

}  // namespace velkor

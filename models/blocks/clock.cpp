#include "blocks/clock.hpp"

#include <algorithm>
#include <cmath>

#include "blocks/event_spacing.hpp"
#include "kernel/sample.hpp"

namespace velkor {

double clockTick(Evaluation& e, std::int32_t slot, double start, const double& period) {
  if (e.atInitialisation()) {
    // No clock ticks during the initialisation call itself; the next pass,
    // with the initialisation word cleared, starts it.
    e.requestIteration();
    return 0;
  }
  if (!e.atEvent()) return 0;
  // A clock that starts at no finite time never ticks. The sample operator
  // is not asked: counting its ticks up to an infinite start would not end.
  if (!std::isfinite(start)) return 0;
  checkEventSpacing(e, period, period, std::max(e.time(), start));
  const std::int32_t ticks =
      SampleOperator(e.block, e.time(), start, period, slot, e.block.initialFlag, e.block.event);
  if (ticks == 0) return 0;
  e.requestIteration();
  return 1;
}

void updateFirstTrigger(const Evaluation& e, double trigger, double& firstTrigger, double start,
                        double period) {
  if (!e.runs(trigger)) return;
  firstTrigger = e.time() <= start + period / 2 ? 1 : 0;
}

}  // namespace velkor

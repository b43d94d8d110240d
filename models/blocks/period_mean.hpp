// The one-period mean of the continuous-time controllers: an integral state
// that accumulates its input from the clock origin t0, a sample clock that
// ticks at t0 + k/f, and a held output that becomes f times the integral of
// the period just ended at each tick. At the tick the integral restarts from
// 0: at once when the event is handled in phase 0, otherwise deferred until
// the driver's next pass (`applyPendingReset`), so that the evaluation that
// saw the tick still integrates with the old value and the restart check
// stores the completed period first.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/restart_check.hpp"

namespace velkor {

// Where one mean keeps its words: cache slots, the pending-reset flag, its
// sample slot and its stored discrete value (the integral's pre value).
struct PeriodMean {
  double& period;        // 1/f, recomputed on a new call
  double& tick;          // 1 when the clock ticked in this evaluation, else 0
  double& pendingValue;  // the deferred reset value
  std::int32_t& pendingFlag;
  std::int32_t sampleSlot;
  double& stored;
};

// On a new call the period; then the tick (no clock during an initial call)
// and, at a tick or under directional derivatives, output := f * stored.
void updatePeriodMean(Evaluation& e, PeriodMean& m, double frequency, double origin, double& output,
                      const char* frequencyText);

// At a tick (or under directional derivatives) the reset of the integral.
void resetPeriodMean(Evaluation& e, PeriodMean& m, double& integral);

// The deferred reset, when one is pending.
void applyPendingReset(PeriodMean& m, double& integral);

// Whether the restart check of `type` stores the integrals now, and whether
// what it stores is 0 (a fresh initialisation) rather than the integral.
bool storesIntegrals(const Evaluation& e, CheckType type);
bool storesZero(const Evaluation& e, CheckType type);

// The type-0 trace "Iterating to find consistent restart conditions.".
void traceRestartIteration(const Evaluation& e, CheckType type);

}  // namespace velkor

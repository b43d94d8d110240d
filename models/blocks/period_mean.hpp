// The one-period mean of the continuous-time controllers: an integral state
// that accumulates its input from the clock origin t0, a sample clock that
// ticks at t0 + k/f, and a held output that becomes f times the integral of
// the period just ended at each tick. At the tick the integral restarts from
// 0: at once when the event is handled in phase 0, otherwise deferred until
// the driver's next pass (`applyPendingResets`), so that the evaluation that
// saw the tick still integrates with the old value and the restart check
// stores the completed period first. The integrals are the discrete states
// of their models.
#pragma once

#include <cstdint>
#include <span>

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
void updatePeriodMean(Evaluation& e, PeriodMean& m, const double& frequency, double origin,
                      double& output, const char* frequencyText);

// At a tick (or under directional derivatives) the reset of the integral.
void resetPeriodMean(Evaluation& e, PeriodMean& m, double& integral);

// A mean's integral as its model's discrete state: its state in X, the slot
// of its pre value in storedDiscreteValues, and its deferred reset (the slot
// of pendingResetFlag and the modelCache slot of the value).
struct MeanIntegral {
  std::int32_t state;
  std::int32_t stored;
  std::int32_t pendingFlag;
  std::int32_t pendingValue;
};

// The restart check of a model whose discrete states are mean integrals: at
// initialisation, at events and in event calls it stores each integral (0 in
// the first passes of an initialisation) and traces a type-0 iteration; then
// it commits the event tables.
void checkMeanIntegrals(Evaluation& e, std::span<const MeanIntegral> means, CheckType type);

// The deferred resets that are pending.
void applyPendingResets(double* x, InstanceModelData& block, std::span<const MeanIntegral> means);

// The model's `applyPendingResets` for its table of mean integrals.
template <const auto& Means>
void pendingResetsOf(double, double* x, double*, double*, double*, InstanceModelData& block) {
  applyPendingResets(x, block, Means);
}

}  // namespace velkor

/*
 * Turns an integral state into a mean once per period and restarts it. updatePeriodMean sets
 * m.tick, which resetPeriodMean reads, so it has to run first. A reset outside PhaseNormal leaves
 * just a value and a flag, which applyPendingResets later writes to the state. checkMeanIntegrals
 * stores the integral that the next output is formed from.
 */
#include "blocks/period_mean.hpp"

#include <algorithm>

#include "blocks/event_spacing.hpp"
#include "core/messages.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/sample.hpp"

namespace velkor {

void updatePeriodMean(Evaluation& e, PeriodMean& m, const double& frequency, double origin,
                      double& output, const char* frequencyText) {
  if (e.block.newCall != 0) m.period = guardedReciprocal(frequency, frequencyText);
  bool ticked = false;
  if (e.block.initialFlag != 0) {
    e.requestIteration();  // the clock starts in the next pass
  } else if (e.atEvent()) {
    checkEventSpacing(e, m.period, frequency, std::max(e.time(), origin + m.period));
    // The first tick comes one full period after the origin: origin 3 and frequency 0.5 tick at 5,
    // 7 and 9.
    ticked = SampleOperator(e.block, e.time(), origin + m.period, m.period, m.sampleSlot,
                            e.block.initialFlag, e.block.event) != 0;
    if (ticked && e.block.eventPhase != PhaseNormal) e.requestIteration();
  }
  m.tick = ticked ? 1.0 : 0.0;
  // Reads the stored integral, not the live state: a stored 6 at frequency 0.5 gives a mean of 3.
  // Between ticks the output keeps its value.
  if (m.tick != 0 || e.directional()) output = frequency * m.stored;
}

void resetPeriodMean(Evaluation& e, PeriodMean& m, double& integral) {
  if (m.tick == 0 && !e.directional()) return;
  if (e.block.eventPhase == PhaseNormal) {
    integral = 0;
  } else {
    m.pendingValue = 0;
    m.pendingFlag = 1;
  }
  e.requestIteration();
  e.block.reinitialized = 1;
}

namespace {

bool storesIntegrals(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return (e.block.initialFlag != 0 || e.atEvent() || phase == PhaseEventCall) &&
         (type != CheckType::AfterInitialEquations || phase == PhaseFirstIteration ||
          phase == PhaseNormal);
}

// False whenever initialFlag is 0, so an ordinary event stores the integral itself.
bool storesZero(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return e.block.initialFlag != 0 &&
         (phase == PhaseNormal || (type == CheckType::Initial && phase == PhaseFirstIteration));
}

}  // namespace

void checkMeanIntegrals(Evaluation& e, std::span<const MeanIntegral> means, CheckType type) {
  if (!means.empty() && storesIntegrals(e, type)) {
    const bool zero = storesZero(e, type);
    for (const MeanIntegral& m : means)
      e.tables.storedDiscreteValues()[static_cast<std::size_t>(m.stored)] =
          zero ? 0.0 : e.call.x[m.state];
    if (type == CheckType::Initial && e.block.eventPhase == PhaseIterateAgain &&
        (e.runSettings() & TraceEvents) != 0)
      RuntimeMessage("Iterating to find consistent restart conditions.");
  }
  // Stands outside the condition, so the event tables are committed even when there are no means
  // or nothing was stored.
  commitEventTables(e, type);
}

void applyPendingResets(double* x, InstanceModelData& block, std::span<const MeanIntegral> means) {
  BlockTables t = tablesOf(block);
  for (const MeanIntegral& m : means) {
    std::int32_t& flag = t.pendingResetFlag[static_cast<std::size_t>(m.pendingFlag)];
    if (flag == 0) continue;
    x[m.state] = t.modelCache[static_cast<std::size_t>(m.pendingValue)];
    // Clearing the flag makes the reset happen once; a second call leaves the state to integrate
    // on.
    flag = 0;
  }
}

}  // namespace velkor

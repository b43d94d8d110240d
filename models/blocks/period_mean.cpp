#include "blocks/period_mean.hpp"

#include "core/messages.hpp"
#include "core/work_arrays.hpp"
#include "kernel/sample.hpp"

namespace velkor {

void updatePeriodMean(Evaluation& e, PeriodMean& m, double frequency, double origin, double& output,
                      const char* frequencyText) {
  if (e.block.newCall != 0) m.period = guardedReciprocal(frequency, frequencyText);
  bool ticked = false;
  if (e.block.initialFlag != 0) {
    e.requestIteration();  // the clock starts in the next pass
  } else if (e.atEvent()) {
    ticked = SampleOperator(e.block, e.time(), origin + m.period, m.period, m.sampleSlot,
                            e.block.initialFlag, e.block.event) != 0;
    if (ticked && e.block.eventPhase != PhaseNormal) e.requestIteration();
  }
  m.tick = ticked ? 1.0 : 0.0;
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

void applyPendingReset(PeriodMean& m, double& integral) {
  if (m.pendingFlag == 0) return;
  integral = m.pendingValue;
  m.pendingFlag = 0;
}

bool storesIntegrals(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return (e.block.initialFlag != 0 || e.atEvent() || phase == PhaseEventCall) &&
         (type != CheckType::AfterInitialEquations || phase == PhaseFirstIteration ||
          phase == PhaseNormal);
}

bool storesZero(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return e.block.initialFlag != 0 &&
         (phase == PhaseNormal || (type == CheckType::Initial && phase == PhaseFirstIteration));
}

void traceRestartIteration(const Evaluation& e, CheckType type) {
  if (type == CheckType::Initial && e.block.eventPhase == PhaseIterateAgain &&
      (e.runSettings() & TraceEvents) != 0)
    RuntimeMessage("Iterating to find consistent restart conditions.");
}

}  // namespace velkor

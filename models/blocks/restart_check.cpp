#include "blocks/restart_check.hpp"

#include <cstdio>

#include "core/error_report.hpp"
#include "core/messages.hpp"

namespace velkor {
namespace {

bool gateOpen(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  const bool evaluating = e.atInitialisation() || e.atEvent() || phase == PhaseEventCall;
  const bool phaseAdmits = type != CheckType::AfterInitialEquations || phase == PhaseNormal ||
                           phase == PhaseFirstIteration;
  return evaluating && phaseAdmits;
}

// The check's pre values start from zero in the first passes of an
// initialisation.
bool zeroesPreValues(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return e.atInitialisation() &&
         (phase == PhaseNormal || (type == CheckType::Initial && phase == PhaseFirstIteration));
}

// Outside initialisation an event call's type-0 check ignores changes.
bool ignoresChanges(const Evaluation& e, CheckType type) {
  return !e.atInitialisation() && e.block.eventPhase == PhaseEventCall &&
         type == CheckType::Initial;
}

// In the caller-driven iterations the final check reports and marks changes
// but leaves the pre values to the next pass.
bool keepsPreValues(const Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  return !e.atInitialisation() && type == CheckType::Final &&
         (phase == PhaseFirstIteration || phase == PhaseIterateAgain || phase == PhaseEventCall);
}

bool tracesChanges(const Evaluation& e) {
  const std::int32_t settings = e.runSettings();
  return (settings & TraceEvents) != 0 &&
         (!e.atInitialisation() || (settings & TraceInitialEvents) != 0);
}

void traceChange(const Evaluation& e, const DiscreteState& state, std::int32_t element,
                 double value) {
  if (state.count == 1) {
    LogVariableChange(state.name, value, e.block.time);
    return;
  }
  char name[256];
  std::snprintf(name, sizeof name, "%s[%d]", state.name, element + 1);
  LogVariableChange(name, value, e.block.time);
}

}  // namespace

void compareDiscreteStates(Evaluation& e, std::span<const DiscreteState> states, CheckType type) {
  if (!gateOpen(e, type)) return;
  const bool zeroing = zeroesPreValues(e, type);
  const bool ignoring = ignoresChanges(e, type);
  const bool keeping = keepsPreValues(e, type);
  const bool tracing = tracesChanges(e);

  for (const DiscreteState& state : states) {
    for (std::int32_t k = 0; k < state.count; ++k) {
      const double value = e.call.w[state.w + k];
      double& pre = e.tables.storedDiscreteValues[static_cast<std::size_t>(state.stored + k)];
      if (zeroing) {
        pre = 0;
        if (state.marksChange) e.requestIteration();
        continue;
      }
      if (pre == value || ignoring) continue;  // a NaN on either side is a change
      if (state.marksChange) e.requestIteration();
      if (tracing) traceChange(e, state, k, value);
      if (!keeping) pre = value;
    }
  }
  if (type == CheckType::Initial && e.block.eventPhase == PhaseIterateAgain &&
      (e.runSettings() & TraceEvents) != 0)
    RuntimeMessage("Iterating to find consistent restart conditions.");
}

void commitEventTables(Evaluation& e, CheckType type) {
  const std::int32_t phase = e.block.eventPhase;
  const bool accepted =
      e.atEvent() &&
      ((type != CheckType::Initial && (phase == PhaseNormal || phase == PhaseExitInitialization)) ||
       (type == CheckType::Initial &&
        (phase == PhaseIterateAgain || phase == PhaseExitInitialization)));
  BlockTables& t = e.tables;
  if (accepted)
    for (std::size_t j = 0; j < t.whenCondition.size(); ++j)
      t.whenConditionPre[j] = t.whenCondition[j];
  if (e.atEvent() && type == CheckType::Initial)
    for (std::size_t j = 0; j < t.whenCondition.size(); ++j)
      t.whenCondition[j] = t.whenConditionPre[j];
  if (!accepted) return;
  const std::size_t clocks = static_cast<std::size_t>(theModel.shape.nsample);
  for (std::size_t s = 0; s < clocks; ++s) {
    t.sampleNextTick[s] = t.sampleTick[s];
    t.sampleFiredPre[s] = t.sampleFired[s];
  }
}

}  // namespace velkor

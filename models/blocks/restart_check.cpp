#include "blocks/restart_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error_report.hpp"
#include "core/messages.hpp"

namespace velkor {
namespace {

// Rows of states at least this long are compared as bytes first.
constexpr std::int32_t LongRow = 8;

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
  // A name too long for the trace line is cut.
  char name[256];
  (void)std::snprintf(name, sizeof name, "%s[%d]", state.name, element + 1);
  LogVariableChange(name, value, e.block.time);
}

}  // namespace

void compareDiscreteStates(Evaluation& e, std::span<const DiscreteState> states, CheckType type) {
  // A check that ignores changes (only outside initialisation, so it zeroes
  // nothing either) has nothing to compare.
  if (!gateOpen(e, type) || ignoresChanges(e, type)) return;
  const bool zeroing = zeroesPreValues(e, type);
  const bool keeping = keepsPreValues(e, type);
  const bool tracing = tracesChanges(e);

  for (const DiscreteState& state : states) {
    const double* values = e.call.w + state.w;
    double* pre = e.tables.storedDiscreteValues().data() + state.stored;
    if (zeroing) {
      std::fill_n(pre, state.count, 0.0);
      if (state.marksChange) e.requestIteration();
      continue;
    }
    if (!state.marksChange && !tracing) {
      // Nobody hears of a change of these: only the stored values follow.
      // Where a long row has the bits of its stored one there is nothing to
      // follow (a NaN would be stored as the same bits again).
      const auto bytes = static_cast<std::size_t>(state.count) * sizeof(double);
      const bool unchanged = state.count >= LongRow && std::memcmp(pre, values, bytes) == 0;
      if (!keeping && !unchanged)
        for (std::int32_t k = 0; k < state.count; ++k)
          if (!(pre[k] == values[k])) pre[k] = values[k];
      continue;
    }
    for (std::int32_t k = 0; k < state.count; ++k) {
      const double value = values[k];
      if (pre[k] == value) continue;  // a NaN on either side is a change
      if (state.marksChange) e.requestIteration();
      if (tracing) traceChange(e, state, k, value);
      if (!keeping) pre[k] = value;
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
  const BlockTables t = e.tables.all();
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

#include "blocks/sampled_flow.hpp"

#include "blocks/layout.hpp"
#include "blocks/sampled_output.hpp"
#include "blocks/sections.hpp"
#include "core/error_report.hpp"

namespace velkor {
namespace {

// The part of the restart check that ends it: the model's last discrete
// states, then the event tables, committed whether or not the states were
// examined.
void check_restart_conditions_end(Evaluation& e, std::span<const DiscreteState> last,
                                  CheckType type) {
  compareDiscreteStates(e, last, type);
  commitEventTables(e, type);
}

void check_restart_conditions(Evaluation& e, const SampledModel& m, CheckType type) {
  const auto parts = m.discreteStates;
  for (std::span<const DiscreteState> part : parts.first(parts.size() - 1))
    compareDiscreteStates(e, part, type);
  check_restart_conditions_end(e, parts.back(), type);
}

// The initial equations, from the given-back start values to the held
// output; a model may let its bound parameters skip them.
void bound_parameter_section(Evaluation& e, const SampledModel& m, bool initialPass) {
  const bool equations = m.boundParametersSkippable ? boundParameterCondition(e) : initialPass;
  if (equations) {
    restoreStartValues(e, m.startValues);
    m.initialEquations(e);
  }
}

// The initial event: the type-2 restart check and the end of a homotopy
// step. False when the call ends here.
bool initial_equation_section(Evaluation& e, const SampledModel& m) {
  const auto check = [&](CheckType type) { check_restart_conditions(e, m, type); };
  return endInitialEquations(e, check);
}

// The demand levels and the final restart check.
void dynamic_section(Evaluation& e, const SampledModel& m) {
  if (levelDue(e, DemandOutputs)) m.outputLevel(e);
  levelDue(e, DemandDerivatives);  // no continuous states: nothing beyond the level itself
  if (levelDue(e, DemandAuxiliaries)) m.auxiliaryLevel(e);
  check_restart_conditions(e, m, CheckType::Final);
  ResetMarksAndStack(e.call.thread);
}

// From the initial equations to the final restart check; a homotopy step
// below lambda 1 ends the call after the initial event.
void evaluate_sections(Evaluation& e, const SampledModel& m, bool initialBase) {
  const bool initialPass = e.block.initialFlag == 1;
  bound_parameter_section(e, m, initialPass);
  // The block clock never ticks in the initial equations.
  if (initialBase) laidOver<SampledOutputs>(e.call.y).sampleTrigger = 0;
  if (initialPass && !initial_equation_section(e, m)) return;
  dynamic_section(e, m);
}

}  // namespace

void evaluateSampledModel(ModelCall& call, const SampledModel& m) {
  Evaluation e(call);
  const CallStart start = startModelCall(e, m.writeConstants, m.parameterValues);
  if (start.initial) {
    m.resetDiscreteStates(e);
    runInitialisationHook(e);
  }
  check_restart_conditions(e, m, CheckType::Initial);
  const bool initialBase = start.initial && start.base;
  // At the base of a homotopy only, so that every step starts from the same
  // discrete values.
  if (initialBase) saveStartValues(e, m.startValues);
  if (e.block.skipEvaluation == 0 && sectionMayRun(call)) evaluate_sections(e, m, initialBase);
  passErrorOn(e);
}

}  // namespace velkor

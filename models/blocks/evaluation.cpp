#include "blocks/evaluation.hpp"

#include "kernel/block_access.hpp"

namespace velkor {

Evaluation::Evaluation(ModelCall& modelCall)
    : call(modelCall), block(modelCall.block), tables(tablesOf(modelCall.block)) {}

std::int32_t Evaluation::traceNow() const {
  const std::int32_t settings = runSettings();
  const bool tracing = (settings & TraceEvents) != 0;
  return tracing && (!atInitialisation() || (settings & TraceInitialEvents) != 0) ? 1 : 0;
}

bool initialCondition(Evaluation& e) {
  if (e.block.initialFlag != 1) return false;
  e.requestIteration();
  return e.block.eventPhase < PhaseIterateAgain;
}

bool boundParameterCondition(Evaluation& e) {
  const bool holds = e.block.initialFlag == 1 && e.call.iuser[SkipBoundParameters] == 0;
  if (holds) e.requestIteration();
  return holds;
}

bool firstIterationCondition(Evaluation& e) {
  const bool holds = e.block.initialFlag == 1;
  if (holds) e.requestIteration();
  return holds;
}

bool homotopyBase(const Evaluation& e) { return e.block.inHomotopy == 0 || e.block.lambda == 0; }

bool levelDue(Evaluation& e, std::int32_t k) {
  const std::int32_t demand = e.call.demandLevel;
  const bool due =
      ((demand >= k && e.call.computedLevel < k) || e.atEvent() || demand == DemandCrossings) &&
      e.block.eventPhase != -1;
  if (due) e.call.computedLevel = k;
  return due;
}

}  // namespace velkor

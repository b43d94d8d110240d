// Global homotopy: lambda runs from 0 (the simplified model) to 1 (the
// actual one) in adaptive steps, each solved from the previous point; a
// failed step is retried from the last accepted point with half the step.
#include "kernel/homotopy.hpp"

#include "core/messages.hpp"
#include "core/work_arrays.hpp"
#include "kernel/homotopy_steps.hpp"

namespace velkor {
namespace {

constexpr double DoublingBelow = 0.08;     // the step doubles only while smaller
constexpr double DoublingDistance = 6;     // steps beyond the last failure
constexpr double NearlyOne = 0.999999999;  // lambda above this is 1
constexpr double SmallestStep = 1e-4;

// The codes 1 to 4, which a model returns without unwinding, ask for
// homotopy at the start of initialisation.
constexpr std::int32_t LastHomotopyRequest = 4;
bool asksForHomotopy(std::int32_t qiErr) {
  return qiErr >= QiErrError && qiErr <= LastHomotopyRequest;
}

bool suppressed(const ModelCall& call) {
  return call.iuser && (call.iuser[RunSettings] & SuppressMessages) != 0;
}

// Homotopy may start at most once per initialisation call, in its first
// iteration, for a model that uses the operator.
bool mayStart(const InstanceModelData& b) {
  return b.time <= b.startTime && b.eventIteration <= 1 && b.homotopyUsed && !b.inHomotopy &&
         b.initCallCount != b.homotopyTried;
}

void start(ModelCall& call) {
  InstanceModelData& b = call.block;
  b.homotopyTried = b.initCallCount;
  if (!suppressed(call)) {
    RuntimeMessage("Trying to solve non-linear system using global homotopy-method.");
  }
  b.inHomotopy = 1;
}

HomotopyNext setLambda(ModelCall& call, double lambda) {
  call.block.lambda = lambda;
  initialization_hook(call, 0);
  call.block.errorFlag = 0;
  call.qiErr = QiErrOk;
  return HomotopyNext::EvaluateAgain;
}

// A step that failed: retry it with half the step, or give up.
HomotopyNext stepFailed(ModelCall& call) {
  InstanceModelData& b = call.block;
  if (b.lambda <= 0) {
    RuntimeMessage("Error: could not solve simplified initialization for homotopy method.");
    return HomotopyNext::Continue;
  }
  if (b.lambdaStep <= SmallestStep) {
    RuntimeMessage(b.lambdaAtFailure > 0
                       ? "Error: adaptive homotopy method got stuck after starting. Can set "
                         "scripting flag Advanced.DebugHomotopy=true; simulate again, and open "
                         "continuation.csv to investigate"
                       : "Error: adaptive homotopy method could not start using actual - check "
                         "that actual and simplified arguments are similar.");
    return HomotopyNext::Continue;
  }
  b.errorFlag = 0;
  call.qiErr = QiErrOk;
  b.lambda = b.lambda - b.lambdaStep;
  b.lambdaStep = 0.5 * b.lambdaStep;
  b.lambdaAtFailure = b.lambda;
  const double retry = b.lambda + b.lambdaStep;
  RuntimeMessage("Error: reducing step size for homotopy.");
  return setLambda(call, retry);
}

HomotopyNext stepSolved(ModelCall& call) {
  InstanceModelData& b = call.block;
  b.errorFlag = 0;
  call.qiErr = QiErrOk;
  if (b.lambda >= 1) {
    b.inHomotopy = 0;
    return HomotopyNext::Continue;
  }
  if (b.lambdaStep < DoublingBelow &&
      b.lambda > b.lambdaAtFailure + DoublingDistance * b.lambdaStep) {
    b.lambdaStep = 2 * b.lambdaStep;
  }
  double next = b.lambda + b.lambdaStep;
  if (next > NearlyOne) next = 1;
  return setLambda(call, next);
}

}  // namespace

double HomotopyOperator(double actual, double simplified, InstanceModelData& block) {
  block.homotopyUsed = 1;
  return simplified * (1 - block.lambda) + actual * block.lambda;
}

void initialization_hook(const ModelCall&, std::int32_t) {}

HomotopyNext homotopyAfterEvaluation(ModelCall& call) {
  InstanceModelData& b = call.block;
  if (asksForHomotopy(call.qiErr) && mayStart(b)) {
    start(call);
    call.qiErr = QiErrStartHomotopy;
  }
  if (!b.inHomotopy) return HomotopyNext::Continue;
  if (call.qiErr == QiErrStartHomotopy) return setLambda(call, 0);
  if (call.qiErr == QiErrHomotopyStep) return stepSolved(call);
  if (call.qiErr != QiErrOk) return stepFailed(call);
  return HomotopyNext::Continue;
}

HomotopyNext homotopyAfterTrap(ModelCall& call) {
  InstanceModelData& b = call.block;
  if (mayStart(b)) {
    start(call);
    return setLambda(call, 0);
  }
  if (b.inHomotopy && b.time <= b.startTime && b.eventIteration <= 1 && b.homotopyUsed) {
    return stepFailed(call);
  }
  return HomotopyNext::Continue;
}

}  // namespace velkor

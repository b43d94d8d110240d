// The evaluation driver. One call runs these stages: entry and trap, call
// set-up, the set-up of an initialisation, the preparation of an event
// evaluation, then iterations of bookkeeping, evaluation (with the homotopy
// protocol) and the decision to iterate again or to stop, and finally the
// bookkeeping of a converged event.
#include "kernel/driver.hpp"

#include <algorithm>
#include <iterator>
#include <new>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/model_error.hpp"
#include "core/runtime_context.hpp"
#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/default_block.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/homotopy_steps.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"
#include "kernel/relations.hpp"

namespace velkor {
namespace {

constexpr double InitialCrossing = 1.0;
constexpr std::int32_t ClearEvaluatedEvery = 11;  // iterations; at remainder 10

// Where the driver goes next; the names are the stages above.
enum class Stage { PrepareEvent, Iterate, Evaluate, End, Return };

struct Driver {
  ModelCall& call;
  InstanceModelData& block;
  std::int32_t nrel;
  std::int32_t phase() const { return block.eventPhase; }
  // The block's tables, made where a stage needs them: most calls (the
  // integrator's) need none.
  BlockTables tables() const { return tablesOf(block); }
};

void clearEvaluated(Driver& d) { std::fill_n(d.tables().relationEvaluated.begin() + 1, d.nrel, 0); }

// Flags of the call: initialisation, a new call after a parameter change,
// an event evaluation.
void setUpCall(Driver& d) {
  InstanceModelData& b = d.block;
  ModelCall& c = d.call;
  b.time = c.time;
  b.initialFlag = c.demandLevel == DemandInitial;
  b.eventThisCall = 0;
  const bool phaseZeroOrTwo = d.phase() == PhaseNormal || d.phase() == PhaseFirstIteration;
  if (phaseZeroOrTwo) {
    b.discreteChange = 0;
    b.relationChanged = 0;
    b.reinitialized = 0;
  }
  if (b.initialFlag && phaseZeroOrTwo) {
    b.lastChangeCount = 0;
    c.iuser[ChangeCounter] += 1;
  }
  b.newCall = b.lastChangeCount != c.iuser[ChangeCounter];
  if (b.newCall) c.computedLevel = 0;
  b.lastChangeCount = c.iuser[ChangeCounter];
  b.event =
      b.initialFlag || b.newCall || c.demandLevel == DemandEvent || c.demandLevel == DemandTerminal;
  c.iuser[EventCallFlag] = b.event;
  if (b.initialFlag) b.initCallCount += 1;
  b.errorFlag = 0;
  c.iuser[ClearedEachCall] = 0;
}

// An initial call starts a run. False when the delay storage cannot be had.
bool startRun(Driver& d) {
  InstanceModelData& b = d.block;
  b.startTime = d.call.time;
  b.firstCall = 1;
  d.call.iuser[RunSettings] = 0;  // tracing starts off at every initialisation
  b.maxEventIterations = MaxEventIterations;
  b.defaultEpsilon = DefaultRelationEpsilon;
  if (!b.delayBuffers[0].positions &&
      DelayBuffersAllocate(std::span<DelayBuffer>(b.delayBuffers), Buffersize) != 0) {
    d.call.qiErr = QiErrDelayAllocation;
    return false;
  }
  return true;
}

Stage beforeFirstEvaluation(Driver& d) {
  InstanceModelData& b = d.block;
  ModelCall& c = d.call;
  if (b.event && !b.inlineIntegration) c.iuser[StepStopRequest] = 0;
  if (b.initialFlag) {
    const BlockTables t = d.tables();
    for (std::int32_t k = 0; k < 2 * d.nrel; ++k) {
      t.storedCrossing[k] = InitialCrossing;
      c.z[k] = InitialCrossing;
    }
    std::fill(t.storedDiscreteValues.begin(), t.storedDiscreteValues.end(), 0.0);
  }
  if (d.phase() < PhaseIterateAgain) b.eventIteration = 0;
  // Inline integration turns an event call before the next time event into a
  // crossing-function call first.
  if (b.inlineIntegration && c.demandLevel == DemandEvent && c.duser[NextTimeEvent] > c.time &&
      c.iuser[StepStopRequest] == 0) {
    b.event = 0;
    c.demandLevel = DemandCrossings;
    b.eventIteration = 1;
  }
  return d.phase() == PhaseEventCall ? Stage::Evaluate : Stage::PrepareEvent;
}

void prepareEvent(Driver& d) {
  InstanceModelData& b = d.block;
  if (b.event) {
    d.call.duser[NextTimeEvent] = NoTimeEvent;  // lowered by the model's requests
    b.eventThisCall = 1;
  }
  if (d.call.demandLevel == DemandCrossings ||
      (b.event && d.phase() != PhaseIterateAgain && d.phase() != PhaseExitInitialization)) {
    clearEvaluated(d);
  }
  if (b.event) clearSampleFlags(&b);
}

void startIteration(Driver& d) {
  InstanceModelData& b = d.block;
  // The count is 0 on most calls; the remainder is worked out only when it
  // can be the one that clears.
  if (b.eventIteration >= ClearEvaluatedEvery - 1 &&
      b.eventIteration % ClearEvaluatedEvery == ClearEvaluatedEvery - 1)
    clearEvaluated(d);
  b.skipEvaluation = 0;
  b.eventIteration += 1;
  b.signChange = 0;
  if (theModel.applyPendingResets) {
    ModelCall& c = d.call;
    theModel.applyPendingResets(c.time, c.x, c.w, c.u, c.y, b);
  }
}

enum class Evaluated { Yes, No, NotByAnyRetry };

// One evaluation inside the trap, and whether an error unwound out of it
// (one marked lasting cannot be cured by a retry); no exception of any kind
// passes.
Evaluated evaluateTrapped(ModelCall& call) {
  try {
    theModel.evaluateEquations(call);
    return Evaluated::Yes;
  } catch (const ModelError& e) {
    // Reported already, on the way out of the model.
    if (e.lasting) return Evaluated::NotByAnyRetry;
  } catch (const std::bad_alloc&) {
    ReportMessage(LevelError, "Model evaluation ran out of memory.");
    call.block.errorFlag = QiErrError;
  } catch (...) {
    ReportMessage(LevelError, "Model evaluation failed with an unexpected error.");
    call.block.errorFlag = QiErrError;
  }
  return Evaluated::No;
}

// Evaluates, and again while homotopy moves lambda. Return when an error
// unwound and homotopy did not take it over.
Stage evaluate(Driver& d) {
  for (;;) {
    const Evaluated evaluated = evaluateTrapped(d.call);
    if (evaluated != Evaluated::Yes) {
      d.call.qiErr = QiErrError;
      if (evaluated == Evaluated::No && homotopyAfterTrap(d.call) == HomotopyNext::EvaluateAgain)
        continue;
      return Stage::Return;
    }
    if (homotopyAfterEvaluation(d.call) == HomotopyNext::Continue) return Stage::Iterate;
  }
}

bool crossingSignChanged(const Driver& d) {
  const BlockTables t = d.tables();
  for (std::int32_t k = 0; k < 2 * d.nrel; ++k) {
    if (t.storedCrossing[k] * d.call.z[k] < 0) return true;
  }
  return false;
}

void traceIteration(Driver& d) {
  InstanceModelData& b = d.block;
  std::int32_t& settings = d.call.iuser[RunSettings];
  if (hasBits(settings, TraceEvents)) {
    if (d.phase() == PhaseNormal || d.phase() == PhaseExitInitialization) {
      RuntimeMessage("Iterating to find consistent restart conditions.");
    }
  } else if (b.eventIteration == b.maxEventIterations && !hasBits(settings, SuppressMessages)) {
    // The last allowed iteration is traced, and tracing stays on.
    RuntimeMessage("");
    RuntimeMessage("On the final iteration for restart conditions we get:");
    settings |= TraceEvents;
  }
}

// Idle relations (not evaluated in this event) get constant crossing
// functions and forget their event memory.
void parkIdleRelations(Driver& d) {
  const BlockTables t = d.tables();
  const std::span<std::int32_t> state = t.relationState;
  double* z = d.call.z;
  for (std::int32_t i = 1; i <= d.nrel; ++i) {
    if (t.relationEvaluated[i] == 0) {
      if (hasBits(state[i], RelationAway) || z[2 * i - 1] == 0.0) {
        z[2 * i - 2] = IdleCrossingValue;
        z[2 * i - 1] = IdleCrossingValue;
      }
      state[i] &= RelationValue;
    } else {
      state[i] &= RelationValue | RelationAway;
    }
  }
  if (d.block.inlineIntegration) std::copy_n(z, 2 * d.nrel, t.storedCrossing.begin());
}

void converged(Driver& d) {
  InstanceModelData& b = d.block;
  ModelCall& c = d.call;
  if (d.phase() != PhaseNormal) {
    const BlockTables t = d.tables();
    std::copy(t.whenCondition.begin(), t.whenCondition.end(), t.whenConditionPre.begin());
  }
  b.eventPhase = PhaseNormal;
  b.initialFlag = b.firstCall;
  b.firstCall = 0;
  if (hasBits(c.iuser[RunSettings], TraceEvents) &&
      (b.signChange || b.eventIteration > 1 || (b.initialFlag && d.nrel > 0))) {
    RuntimeMessageReal("      during event at Time : ", c.time);
  }
  // A scaled relation, a time event or a reset state make the event
  // something the caller must look at: no code for it.
  if (c.qiErr == QiErrOk && !b.initialFlag && b.event && !b.discreteChange && !b.reinitialized &&
      (c.demandLevel == DemandEvent || c.demandLevel == DemandTerminal)) {
    c.qiErr = b.relationChanged ? QiErrEventRelationChanged : QiErrEventDone;
  }
  if (c.iuser[CrossingLimiterMode] != 0) {
    const bool scaleDerivatives = c.iuser[CrossingLimiterMode] == 1;
    CrossingStepLimiter(b, c.time, b.initialFlag, b.event, c.z, theModel.shape.ncross, c.f,
                        scaleDerivatives ? theModel.shape.nx : 0, c.duser, c.iuser);
  }
  if (b.event) parkIdleRelations(d);
  c.computedLevel = c.demandLevel;
}

// Another iteration: in this call (phases 0 and 4) or by the caller.
Stage iterateAgain(Driver& d) {
  InstanceModelData& b = d.block;
  if (b.errorFlag != 0 || d.call.qiErr != 0) return Stage::End;
  traceIteration(d);
  if (b.extraIteration == 1) {
    b.extraIteration = 2;
  } else {
    if (b.initialFlag) b.eventIteration = 0;
    b.initialFlag = 0;
    b.extraIteration = 0;
  }
  b.newCall = 0;
  b.event = 1;
  d.call.computedLevel = 0;
  if (d.phase() == PhaseExitInitialization) {
    b.eventPhase = PhaseNormal;
    return Stage::Iterate;
  }
  if (d.phase() == PhaseNormal) return Stage::Iterate;
  b.eventPhase = PhaseIterateAgain;  // the caller runs the next iteration
  return Stage::End;
}

// The iterations are used up and the restart conditions still change.
Stage failToConverge(Driver& d) {
  // Printed whatever the run settings say. The line itself goes out as an
  // error: it is the only explanation the host gets of the failed call, also
  // with logging off.
  RuntimeMessage("");
  ReportValue(static_cast<std::int32_t>(MessageKind::Error),
              "ERROR: Finding consistent restart conditions failed at time: ", d.call.time);
  RuntimeMessage("");
  d.call.qiErr = QiErrError;
  d.block.errorFlag = 1;
  return Stage::End;
}

Stage afterEvaluation(Driver& d) {
  InstanceModelData& b = d.block;
  ModelCall& c = d.call;
  if (b.skipEvaluation) return Stage::Iterate;  // the model skipped: iterate again
  if (b.inlineIntegration && c.demandLevel == DemandCrossings && b.eventIteration == 2 &&
      crossingSignChanged(d)) {
    b.signChange = 1;
    c.demandLevel = DemandEvent;
    b.event = 1;
    b.eventIteration = 0;
    return Stage::PrepareEvent;
  }
  if (b.signChange) b.eventThisCall = 1;

  const bool iterate = b.extraIteration != 0 || (b.eventIteration <= b.maxEventIterations &&
                                                 (b.signChange || (b.initialFlag && d.nrel > 0)));
  if (iterate) return iterateAgain(d);
  if (b.eventIteration > b.maxEventIterations) return failToConverge(d);
  converged(d);
  return Stage::End;
}

void run(Driver& d) {
  setUpCall(d);
  if (d.block.initialFlag && !startRun(d)) return;
  Stage stage = beforeFirstEvaluation(d);
  for (;;) {
    switch (stage) {
      case Stage::PrepareEvent:
        prepareEvent(d);
        [[fallthrough]];
      case Stage::Iterate:
        startIteration(d);
        [[fallthrough]];
      case Stage::Evaluate:
        stage = evaluate(d);
        if (stage == Stage::Return) return;
        stage = afterEvaluation(d);
        break;
      case Stage::End:
      case Stage::Return:
        break;
    }
    if (stage == Stage::End) break;
  }
  if (d.block.errorFlag != 0 && d.call.qiErr == 0) d.call.qiErr = d.block.errorFlag;
}

// Marks the calling thread's record as holding the shared block's lock for
// the length of a `dsblock_` call.
struct DefaultBlockHeld {
  explicit DefaultBlockHeld(RuntimeThreadState& state) : state_(state) {
    state_.holdingDefaultBlock = true;
  }
  ~DefaultBlockHeld() { state_.holdingDefaultBlock = false; }
  DefaultBlockHeld(const DefaultBlockHeld&) = delete;
  DefaultBlockHeld& operator=(const DefaultBlockHeld&) = delete;

 private:
  RuntimeThreadState& state_;
};

}  // namespace

double* InstanceDuser(InstanceModelData* block) {
  return block && block->duser ? block->duser : ContextDuser();
}

std::int32_t* InstanceIuser(InstanceModelData* block) {
  return block && block->iuser ? block->iuser : ContextIuser();
}

int dsblock_instance(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time,
                     double* x, double* xd, double* u, double* dp, std::int32_t* ip,
                     std::int32_t* lp, double* f, double* y, double* w, double* z, double* duser,
                     std::int32_t* iuser, char** sp, InstanceModelData& block, std::int32_t* qiErr,
                     std::int32_t /*reserved*/) {
  return dsblockOnThread(demandLevel, computedLevel, time, x, xd, u, dp, ip, lp, f, y, w, z, duser,
                         iuser, sp, block, qiErr, nullptr);
}

int dsblockOnThread(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time, double* x,
                    double* xd, double* u, double* dp, std::int32_t* ip, std::int32_t* lp,
                    double* f, double* y, double* w, double* z, double* duser, std::int32_t* iuser,
                    char** sp, InstanceModelData& block, std::int32_t* qiErr,
                    RuntimeThreadState* thread) {
  // The thread's record travels with the call: the model's evaluation uses
  // it on every call (its sines, the scratch reset after its sections).
  if (!thread) thread = GetThreadState();
  if (thread) thread->currentInstance = &block;
  if (block.busy && *demandLevel != DemandInitial) {
    if (*demandLevel != DemandAuxiliaries) *qiErr = QiErrError;
    return 0;
  }
  block.busy = 1;
  // A caller without work arrays gets scratch ones for this call; they are
  // cleared only then, since the FMI layer always passes its own.
  double scratchDuser[DuserSize];
  std::int32_t scratchIuser[IuserSize];
  if (!duser) std::fill(std::begin(scratchDuser), std::end(scratchDuser), 0.0);
  if (!iuser) std::fill(std::begin(scratchIuser), std::end(scratchIuser), 0);
  ModelCall call{*demandLevel,
                 *computedLevel,
                 *time,
                 x,
                 xd,
                 u,
                 dp,
                 ip,
                 lp,
                 f,
                 y,
                 w,
                 z,
                 duser ? duser : scratchDuser,
                 iuser ? iuser : scratchIuser,
                 sp,
                 block,
                 *qiErr,
                 thread};
  Driver d{call, block, theModel.shape.nrel};
  run(d);
  block.busy = 0;
  return 0;
}

int dsblock_(std::int32_t* demandLevel, std::int32_t* computedLevel, double* time, double* x,
             double* xd, double* u, double* dp, std::int32_t* ip, std::int32_t* lp, double* f,
             double* y, double* w, double* z, double* duser, std::int32_t* iuser, char** sp,
             std::int32_t* qiErr) {
  // Whether the thread already holds the lock is kept in its record: a
  // thread whose record cannot be had could not tell a call of its own from
  // inside a running evaluation from a first one, and is refused.
  RuntimeThreadState* state = GetThreadState();
  if (!state) {
    *qiErr = QiErrError;
    return 0;
  }
  // A call made from inside a running evaluation on the shared block must
  // meet the driver's re-entry guard rather than wait for the lock that its
  // own thread holds.
  if (state->holdingDefaultBlock) {
    return dsblockOnThread(demandLevel, computedLevel, time, x, xd, u, dp, ip, lp, f, y, w, z,
                           duser, iuser, sp, defaultInstanceData(), qiErr, state);
  }
  LockHold hold(defaultInstanceLock());
  const DefaultBlockHeld held(*state);
  return dsblockOnThread(demandLevel, computedLevel, time, x, xd, u, dp, ip, lp, f, y, w, z, duser,
                         iuser, sp, defaultInstanceData(), qiErr, state);
}

}  // namespace velkor

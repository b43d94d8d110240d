// One model call as the controller blocks see it, and the tests that guard
// the steps of a model's equations. A guard that tests the initialisation
// word also asks the driver for another iteration, so that an
// initialisation is always evaluated at least twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error_report.hpp"
#include "core/model_data.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/model.hpp"

namespace velkor {

// The one input of every controller, the measured objective, and the
// output of a single-channel continuous-time controller.
inline constexpr std::size_t ObjectiveInput = 0;
inline constexpr std::size_t ControlOutput = 0;

// The block's tables as an evaluation reaches them: each view is made when
// asked for, from the model's constant layout. A call uses only a few of the
// nineteen tables, so making all of them at every call was wasted work; and
// nothing is kept between calls, so no view can go stale.
struct EvaluationTables {
  InstanceModelData& block;

  std::span<double> storedDiscreteValues() const {
    return tableAt<double>(block, modelTableLayout().storedDiscreteValues);
  }
  std::span<double> sampleNextTick() const {
    return tableAt<double>(block, modelTableLayout().sampleNextTick);
  }
  std::span<double> sampleTick() const {
    return tableAt<double>(block, modelTableLayout().sampleTick);
  }
  std::span<double> crossingValue() const {
    return tableAt<double>(block, modelTableLayout().crossingValue);
  }
  std::span<double> signedDefaultEpsilon() const {
    return tableAt<double>(block, modelTableLayout().signedDefaultEpsilon);
  }
  std::span<double> relationEpsilon() const {
    return tableAt<double>(block, modelTableLayout().relationEpsilon);
  }
  std::span<double> relationNominal() const {
    return tableAt<double>(block, modelTableLayout().relationNominal);
  }
  std::span<double> storedCrossing() const {
    return tableAt<double>(block, modelTableLayout().storedCrossing);
  }
  std::span<double> limiterHistory() const {
    return tableAt<double>(block, modelTableLayout().limiterHistory);
  }
  std::span<double> modelCache() const {
    return tableAt<double>(block, modelTableLayout().modelCache);
  }
  std::span<double> startValues() const {
    return tableAt<double>(block, modelTableLayout().startValues);
  }
  std::span<std::int32_t> whenConditionPre() const {
    return tableAt<std::int32_t>(block, modelTableLayout().whenConditionPre);
  }
  std::span<std::int32_t> whenCondition() const {
    return tableAt<std::int32_t>(block, modelTableLayout().whenCondition);
  }
  std::span<std::int32_t> timeEventReached() const {
    return tableAt<std::int32_t>(block, modelTableLayout().timeEventReached);
  }
  std::span<std::int32_t> relationEvaluated() const {
    return tableAt<std::int32_t>(block, modelTableLayout().relationEvaluated);
  }
  std::span<std::int32_t> sampleFiredPre() const {
    return tableAt<std::int32_t>(block, modelTableLayout().sampleFiredPre);
  }
  std::span<std::int32_t> sampleFired() const {
    return tableAt<std::int32_t>(block, modelTableLayout().sampleFired);
  }
  std::span<std::int32_t> relationState() const {
    return tableAt<std::int32_t>(block, modelTableLayout().relationState);
  }
  std::span<std::int32_t> pendingResetFlag() const {
    return tableAt<std::int32_t>(block, modelTableLayout().pendingResetFlag);
  }

  // All the views at once, for the few steps that go through most tables.
  BlockTables all() const { return tablesOf(block); }
};

struct Evaluation {
  ModelCall& call;
  InstanceModelData& block;
  EvaluationTables tables;

  explicit Evaluation(ModelCall& modelCall);

  double time() const { return call.time; }
  // "At initialisation": the initialisation word is set (1, or 2 inside an
  // initial rounding pass).
  bool atInitialisation() const { return block.initialFlag != 0; }
  bool atEvent() const { return block.event != 0; }
  // While directional derivatives are formed, every clocked body and
  // when-clause runs as if its condition had fired.
  bool directional() const { return block.directionalDerivativeMode != 0; }
  bool runs(double trigger) const { return trigger != 0 || directional(); }
  std::int32_t runSettings() const { return call.iuser[RunSettings]; }
  // The trace argument of clocks and time events: tracing is on and, during
  // initialisation, initial events are traced too.
  std::int32_t traceNow() const;
  void requestIteration() { block.signChange = 1; }

  // pre(v) of a discrete state: its slot of `storedDiscreteValues`.
  double pre(std::int32_t stored) const { return tables.storedDiscreteValues()[stored]; }
};

// The guards are inline: a model tests a dozen of them in every call.

// initialFlag = 1 and eventPhase < 3; whenever initialFlag = 1 it also asks
// for another iteration.
inline bool initialCondition(Evaluation& e) {
  if (e.block.initialFlag != 1) return false;
  e.requestIteration();
  return e.block.eventPhase < PhaseIterateAgain;
}

// initialFlag = 1 and IUSER[SkipBoundParameters] = 0; asks for another
// iteration when it holds.
inline bool boundParameterCondition(Evaluation& e) {
  const bool holds = e.block.initialFlag == 1 && e.call.iuser[SkipBoundParameters] == 0;
  if (holds) e.requestIteration();
  return holds;
}

// initialFlag = 1 (the first pass of an initialisation); asks for another
// iteration when it holds.
inline bool firstIterationCondition(Evaluation& e) {
  const bool holds = e.block.initialFlag == 1;
  if (holds) e.requestIteration();
  return holds;
}

// Outside a homotopy, or at its start (lambda exactly 0).
inline bool homotopyBase(const Evaluation& e) {
  return e.block.inHomotopy == 0 || e.block.lambda == 0;
}

// Level k (1 outputs, 2 derivatives, 3 auxiliaries) is due: demanded and not
// yet computed, or an event, or a crossing-function call. When it is due the
// computed level becomes k.
inline bool levelDue(Evaluation& e, std::int32_t k) {
  const std::int32_t demand = e.call.demandLevel;
  const bool due =
      ((demand >= k && e.call.computedLevel < k) || e.atEvent() || demand == DemandCrossings) &&
      e.block.eventPhase != -1;
  if (due) e.call.computedLevel = k;
  return due;
}

// Whether the sections may run: no error is pending (a terminate request is
// no error).
inline bool sectionMayRun(const ModelCall& call) {
  return call.qiErr == QiErrOk || call.qiErr == QiErrTerminate;
}
// A section ends by passing a pending error of the model on.
inline void passErrorOn(Evaluation& e) {
  if (e.block.errorFlag != 0) e.call.qiErr = e.block.errorFlag;
}

// 1/x, or the division-by-zero report naming `text` (does not return).
inline double guardedReciprocal(double x, const char* text) {
  return x != 0 ? 1 / x : ReportReciprocalOfZero(text, x);
}

}  // namespace velkor

// The model data block: the per-instance state of a generated model.
//
// A block is one allocation of blockSize(shape) bytes: the fixed header
// `InstanceModelData`, then the model's tables, sized by its `ModelShape`.
// It is plain data. The only addresses it holds (the work arrays, the delay
// storage, the linearisation request) belong to the instance that owns the
// block: copying a block never carries them across (see `copyBlockData`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velkor {

// The dimensions of a model and the table sizes of its block.
struct ModelShape {
  std::int32_t nx = 0;              // continuous states
  std::int32_t nu = 0;              // inputs
  std::int32_t ny = 0;              // outputs
  std::int32_t nw = 0;              // auxiliary variables
  std::int32_t ndp = 0;             // real parameters
  std::int32_t nsp = 0;             // string parameters
  std::int32_t nrel = 0;            // relations; two crossing functions each
  std::int32_t ncross = 0;          // crossing functions given to the step limiter
  std::int32_t nsample = 0;         // sample clocks
  std::int32_t nwhen = 0;           // edge-triggered when-clauses
  std::int32_t ndiscrete = 0;       // discrete states compared by the restart check
  std::int32_t npre = 0;            // slots of the start-value table
  std::int32_t ntimeEvents = 0;     // reached flags of the time events
  std::int32_t ncache = 0;          // the model's own doubles
  std::int32_t npendingResets = 0;  // deferred state resets
  // Values that get_event_dimensions reports and nothing reads.
  std::int32_t eventDimension2 = 2;
};

// One history of (position, value) points; storage on the C heap.
struct DelayBuffer {
  double* positions = nullptr;  // `size` positions, then `size` values
  double* values = nullptr;
  double scale = 0;
  std::int32_t size = 0;  // capacity in points; 0 while unallocated
  std::int32_t first = 0;
  std::int32_t cursor = 0;
  std::int32_t last = 0;
};

// History of the crossing step limiter beyond the block's tables: the
// window of the scaled steps, the times and step ratios of the last calls.
struct CrossingLimiterState {
  double windowStart, windowEnd;
  double previousCallTime, lastShiftTime;
  double historyTime1, historyTime2;  // call times at the last two shifts
  double ratio, earlierRatio;         // step ratios of the last two shifts
  double factor, secondFactor, baseline;
};

// Matrices handed to a model for a linearisation, column-major: A nx x nx,
// B nx x nu, C ny x nx, D ny x nu. All null while no request runs; no
// unit's model reads them.
struct LinearisationRequest {
  double* a = nullptr;
  double* b = nullptr;
  double* c = nullptr;
  double* d = nullptr;
  std::int32_t nx = 0, nu = 0, ny = 0;
  std::int32_t sizes[3] = {};
  std::int32_t option = 0;
  std::int32_t hasOutFlag = 0;
};

inline constexpr std::size_t ResourcesFolderSize = 1024;

// The model's String variables: fixed slots of 499 characters and a NUL.
inline constexpr std::int32_t StringVariableCount = 1;
inline constexpr std::size_t StringVariableSize = 500;

// The fixed head of every block. Field names are the runtime's words.
struct InstanceModelData {
  double* duser;  // the owner's DUSER, or null in the default image
  std::int32_t* iuser;
  std::int32_t eventPhase;
  std::int32_t eventThisCall;
  std::int32_t inlineIntegration;
  std::int32_t busy;
  DelayBuffer delayBuffers[1];
  double time;
  double startTime;
  double limiterLastEvent;
  double limiterEventInterval;
  double limiterStep;
  CrossingLimiterState limiter;
  std::int32_t event;
  std::int32_t extraIteration;
  std::int32_t eventIteration;
  std::int32_t maxEventIterations;
  double defaultEpsilon;
  std::int32_t firstCall;
  std::int32_t initCallCount;
  std::int32_t errorFlag;
  std::int32_t skipEvaluation;
  double lambda;
  double lambdaAtFailure;
  double lambdaStep;
  std::int32_t homotopyUsed;
  std::int32_t inHomotopy;
  double earliestTimeEvent;
  std::int32_t homotopyTried;
  std::int32_t initialFlag;
  std::int32_t signChange;
  std::int32_t discreteChange;
  std::int32_t relationChanged;
  std::int32_t reinitialized;  // a state was reset at this event
  std::int32_t newCall;
  std::int32_t lastChangeCount;
  std::int32_t directionalDerivativeMode;
  std::int32_t sectionFlag;
  LinearisationRequest linearisation;
  char resourcesFolder[ResourcesFolderSize];
  char stringVariables[StringVariableCount][StringVariableSize];
};

// Byte offsets of the tables behind the head, in the order they are laid out.
struct BlockLayout {
  // doubles
  std::size_t storedDiscreteValues, sampleNextTick, sampleTick, crossingValue, signedDefaultEpsilon,
      relationEpsilon, relationNominal, storedCrossing, limiterHistory, modelCache, startValues;
  // 32-bit integers
  std::size_t whenConditionPre, whenCondition, timeEventReached, relationEvaluated, sampleFiredPre,
      sampleFired, relationState, pendingResetFlag;
  std::size_t size;  // the whole block, no filler beyond alignment
};

inline constexpr int LimiterHistoryDepth = 4;  // current and three earlier crossings

constexpr BlockLayout blockLayout(const ModelShape& s) {
  BlockLayout l{};
  std::size_t at = sizeof(InstanceModelData);
  auto doubles = [&](std::size_t n) {
    std::size_t o = at;
    at += n * sizeof(double);
    return o;
  };
  auto ints = [&](std::size_t n) {
    std::size_t o = at;
    at += n * sizeof(std::int32_t);
    return o;
  };
  const std::size_t rel = std::size_t(s.nrel) + 1, cross = 2 * std::size_t(s.nrel) + 1,
                    smp = std::size_t(s.nsample) + 1;
  l.storedDiscreteValues = doubles(s.ndiscrete > 0 ? s.ndiscrete : 1);
  l.sampleNextTick = doubles(smp);
  l.sampleTick = doubles(smp);
  l.crossingValue = doubles(rel);
  l.signedDefaultEpsilon = doubles(rel);
  l.relationEpsilon = doubles(rel);
  l.relationNominal = doubles(rel);
  l.storedCrossing = doubles(cross);
  l.limiterHistory = doubles(LimiterHistoryDepth * cross);
  l.modelCache = doubles(s.ncache);
  l.startValues = doubles(s.npre);
  l.whenConditionPre = ints(s.nwhen);
  l.whenCondition = ints(s.nwhen);
  l.timeEventReached = ints(s.ntimeEvents);
  l.relationEvaluated = ints(rel);
  l.sampleFiredPre = ints(smp);
  l.sampleFired = ints(smp);
  l.relationState = ints(rel);
  l.pendingResetFlag = ints(s.npendingResets);
  l.size = (at + alignof(InstanceModelData) - 1) / alignof(InstanceModelData) *
           alignof(InstanceModelData);
  return l;
}

// Views of the tables of one block. Relation and sample tables are indexed
// as the runtime numbers them (relations from 1, sample slots from 0).
struct BlockTables {
  std::span<double> storedDiscreteValues, sampleNextTick, sampleTick, crossingValue,
      signedDefaultEpsilon, relationEpsilon, relationNominal, storedCrossing, limiterHistory,
      modelCache, startValues;
  std::span<std::int32_t> whenConditionPre, whenCondition, timeEventReached, relationEvaluated,
      sampleFiredPre, sampleFired, relationState, pendingResetFlag;
};

// Where each table of a shape's block lies: its byte offset and element
// count. Computed once per model, it makes the views of a block a few
// additions, as an evaluation needs them at every call.
struct TablePlace {
  std::size_t offset, count;
};
struct TableLayout {
  TablePlace storedDiscreteValues, sampleNextTick, sampleTick, crossingValue, signedDefaultEpsilon,
      relationEpsilon, relationNominal, storedCrossing, limiterHistory, modelCache, startValues;
  TablePlace whenConditionPre, whenCondition, timeEventReached, relationEvaluated, sampleFiredPre,
      sampleFired, relationState, pendingResetFlag;
};

constexpr TableLayout tableLayout(const ModelShape& s) {
  const BlockLayout l = blockLayout(s);
  const std::size_t rel = std::size_t(s.nrel) + 1, cross = 2 * std::size_t(s.nrel) + 1,
                    smp = std::size_t(s.nsample) + 1,
                    discrete = s.ndiscrete > 0 ? std::size_t(s.ndiscrete) : 1;
  return {{l.storedDiscreteValues, discrete},
          {l.sampleNextTick, smp},
          {l.sampleTick, smp},
          {l.crossingValue, rel},
          {l.signedDefaultEpsilon, rel},
          {l.relationEpsilon, rel},
          {l.relationNominal, rel},
          {l.storedCrossing, cross},
          {l.limiterHistory, LimiterHistoryDepth * cross},
          {l.modelCache, std::size_t(s.ncache)},
          {l.startValues, std::size_t(s.npre)},
          {l.whenConditionPre, std::size_t(s.nwhen)},
          {l.whenCondition, std::size_t(s.nwhen)},
          {l.timeEventReached, std::size_t(s.ntimeEvents)},
          {l.relationEvaluated, rel},
          {l.sampleFiredPre, smp},
          {l.sampleFired, smp},
          {l.relationState, rel},
          {l.pendingResetFlag, std::size_t(s.npendingResets)}};
}

inline BlockTables blockTables(InstanceModelData& block, const TableLayout& l) {
  auto* base = reinterpret_cast<unsigned char*>(&block);
  const auto reals = [base](TablePlace p) {
    return std::span<double>(reinterpret_cast<double*>(base + p.offset), p.count);
  };
  const auto ints = [base](TablePlace p) {
    return std::span<std::int32_t>(reinterpret_cast<std::int32_t*>(base + p.offset), p.count);
  };
  return {reals(l.storedDiscreteValues), reals(l.sampleNextTick),       reals(l.sampleTick),
          reals(l.crossingValue),        reals(l.signedDefaultEpsilon), reals(l.relationEpsilon),
          reals(l.relationNominal),      reals(l.storedCrossing),       reals(l.limiterHistory),
          reals(l.modelCache),           reals(l.startValues),          ints(l.whenConditionPre),
          ints(l.whenCondition),         ints(l.timeEventReached),      ints(l.relationEvaluated),
          ints(l.sampleFiredPre),        ints(l.sampleFired),           ints(l.relationState),
          ints(l.pendingResetFlag)};
}

BlockTables blockTables(InstanceModelData& block, const ModelShape& shape);

// The default image: a zeroed block with the few non-zero start words.
void initDefaultBlock(InstanceModelData& block, const ModelShape& shape);

// Copies the model state of `from` into `to` (same shape); the owner-held
// addresses of `to` (work arrays, delay storage, linearisation request) stay.
void copyBlockData(InstanceModelData& to, const InstanceModelData& from, const ModelShape& shape);

}  // namespace velkor

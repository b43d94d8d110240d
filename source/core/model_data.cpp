// The tables behind a block's head, the default image and the block copy.
#include "core/model_data.hpp"

#include <cstring>

namespace velkor {

namespace {

template <class T>
std::span<T> tableAt(InstanceModelData& block, std::size_t offset, std::size_t count) {
  auto* base = reinterpret_cast<unsigned char*>(&block);
  return {reinterpret_cast<T*>(base + offset), count};
}

// The element counts that blockLayout lays out, in the same terms.
struct TableCounts {
  std::size_t rel, cross, sample, discrete;
};

TableCounts countsOf(const ModelShape& s) {
  return {std::size_t(s.nrel) + 1, 2 * std::size_t(s.nrel) + 1, std::size_t(s.nsample) + 1,
          s.ndiscrete > 0 ? std::size_t(s.ndiscrete) : 1};
}

}  // namespace

BlockTables blockTables(InstanceModelData& block, const ModelShape& shape) {
  const BlockLayout l = blockLayout(shape);
  const TableCounts n = countsOf(shape);
  BlockTables t;
  t.storedDiscreteValues = tableAt<double>(block, l.storedDiscreteValues, n.discrete);
  t.sampleNextTick = tableAt<double>(block, l.sampleNextTick, n.sample);
  t.sampleTick = tableAt<double>(block, l.sampleTick, n.sample);
  t.crossingValue = tableAt<double>(block, l.crossingValue, n.rel);
  t.signedDefaultEpsilon = tableAt<double>(block, l.signedDefaultEpsilon, n.rel);
  t.relationEpsilon = tableAt<double>(block, l.relationEpsilon, n.rel);
  t.relationNominal = tableAt<double>(block, l.relationNominal, n.rel);
  t.storedCrossing = tableAt<double>(block, l.storedCrossing, n.cross);
  t.limiterHistory = tableAt<double>(block, l.limiterHistory, LimiterHistoryDepth * n.cross);
  t.modelCache = tableAt<double>(block, l.modelCache, std::size_t(shape.ncache));
  t.startValues = tableAt<double>(block, l.startValues, std::size_t(shape.npre));
  t.whenConditionPre = tableAt<std::int32_t>(block, l.whenConditionPre, std::size_t(shape.nwhen));
  t.whenCondition = tableAt<std::int32_t>(block, l.whenCondition, std::size_t(shape.nwhen));
  t.timeEventReached =
      tableAt<std::int32_t>(block, l.timeEventReached, std::size_t(shape.ntimeEvents));
  t.relationEvaluated = tableAt<std::int32_t>(block, l.relationEvaluated, n.rel);
  t.sampleFiredPre = tableAt<std::int32_t>(block, l.sampleFiredPre, n.sample);
  t.sampleFired = tableAt<std::int32_t>(block, l.sampleFired, n.sample);
  t.relationState = tableAt<std::int32_t>(block, l.relationState, n.rel);
  t.pendingResetFlag =
      tableAt<std::int32_t>(block, l.pendingResetFlag, std::size_t(shape.npendingResets));
  return t;
}

void initDefaultBlock(InstanceModelData& block, const ModelShape& shape) {
  std::memset(static_cast<void*>(&block), 0, blockLayout(shape).size);
  block.limiterLastEvent = 1e30;
  block.lambda = 1.0;
  block.lambdaStep = 0.1;
}

void copyBlockData(InstanceModelData& to, const InstanceModelData& from, const ModelShape& shape) {
  if (&to == &from) return;
  double* const duser = to.duser;
  std::int32_t* const iuser = to.iuser;
  const LinearisationRequest linearisation = to.linearisation;
  constexpr std::size_t DelayCount = sizeof(InstanceModelData::delayBuffers) / sizeof(DelayBuffer);
  DelayBuffer delays[DelayCount];
  std::memcpy(static_cast<void*>(delays), to.delayBuffers, sizeof delays);

  std::memcpy(static_cast<void*>(&to), &from, blockLayout(shape).size);

  to.duser = duser;
  to.iuser = iuser;
  to.linearisation = linearisation;
  for (std::size_t k = 0; k < DelayCount; ++k) {
    DelayBuffer& d = to.delayBuffers[k];
    // The storage stays the target's. Its ring indices come along only when
    // the storage has the source's size (the caller copies the contents
    // first); otherwise they would point outside it, and the target keeps
    // its own record.
    if (delays[k].size == d.size && delays[k].positions) {
      d.positions = delays[k].positions;
      d.values = delays[k].values;
    } else {
      d = delays[k];
    }
  }
}

}  // namespace velkor

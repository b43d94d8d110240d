// The tables behind a block's head, the default image and the block copy.
#include "core/model_data.hpp"

#include <cstring>

namespace velkor {

BlockTables blockTables(InstanceModelData& block, const ModelShape& shape) {
  return blockTables(block, tableLayout(shape));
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

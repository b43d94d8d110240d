// The per-model glue, written once: the default image, the shared default
// block, the block accessors and the dimension functions, all derived from
// `theModel`.
#include "kernel/instance_glue.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/default_block.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/model.hpp"
#include "platform/lock.hpp"

namespace velkor {
namespace {

// Releases a block made here with the delay storage it may have taken on
// (the shared default block runs models through the plain entry).
struct FreeBlock {
  void operator()(InstanceModelData* block) const {
    DelayBuffersFree(std::span<DelayBuffer>(block->delayBuffers));
    std::free(block);
  }
};
using OwnedBlock = std::unique_ptr<InstanceModelData, FreeBlock>;

// A block in its initial state; null when the C heap has no room.
OwnedBlock makeBlock() {
  const std::size_t size = blockLayout(theModel.shape).size;
  OwnedBlock block(static_cast<InstanceModelData*>(std::calloc(1, size)));
  if (block) initDefaultBlock(*block, theModel.shape);
  return block;
}

// The default image, made on first use and never changed afterwards: every
// block starts as a copy. Released when the library is unloaded.
struct KeptImage {
  std::atomic<InstanceModelData*> block{nullptr};
  ~KeptImage() { std::free(block.load()); }
};
KeptImage keptImage;

// The default image; null when it could not be made, and the next call tries
// again. A failure is a result rather than an exception: where the compiler's
// runtime takes its per-thread records from the same heap, a throw with the
// heap exhausted would end the process.
const InstanceModelData* image() {
  InstanceModelData* made = keptImage.block.load(std::memory_order_acquire);
  if (made) return made;
  OwnedBlock fresh = makeBlock();
  if (!fresh) return nullptr;
  if (!keptImage.block.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel))
    return made;  // another thread was first; ours is freed
  return fresh.release();
}

// The image for the blocks that are made only once it exists.
const InstanceModelData& madeImage() {
  const InstanceModelData* made = image();
  if (!made) throw std::bad_alloc();
  return *made;
}

// Runs `f` on the block, or on the shared default block under its lock.
template <class F>
auto onBlock(const InstanceModelData* block, F f) {
  if (block) return f(*const_cast<InstanceModelData*>(block));
  LockHold hold(defaultInstanceLock());
  return f(defaultInstanceData());
}

template <class T>
void zero(std::span<T> table) {
  std::fill(table.begin(), table.end(), T{});
}

double* vectorOf(VariableCategory c, double* x, double* dp, double* u) {
  switch (c) {
    case VariableCategory::Parameter:
    case VariableCategory::ParameterReadOnly:
      return dp;
    case VariableCategory::State:
      return x;
    case VariableCategory::Input:
    case VariableCategory::InputReadOnly:
      return u;
    default:
      return nullptr;
  }
}

std::int32_t lengthOf(VariableCategory c) {
  const ModelShape& s = theModel.shape;
  switch (c) {
    case VariableCategory::Parameter:
    case VariableCategory::ParameterReadOnly:
      return s.ndp;
    case VariableCategory::State:
      return s.nx;
    case VariableCategory::Input:
    case VariableCategory::InputReadOnly:
      return s.nu;
    default:
      return 0;
  }
}

void put(std::int32_t* slot, std::int32_t value) {
  if (slot) *slot = value;
}

void resetTables(InstanceModelData& b) {
  BlockTables t = tablesOf(b);
  zero(t.startValues);
  zero(t.storedDiscreteValues);
  zero(t.modelCache);
  zero(t.whenCondition);
  zero(t.whenConditionPre);
  zero(t.timeEventReached);
  zero(t.storedCrossing);
  zero(t.limiterHistory);
  zero(t.crossingValue);
  zero(t.signedDefaultEpsilon);
  zero(t.relationEpsilon);
  zero(t.relationNominal);
  zero(t.relationState);
  zero(t.relationEvaluated);
  zero(t.sampleNextTick);
  zero(t.sampleTick);
  zero(t.sampleFired);
  zero(t.sampleFiredPre);
  // A reset deferred in the last run must not carry into the next one.
  zero(t.pendingResetFlag);
  DelayBuffersFree(std::span<DelayBuffer>(b.delayBuffers));
}

}  // namespace

std::size_t instanceDataSize() { return blockLayout(theModel.shape).size; }

void defaultInstanceImage(const InstanceModelData** address, std::size_t* size) {
  if (address) *address = &madeImage();
  if (size) *size = instanceDataSize();
}

// Made on first use by a Once rather than a guarded static, whose guard
// would go through the compiler's threads runtime on Windows.
namespace {
OwnedBlock sharedBlock;
Once sharedBlockMade;
}  // namespace

InstanceModelData& defaultInstanceData() {
  sharedBlockMade.run([] {
    OwnedBlock block = makeBlock();
    if (!block) throw std::bad_alloc();
    std::memcpy(static_cast<void*>(block.get()), &madeImage(), instanceDataSize());
    sharedBlock = std::move(block);
  });
  return *sharedBlock;
}

Lock& defaultInstanceLock() {
  static Lock lock;
  return lock;
}

void clearSampleFlags(InstanceModelData* block) {
  onBlock(block, [](InstanceModelData& b) {
    BlockTables t = tablesOf(b);
    std::fill_n(t.sampleFired.begin(), theModel.shape.nsample, 0);
  });
}

bool initInstanceData(InstanceModelData* block) {
  if (!block) return true;
  const InstanceModelData* made = image();
  if (!made) return false;
  if (RuntimeThreadState* state = GetThreadState()) state->stateWord = 0;
  SetCurrentInstance(nullptr);
  std::memcpy(static_cast<void*>(block), made, instanceDataSize());
  return true;
}

void resetInstanceData(InstanceModelData* block) { onBlock(block, resetTables); }

void resetDefaultInstanceData() { resetInstanceData(nullptr); }

std::int32_t getEventPhase(const InstanceModelData* block) {
  return onBlock(block, [](InstanceModelData& b) { return b.eventPhase; });
}

void setEventPhase(InstanceModelData* block, std::int32_t phase) {
  onBlock(block, [phase](InstanceModelData& b) { b.eventPhase = phase; });
}

void setInlineIntegration(InstanceModelData* block, std::int32_t value) {
  onBlock(block, [value](InstanceModelData& b) { b.inlineIntegration = value; });
}

void setDirectionalDerivativeMode(InstanceModelData* block, std::int32_t value) {
  onBlock(block, [value](InstanceModelData& b) { b.directionalDerivativeMode = value; });
}

std::int32_t eventThisCallOf(const InstanceModelData* block) {
  return onBlock(block, [](InstanceModelData& b) { return b.eventThisCall; });
}

double modelTimeValue() {
  const RuntimeThreadState* state = GetThreadState();
  if (state && state->currentInstance) return state->currentInstance->time;
  return onBlock(nullptr, [](InstanceModelData& b) { return b.time; });
}

void setLinearizationRequest(InstanceModelData* block, double* a, double* b, double* c, double* d,
                             std::int32_t nx, std::int32_t nu, std::int32_t ny, std::int32_t size1,
                             std::int32_t size2, std::int32_t size3, std::int32_t option) {
  setLinearizationRequestEx(block, a, b, c, d, nx, nu, ny, size1, size2, size3, option, nullptr);
}

void setLinearizationRequestEx(InstanceModelData* block, double* a, double* b, double* c, double* d,
                               std::int32_t nx, std::int32_t nu, std::int32_t ny,
                               std::int32_t size1, std::int32_t size2, std::int32_t size3,
                               std::int32_t option, std::int32_t* outFlag) {
  const LinearisationRequest request{
      a, b, c, d, nx, nu, ny, {size1, size2, size3}, option, outFlag != nullptr};
  onBlock(block, [&request](InstanceModelData& m) { m.linearisation = request; });
  if (outFlag) *outFlag = 0;
}

ProfilingEntry* profilingEntries(InstanceModelData*, std::int32_t* count) {
  if (count) *count = 0;
  return nullptr;
}

void beforeModelCall(InstanceModelData*, double*, double*) {}
void afterModelCall(InstanceModelData*, double*, double*) {}

void set_start_values(double* x, double* dp, double* u, char** /*sp*/) {
  for (const Variable& v : theModel.variables) {
    double* vector = vectorOf(v.category, x, dp, u);
    if (vector && v.index >= 0 && v.index < lengthOf(v.category)) vector[v.index] = v.start;
  }
}

void declareWithWriter(double* x, double* dp, double* u, char** sp, std::int32_t* qiErr,
                       std::int32_t /*writerMode*/, void* writer) {
  if (!writer) set_start_values(x, dp, u, sp);
  if (qiErr) *qiErr = 0;
}

void declare_(double* x, double* dp, double* u, char** sp, std::int32_t* qiErr) {
  declareWithWriter(x, dp, u, sp, qiErr, 0, nullptr);
}

void initUserArrays(double* duser, std::int32_t* iuser) {
  if (duser) {
    duser[FixedStepSize] = 0;
    duser[CrossingStepFactor] = 1;
    duser[EventTimeScale] = 0;
    duser[OutputInterval] = 0;
  }
  if (iuser) iuser[InlineIntegration] = 0;
}

void delayBuffersOf(InstanceModelData* block, DelayBuffer** records, std::int32_t* count) {
  if (records) {
    *records = block ? block->delayBuffers : defaultInstanceData().delayBuffers;
  }
  put(count, 1);
}

void get_driver_dimensions(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu,
                           std::int32_t* ny, std::int32_t* nw, std::int32_t* ndp, std::int32_t* nsp,
                           std::int32_t* ncross, std::int32_t* nrel, std::int32_t* zero2,
                           std::int32_t* zero3) {
  const ModelShape& s = theModel.shape;
  put(nx, s.nx);
  put(zero1, 0);
  put(nu, s.nu);
  put(ny, s.ny);
  put(nw, s.nw);
  put(ndp, s.ndp);
  put(nsp, s.nsp);
  put(ncross, s.ncross);
  put(nrel, s.nrel);
  put(zero2, 0);
  put(zero3, 0);
}

// The model's dimensions are the driver's without the slots of the
// integrator.
void get_model_dimensions(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu, std::int32_t* ny,
                          std::int32_t* nw, std::int32_t* ndp, std::int32_t* nrel,
                          std::int32_t* zero2, std::int32_t* zero3) {
  get_driver_dimensions(nx, zero1, nu, ny, nw, ndp, nullptr, nullptr, nrel, zero2, zero3);
}

void get_event_dimensions(std::int32_t* nrel, std::int32_t* e2, std::int32_t* zero1,
                          std::int32_t* nsample, std::int32_t* nwhen, std::int32_t* e6,
                          std::int32_t* e7, std::int32_t* zero2, std::int32_t* ndiscrete,
                          std::int32_t* zero3) {
  const ModelShape& s = theModel.shape;
  put(nrel, s.nrel);
  put(e2, s.eventDimension2);
  put(zero1, 0);
  put(nsample, s.nsample);
  put(nwhen, s.nwhen);
  put(e6, s.ncache);
  put(e7, s.npre);
  put(zero2, 0);
  put(ndiscrete, s.ndiscrete);
  put(zero3, 0);
}

void get_storage_sizes(std::int32_t* nx, std::int32_t* zero1, std::int32_t* nu, std::int32_t* ny,
                       std::int32_t* nw, std::int32_t* ndp, std::int32_t* nsp, std::int32_t* ncross,
                       std::int32_t* nrel, std::int32_t* zero2, std::int32_t* zero3,
                       std::int32_t* nextraA, std::int32_t* nextraB) {
  get_driver_dimensions(nx, zero1, nu, ny, nw, ndp, nsp, ncross, nrel, zero2, zero3);
  put(nextraA, 0);
  put(nextraB, 0);
}

}  // namespace velkor

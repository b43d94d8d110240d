// FMU-state images: the map, the size query and its cache, writing an image
// from a state and reading one into a state.

#include "fmi/fmu_serialisation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "core/model_data.hpp"
#include "fmi/cvode_integrator.hpp"
#include "fmi/finite_values.hpp"
#include "fmi/fmu_state.hpp"
#include "fmi/logging.hpp"
#include "kernel/driver.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"
#include "platform/lock.hpp"

namespace velkor {

namespace {

constexpr const char* ImageMap =
    "ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)Bf#";
constexpr const char* SizeLabel = "fmi2SerializedFMUstateSize";
constexpr const char* WriteLabel = "fmi2SerializeFMUstate";
constexpr const char* ReadLabel = "fmi2DeSerializeFMUstate";

constexpr std::size_t HeadDelayRecords =
    sizeof(InstanceModelData::delayBuffers) / sizeof(DelayBuffer);

// ---------------------------------------------------------------- messages

bool refusedForResultGeneration(ModelInstance& m, const char* label) {
  if (!m.resultGenerationOn) return false;
  fmiLog(m, fmi2Error,
         "%s failed, FMU uses internal result generation; this is not possible to combine with %s",
         label, label);
  return true;
}

fmi2Status refuseNull(ModelInstance& m, const char* label, const char* what) {
  fmiLog(m, fmi2Error, "%s: %s == NULL", label, what);
  return fmi2Error;
}

fmi2Status outOfMemory(ModelInstance& m, const char* label) {
  fmiLog(m, fmi2Error, "%s: out of memory", label);
  return fmi2Error;
}

fmi2Status parcelFailed(ModelInstance& m, const char* label, const char* operation) {
  fmiLog(m, fmi2Error, "%s: %s failed", label, operation);
  return fmi2Error;
}

// ------------------------------------------------------------ delay storage

std::uint64_t pointsOf(const DelayBuffer& record) {
  return record.size > 0 ? static_cast<std::uint64_t>(record.size) : 0;
}

// The doubles of the delay part of an image: each record's storage (its
// positions, then its values), record after record. A state without delay
// storage carries one spare value, since every array of an image holds at
// least one element.
std::uint64_t delayValuesOf(std::span<const DelayBuffer> records) {
  std::uint64_t values = 0;
  for (const DelayBuffer& record : records) values += 2 * pointsOf(record);
  return values == 0 ? 1 : values;
}

void stageDelays(std::span<const DelayBuffer> records, double* staged) {
  for (const DelayBuffer& record : records) {
    const std::uint64_t values = 2 * pointsOf(record);
    if (record.positions && values) std::memcpy(staged, record.positions, values * sizeof(double));
    staged += values;
  }
}

void unstageDelays(std::span<DelayBuffer> records, const double* staged) {
  for (DelayBuffer& record : records) {
    const std::uint64_t values = 2 * pointsOf(record);
    if (record.positions && values) std::memcpy(record.positions, staged, values * sizeof(double));
    staged += values;
  }
}

// ---------------------------------------- parcel memory of a single instance

// A unit whose one instance keeps its state in the process's default block
// (its instances own no block) routes parcel's memory through that
// instance's callbacks, from the first map of the process on. The host's two
// functions are kept, not its record, which need not outlive the instance.
struct RoutedHeap {
  std::atomic<fmi2CallbackAllocateMemory> allocate{nullptr};
  std::atomic<fmi2CallbackFreeMemory> release{nullptr};
};

RoutedHeap& routedHeap() {
  static RoutedHeap heap;
  return heap;
}

// Each block carries its size in front: the host has no reallocation, so a
// block grows by a copy into a new one.
struct alignas(std::max_align_t) RoutedBlock {
  std::size_t size;
};

void* routedAllocate(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(RoutedBlock)) return nullptr;
  auto* head =
      static_cast<RoutedBlock*>(routedHeap().allocate.load()(1, sizeof(RoutedBlock) + size));
  if (!head) return nullptr;
  head->size = size;
  return head + 1;
}

void routedRelease(void* block) {
  if (block) routedHeap().release.load()(static_cast<RoutedBlock*>(block) - 1);
}

void* routedReallocate(void* block, std::size_t size) {
  if (!block) return routedAllocate(size);
  void* grown = routedAllocate(size);
  if (!grown) return nullptr;
  std::memcpy(grown, block, std::min(size, (static_cast<RoutedBlock*>(block) - 1)->size));
  routedRelease(block);
  return grown;
}

// parcel's own reports stay silent in a unit: a plug-in writes nothing to its
// host's standard streams, and every failure of a parcel call is told to the
// host through its logger by the caller here.
__attribute__((format(printf, 1, 2))) int quietOops(const char*, ...) { return 0; }
__attribute__((format(printf, 1, 2))) void quietFatal(const char*, ...) {}

void* heapAllocate(std::size_t size) { return std::malloc(size); }
void* heapReallocate(void* block, std::size_t size) { return std::realloc(block, size); }
void heapRelease(void* block) { std::free(block); }

constexpr parcel_hooks QuietHooks = {quietOops,   heapAllocate, heapReallocate,
                                     heapRelease, quietFatal,   0};
constexpr parcel_hooks RoutedHooks = {quietOops,     routedAllocate, routedReallocate,
                                      routedRelease, quietFatal,     0};

// The unit's hook table, installed before its first parcel call. A unit
// whose instances own no block also routes parcel's memory through the
// first instance's callbacks.
void installParcelHooks(const ModelInstance& m) {
  // Once per load, neither by std::call_once nor by a guarded static, which
  // go through the threads runtime where the compiler has no other (and
  // then leave a thread record behind at every load).
  static Once installed;
  installed.run([&] {
    if (fmiModelDataSize() != 0) {
      parcel_set_hooks(&QuietHooks);
      return;
    }
    RoutedHeap& heap = routedHeap();
    heap.allocate.store(m.functions->allocateMemory);
    heap.release.store(m.functions->freeMemory);
    parcel_set_hooks(&RoutedHooks);
  });
}

// ------------------------------------------------------------------ the map

// A count of the map: parcel counts elements in int32, each at least 1.
bool countOf(std::uint64_t elements, std::int32_t& count) {
  if (elements == 0 || elements > static_cast<std::uint64_t>(INT32_MAX)) return false;
  count = static_cast<std::int32_t>(elements);
  return true;
}

// The values of a state as the map binds them; the arrays are the state's own.
StateImage imageOf(ModelInstance& s) {
  StateImage i{};
  fmiCopyDimensions(i, s);
  i.toleranceDefined = s.toleranceDefined;
  i.tolerance = s.tolerance;
  i.loggingOn = s.loggingOn;
  i.X = s.X;
  i.F = s.F;
  i.DP = s.DP;
  i.U = s.U;
  i.Y = s.Y;
  i.W = s.W;
  i.Z = s.Z;
  i.stateNominals = s.stateNominals;
  i.extraA = s.extraA;
  i.extraB = s.extraB;
  i.SP = s.SP;
  i.time = s.time;
  i.computedLevel = s.computedLevel;
  i.mode = static_cast<std::int32_t>(s.mode);
  i.terminatedByModel = s.terminatedByModel;
  i.resultGenerationOn = s.resultGenerationOn;
  i.inputsChanged = s.inputsChanged;
  i.newDiscreteStatesNeeded = s.newDiscreteStatesNeeded;
  i.needsEvaluation = s.needsEvaluation;
  i.forceEvaluation = s.forceEvaluation;
  i.inputSetSinceStep = s.inputSetSinceStep;
  i.firstEventIteration = s.firstEventIteration;
  i.eventPhaseSeen = s.eventPhaseSeen;
  i.fixedStepCounter = s.fixedStepCounter;
  i.nextResultTime = s.nextResultTime;
  i.dirDerUsesFMUstate = s.dirDerUsesFMUstate;
  std::copy_n(s.DUSER, DuserSize, i.DUSER);
  std::copy_n(s.IUSER, ImageIuserSlots, i.IUSER);
  return i;
}

}  // namespace

parcel_node* createParcelMap(ModelInstance& m, StateImage& i) {
  installParcelHooks(m);
  std::int32_t nx = 0, ndp = 0, nu = 0, ny = 0, nw = 0, nz = 0, na = 0, nb = 0, nsp = 0;
  std::int32_t delays = 0;
  const bool counted = m.parcelBuffer && countOf(i.nx + 1, nx) && countOf(i.ndp + 1, ndp) &&
                       countOf(i.nu + 1, nu) && countOf(i.ny + 1, ny) && countOf(i.nw + 1, nw) &&
                       countOf(i.nz + 1, nz) && countOf(i.nExtraA + 1, na) &&
                       countOf(i.nExtraB + 1, nb) && countOf(i.nsp + 1, nsp) &&
                       countOf(i.delayValues, delays);
  parcel_node* tree = nullptr;
  if (counted) {
    tree = parcel_map(ImageMap, &i.toleranceDefined, &i.tolerance, &i.loggingOn, i.X, nx, i.F, nx,
                      i.DP, ndp, i.U, nu, i.Y, ny, i.W, nw, i.Z, nz, i.stateNominals, nx, i.extraA,
                      na, i.extraB, nb, i.SP, nsp, &i.time, &i.computedLevel, &i.mode,
                      &i.terminatedByModel, &i.resultGenerationOn, &i.inputsChanged,
                      &i.newDiscreteStatesNeeded, &i.needsEvaluation, &i.forceEvaluation,
                      &i.inputSetSinceStep, &i.firstEventIteration, &i.eventPhaseSeen,
                      &i.fixedStepCounter, &i.nextResultTime, &i.dirDerUsesFMUstate, i.DUSER,
                      i.IUSER, m.parcelBuffer, i.delays, delays);
  }
  if (!tree) fmiLog(m, fmi2Error, "createParcelMap: parcel_map returned NULL");
  return tree;
}

namespace {

// ------------------------------------------------------------------ writing

// While an image is taken, the block holds none of its owner's addresses
// (work arrays, delay storage, linearisation request): the image carries
// values only, and two equal runs give equal images.
struct OwnerAddressesCleared {
  InstanceModelData* block;
  double* duser = nullptr;
  std::int32_t* iuser = nullptr;
  LinearisationRequest linearisation{};
  DelayBuffer delays[HeadDelayRecords];

  explicit OwnerAddressesCleared(InstanceModelData* b) : block(b) {
    if (!block) return;
    duser = block->duser;
    iuser = block->iuser;
    linearisation = block->linearisation;
    block->duser = nullptr;
    block->iuser = nullptr;
    block->linearisation = LinearisationRequest{};
    for (std::size_t k = 0; k < HeadDelayRecords; ++k) {
      delays[k] = block->delayBuffers[k];
      block->delayBuffers[k].positions = nullptr;
      block->delayBuffers[k].values = nullptr;
    }
  }
  ~OwnerAddressesCleared() {
    if (!block) return;
    block->duser = duser;
    block->iuser = iuser;
    block->linearisation = linearisation;
    for (std::size_t k = 0; k < HeadDelayRecords; ++k) {
      block->delayBuffers[k].positions = delays[k].positions;
      block->delayBuffers[k].values = delays[k].values;
    }
  }
  OwnerAddressesCleared(const OwnerAddressesCleared&) = delete;
  OwnerAddressesCleared& operator=(const OwnerAddressesCleared&) = delete;
};

// The state's staging buffer of the delay histories, for one call.
struct DelayStaging {
  ModelInstance& m;
  ModelInstance& s;
  DelayStaging(ModelInstance& instance, ModelInstance& state) : m(instance), s(state) {}
  ~DelayStaging() {
    if (s.delayBufferCopy) m.functions->freeMemory(s.delayBufferCopy);
    s.delayBufferCopy = nullptr;
  }
  DelayStaging(const DelayStaging&) = delete;
  DelayStaging& operator=(const DelayStaging&) = delete;
};

// The instance's block record points at a state's block for one call only.
struct BlockBound {
  ModelInstance& m;
  explicit BlockBound(ModelInstance& instance) : m(instance) {}
  ~BlockBound() {
    if (m.parcelBuffer) *m.parcelBuffer = parcel_bin{nullptr, 0};
  }
  BlockBound(const BlockBound&) = delete;
  BlockBound& operator=(const BlockBound&) = delete;
};

// Stages the delay histories of `s`, maps and packs its image, and hands the
// packed tree to `use` (which dumps it). Everything made here is released
// before it returns.
template <typename Use>
fmi2Status withPackedImage(ModelInstance& m, ModelInstance& s, const char* label, Use&& use) {
  const std::span<DelayBuffer> records = fmiDelayRecords(s.modelData);
  StateImage image = imageOf(s);
  image.delayValues = delayValuesOf(records);
  DelayStaging staging(m, s);
  if (!s.delayBufferCopy) {
    s.delayBufferCopy =
        m.functions->allocateMemory(static_cast<std::size_t>(image.delayValues), sizeof(double));
    if (!s.delayBufferCopy) return outOfMemory(m, label);
  }
  image.delays = static_cast<double*>(s.delayBufferCopy);
  stageDelays(records, image.delays);

  // The block travels whole; parcel sizes a block in 32 bits.
  const std::size_t blockSize = s.modelData ? fmiModelDataSize() : 0;
  if (blockSize > std::numeric_limits<std::uint32_t>::max()) {
    fmiLog(m, fmi2Error, "createParcelMap: parcel_map returned NULL");
    return fmi2Error;
  }
  BlockBound bound(m);
  if (m.parcelBuffer)
    *m.parcelBuffer = parcel_bin{s.modelData, static_cast<std::uint32_t>(blockSize)};
  OwnerAddressesCleared cleared(s.modelData);
  parcel_node* tree = createParcelMap(m, image);
  if (!tree) return fmi2Error;
  const fmi2Status status =
      parcel_pack(tree, 0) == 0 ? use(tree) : parcelFailed(m, label, "parcel_pack");
  parcel_free(tree);
  return status;
}

// Sizes already measured. The states of a unit without string parameters
// have one of two sizes: with or without the dummy state that co-simulation
// gives a model without states. With texts of any length there is no size
// to remember.
std::atomic<std::uint64_t> measuredSizes[2];

std::atomic<std::uint64_t>* measuredSizeOf(const ModelInstance& s) {
  if (s.nsp != 0) return nullptr;
  return &measuredSizes[s.nx > static_cast<std::uint64_t>(theModel.shape.nx) ? 1 : 0];
}

}  // namespace

fmi2Status fmiSerializedFMUstateSize(ModelInstance& m, fmi2FMUstate state, std::size_t* size) {
  if (refusedForResultGeneration(m, SizeLabel)) return fmi2Error;
  if (!state) return refuseNull(m, SizeLabel, "FMUstate");
  if (!size) return refuseNull(m, SizeLabel, "size");
  ModelInstance& s = stateFields(state);
  std::atomic<std::uint64_t>* measured = measuredSizeOf(s);
  if (measured) {
    if (const std::uint64_t known = measured->load(); known != 0) {
      *size = static_cast<std::size_t>(known);
      return fmi2OK;
    }
  }
  std::size_t imageSize = 0;
  const fmi2Status status = withPackedImage(m, s, SizeLabel, [&](parcel_node* tree) {
    if (parcel_dump(tree, PARCEL_GETSIZE, &imageSize) == 0) return fmi2OK;
    return parcelFailed(m, SizeLabel, "parcel_dump");
  });
  if (status == fmi2Error) return status;
  if (status == fmi2OK && measured) measured->store(imageSize);
  *size = status == fmi2OK ? imageSize : 0;
  return status;
}

fmi2Status fmiSerializeFMUstate(ModelInstance& m, fmi2FMUstate state, fmi2Byte buffer[],
                                std::size_t size) {
  if (refusedForResultGeneration(m, WriteLabel)) return fmi2Error;
  if (!state) return refuseNull(m, WriteLabel, "FMUstate");
  if (!buffer) return refuseNull(m, WriteLabel, "serializedState");
  return withPackedImage(m, stateFields(state), WriteLabel, [&](parcel_node* tree) {
    if (parcel_dump(tree, PARCEL_MEM | PARCEL_PREALLOCD, static_cast<void*>(buffer), size) == 0)
      return fmi2OK;
    return parcelFailed(m, WriteLabel, "parcel_dump");
  });
}

namespace {

// ------------------------------------------------------------------ reading

// What a read holds until it commits: the arrays that the map fills, the
// text pointers, the delay histories, and the texts and the block that
// parcel hands over. All of it is released on every way out.
struct ReadStage {
  ModelInstance& m;
  double* values = nullptr;  // the arrays of the image, one after another
  char** texts = nullptr;
  std::uint64_t textCount = 0;
  double* delays = nullptr;
  void* block = nullptr;  // parcel's copy of the model data block
  parcel_node* tree = nullptr;
  parcel_hooks hooks{};  // the heap of the tree, which parcel's copies came from

  explicit ReadStage(ModelInstance& instance) : m(instance) {}
  ~ReadStage() {
    releaseParcelCopies();
    if (tree) parcel_free(tree);
    for (void* own :
         {static_cast<void*>(values), static_cast<void*>(texts), static_cast<void*>(delays)})
      if (own) m.functions->freeMemory(own);
  }
  ReadStage(const ReadStage&) = delete;
  ReadStage& operator=(const ReadStage&) = delete;

  void releaseParcelCopies() {
    for (std::uint64_t k = 0; texts && k < textCount; ++k) {
      if (texts[k]) hooks.free(texts[k]);
      texts[k] = nullptr;
    }
    if (block) hooks.free(block);
    block = nullptr;
  }
  void dropTree() {
    if (tree) parcel_free(tree);
    tree = nullptr;
  }
};

// The doubles of the arrays of a state with `nx` states and the other
// dimensions of `s`, each with its spare element.
std::uint64_t arrayValues(const ModelInstance& s, std::uint64_t nx) {
  return 3 * (nx + 1) + (s.ndp + 1) + (s.nu + 1) + (s.ny + 1) + (s.nw + 1) + (s.nz + 1) +
         (s.nExtraA + 1) + (s.nExtraB + 1);
}

// The image record of a read with `nx` states, its arrays in the stage.
StateImage stagedImage(const ModelInstance& s, std::uint64_t nx, ReadStage& stage,
                       std::uint64_t delayValues) {
  StateImage i{};
  fmiCopyDimensions(i, s);
  i.nx = nx;
  double* next = stage.values;
  auto take = [&next](std::uint64_t dimension) {
    double* array = next;
    next += dimension + 1;
    return array;
  };
  i.X = take(nx);
  i.F = take(nx);
  i.stateNominals = take(nx);
  i.DP = take(s.ndp);
  i.U = take(s.nu);
  i.Y = take(s.ny);
  i.W = take(s.nw);
  i.Z = take(s.nz);
  i.extraA = take(s.nExtraA);
  i.extraB = take(s.nExtraB);
  i.SP = stage.texts;
  i.delays = stage.delays;
  i.delayValues = delayValues;
  return i;
}

// Whether an image has the counts of `tree`, asked without a report: the
// images of a unit without states differ in the dummy state, and a read
// first finds out which of the two it has.
bool fitsQuietly(parcel_node* tree, const fmi2Byte bytes[], std::size_t size) {
  auto& root = *static_cast<parcel_root_data*>(tree->data);
  root.image = parcel_image{-1, reinterpret_cast<const unsigned char*>(bytes), size};
  const bool fits = parcel_sanity(tree, 0) == 0;
  root.image = parcel_image{-1, nullptr, 0};
  return fits;
}

bool terminated(const char* text, std::size_t size) {
  return std::memchr(text, '\0', size) != nullptr;
}

// A ring of the image fits the state's own storage: the same capacity, and
// its three indices inside it.
bool ringFits(const DelayBuffer& incoming, const DelayBuffer& own) {
  if (incoming.size != own.size) return false;
  if (own.size <= 0) return incoming.first == 0 && incoming.cursor == 0 && incoming.last == 0;
  const auto inside = [&own](std::int32_t index) { return index >= 0 && index < own.size; };
  return inside(incoming.first) && inside(incoming.cursor) && inside(incoming.last);
}

// A tick number of a sample clock: 0 before the clock starts, else a whole
// number from 1 on that counting on by one still changes (a clock catches
// up with the time tick by tick).
bool isTickNumber(double n) { return n == 0 || (n >= 1 && n <= 0x1p53 && n == std::floor(n)); }

// The runtime's counters count from 0, with room to count on: a count
// that this many calls could never reach is no count of a run.
constexpr std::int32_t CountLimit = 1 << 30;
bool isCount(std::int32_t n) { return n >= 0 && n < CountLimit; }

// The driver's event iteration stops at its limit, set at initialisation;
// a few iterations beyond it finish an event.
bool eventIterationFits(const InstanceModelData& b) {
  return (b.maxEventIterations == 0 || b.maxEventIterations == MaxEventIterations) &&
         b.eventIteration >= 0 && b.eventIteration <= 2 * MaxEventIterations + 2;
}

// A homotopy left in progress (a continuation that failed) goes on at the
// next call, stepping lambda from where it stands towards 1: lambda and the
// point of its last failure lie between -1 and 1 (a step back from 0 stays
// above -1), and the step is positive and at most the whole way.
bool homotopyFits(const InstanceModelData& b) {
  if (b.inHomotopy == 0) return true;
  const auto within = [](double v, double low, double high) { return v >= low && v <= high; };
  return within(b.lambda, -1, 1) && within(b.lambdaAtFailure, -1, 1) && b.lambdaStep > 0 &&
         b.lambdaStep <= 1;
}

// The block of an image, before it is taken: texts end inside their slots,
// the driver's counters and the clocks' tick numbers are counts, a homotopy
// in progress can end, and every delay ring fits the state's storage. Its addresses and the
// linearisation request with its sizes are never taken (copyBlockData keeps the state's own).
bool blockFits(InstanceModelData& incoming, std::span<const DelayBuffer> own) {
  if (!terminated(incoming.resourcesFolder, ResourcesFolderSize)) return false;
  if (!isCount(incoming.initCallCount) || !eventIterationFits(incoming) || !homotopyFits(incoming))
    return false;
  for (const char* slot : incoming.stringVariables)
    if (!terminated(slot, StringVariableSize)) return false;
  const BlockTables tables = blockTables(incoming, theModel.shape);
  for (const std::span<double> ticks : {tables.sampleNextTick, tables.sampleTick})
    if (!std::all_of(ticks.begin(), ticks.end(), isTickNumber)) return false;
  const std::span<DelayBuffer> rings = fmiDelayRecords(&incoming);
  if (rings.size() != own.size()) return false;
  for (std::size_t k = 0; k < own.size(); ++k)
    if (!ringFits(rings[k], own[k])) return false;
  return true;
}

bool allFinite(const double values[], std::uint64_t count) {
  return firstNonFinite(values, count) == count;
}

// What an instance runs from, finite as a host must give it: the time, the
// states, parameters and inputs, the nominals that scale the integrator's
// tolerances, the tolerance itself, and the work values (next time event,
// step sizes) that the stepping compares and divides by. Outputs and the
// other computed values are evaluated again from these.
bool runValuesFit(const StateImage& i, const ModelInstance& s) {
  return std::isfinite(i.time) && (!i.toleranceDefined || std::isfinite(i.tolerance)) &&
         allFinite(i.X, i.nx) && allFinite(i.stateNominals, i.nx) && allFinite(i.DP, s.ndp) &&
         allFinite(i.U, s.nu) && allFinite(i.DUSER, DuserSize);
}

// The values of an image that a state may take: a mode of the state
// machine; values to run from; no result generation (no unit has its
// records), so nothing moves the next result time, and one that is not
// after the state's time would hold the stepping where it is; a count of
// parameter changes; texts that fit the slots and the closing null; a block
// of the unit's size that fits.
bool imageFits(const ModelInstance& m, const StateImage& i, const ReadStage& stage,
               const ModelInstance& s) {
  if (i.mode < static_cast<std::int32_t>(InstanceMode::Instantiated) ||
      i.mode > static_cast<std::int32_t>(InstanceMode::Terminated))
    return false;
  if (!runValuesFit(i, s)) return false;
  if (i.resultGenerationOn != 0 || i.nextResultTime <= i.time) return false;
  if (!isCount(i.IUSER[ChangeCounter])) return false;
  for (std::uint64_t k = 0; k < s.nsp; ++k)
    if (stage.texts[k] && strnlen(stage.texts[k], StringSlotSize) == StringSlotSize) return false;
  if (stage.texts[s.nsp]) return false;
  if (m.parcelBuffer->sz != fmiModelDataSize()) return false;
  if (!stage.block) return fmiModelDataSize() == 0;
  return s.modelData &&
         blockFits(*static_cast<InstanceModelData*>(stage.block), fmiDelayRecords(s.modelData));
}

// New arrays of the states, for an image with more states than the state
// record has room for (the dummy state of a model without states).
struct StateArrays {
  ModelInstance& m;
  double* arrays[4] = {};  // X, F, stateNominals, previousStates

  explicit StateArrays(ModelInstance& instance) : m(instance) {}
  ~StateArrays() {
    for (double* array : arrays)
      if (array) m.functions->freeMemory(array);
  }
  StateArrays(const StateArrays&) = delete;
  StateArrays& operator=(const StateArrays&) = delete;

  bool allocate(std::uint64_t nx) {
    for (double*& array : arrays) {
      array = static_cast<double*>(
          m.functions->allocateMemory(static_cast<std::size_t>(nx + 1), sizeof(double)));
      if (!array) return false;
    }
    return true;
  }
  // The state takes the new arrays; its old ones are released instead.
  void exchange(ModelInstance& s) {
    double** own[4] = {&s.X, &s.F, &s.stateNominals, &s.previousStates};
    const std::uint64_t kept = s.nx + 1;
    std::copy_n(s.previousStates, kept, arrays[3]);
    for (std::size_t k = 0; k < 4; ++k) std::swap(*own[k], arrays[k]);
  }
};

void copyValues(double* to, const double* from, std::uint64_t dimension) {
  std::copy_n(from, dimension + 1, to);
}

// Everything checked: the state takes the image. Nothing here fails.
void commit(ModelInstance& m, FMUstateRecord& record, const StateImage& i, ReadStage& stage) {
  ModelInstance& s = record.fields;
  s.nx = i.nx;
  s.toleranceDefined = i.toleranceDefined;
  s.tolerance = i.tolerance;
  s.loggingOn = i.loggingOn;
  copyValues(s.X, i.X, i.nx);
  copyValues(s.F, i.F, i.nx);
  copyValues(s.stateNominals, i.stateNominals, i.nx);
  copyValues(s.DP, i.DP, s.ndp);
  copyValues(s.U, i.U, s.nu);
  copyValues(s.Y, i.Y, s.ny);
  copyValues(s.W, i.W, s.nw);
  copyValues(s.Z, i.Z, s.nz);
  copyValues(s.extraA, i.extraA, s.nExtraA);
  copyValues(s.extraB, i.extraB, s.nExtraB);
  for (std::uint64_t k = 0; k < s.nsp; ++k) {
    std::memset(s.SP[k], 0, StringSlotSize);
    if (const char* text = stage.texts[k]) std::memcpy(s.SP[k], text, std::strlen(text));
  }
  s.time = i.time;
  s.computedLevel = i.computedLevel;
  s.mode = static_cast<InstanceMode>(i.mode);
  s.terminatedByModel = i.terminatedByModel;
  s.resultGenerationOn = i.resultGenerationOn;
  s.inputsChanged = i.inputsChanged;
  s.newDiscreteStatesNeeded = i.newDiscreteStatesNeeded;
  s.needsEvaluation = i.needsEvaluation;
  s.forceEvaluation = i.forceEvaluation;
  s.inputSetSinceStep = i.inputSetSinceStep;
  s.firstEventIteration = i.firstEventIteration;
  s.eventPhaseSeen = i.eventPhaseSeen;
  s.fixedStepCounter = i.fixedStepCounter;
  s.nextResultTime = i.nextResultTime;
  s.dirDerUsesFMUstate = i.dirDerUsesFMUstate;
  std::copy_n(i.DUSER, DuserSize, s.DUSER);
  std::copy_n(i.IUSER, ImageIuserSlots, s.IUSER);
  if (s.modelData && stage.block) {
    // The block keeps its own work arrays, delay storage and linearisation
    // request; the histories go into its storage.
    copyBlockData(*s.modelData, *static_cast<const InstanceModelData*>(stage.block),
                  theModel.shape);
    unstageDelays(fmiDelayRecords(s.modelData), stage.delays);
  }
  // Integrator data of an earlier copy would belong to another point of the run.
  fmiCvodeFreeIntegrator(m, s);
  s.isStateCopy = 1;
}

// The dimensions of the states that an image for `s` may have: its own, and
// for a model without states also the other of with and without the dummy
// state.
std::span<const std::uint64_t> stateCounts(const ModelInstance& s, std::uint64_t (&counts)[2]) {
  counts[0] = s.nx;
  if (theModel.shape.nx != 0) return {counts, 1};
  counts[1] = s.nx == 0 ? 1 : 0;
  return {counts, 2};
}

fmi2Status readImage(ModelInstance& m, const fmi2Byte bytes[], std::size_t size,
                     FMUstateRecord& record) {
  ModelInstance& s = record.fields;
  if (!m.parcelBuffer) {
    fmiLog(m, fmi2Error, "createParcelMap: parcel_map returned NULL");
    return fmi2Error;
  }
  std::uint64_t candidates[2] = {};
  const std::span<const std::uint64_t> counts = stateCounts(s, candidates);
  const std::uint64_t mostStates = *std::max_element(counts.begin(), counts.end());
  const std::span<DelayBuffer> own = fmiDelayRecords(s.modelData);
  const std::uint64_t delayValues = delayValuesOf(own);

  ReadStage stage(m);
  const fmi2CallbackFunctions& f = *m.functions;
  stage.textCount = s.nsp + 1;
  stage.values = static_cast<double*>(
      f.allocateMemory(static_cast<std::size_t>(arrayValues(s, mostStates)), sizeof(double)));
  stage.texts = static_cast<char**>(
      f.allocateMemory(static_cast<std::size_t>(stage.textCount), sizeof(char*)));
  stage.delays =
      static_cast<double*>(f.allocateMemory(static_cast<std::size_t>(delayValues), sizeof(double)));
  if (!stage.values || !stage.texts || !stage.delays) return outOfMemory(m, ReadLabel);

  // The map of the first dimension the image fits, or else of the state's
  // own, whose load then reports why the image is refused.
  StateImage image{};
  for (std::size_t k = 0; k < counts.size() && !stage.tree; ++k) {
    image = stagedImage(s, counts[k], stage, delayValues);
    stage.tree = createParcelMap(m, image);
    if (!stage.tree) return fmi2Error;
    if (counts.size() > 1 && !fitsQuietly(stage.tree, bytes, size)) stage.dropTree();
  }
  if (!stage.tree) {
    image = stagedImage(s, counts[0], stage, delayValues);
    stage.tree = createParcelMap(m, image);
    if (!stage.tree) return fmi2Error;
  }
  stage.hooks = parcel_hook();
  BlockBound bound(m);
  if (parcel_load(stage.tree, PARCEL_MEM, static_cast<const void*>(bytes), size) != 0)
    return parcelFailed(m, ReadLabel, "parcel_load");
  *m.parcelBuffer = parcel_bin{nullptr, 0};
  if (parcel_unpack(stage.tree, 0) < 0) return parcelFailed(m, ReadLabel, "parcel_unpack");
  stage.block = m.parcelBuffer->addr;
  if (!imageFits(m, image, stage, s)) return parcelFailed(m, ReadLabel, "parcel_unpack");

  StateArrays grown(m);
  if (image.nx > s.nx) {
    if (!grown.allocate(image.nx)) return outOfMemory(m, ReadLabel);
    grown.exchange(s);
  }
  commit(m, record, image, stage);
  return fmi2OK;
}

}  // namespace

fmi2Status fmiDeSerializeFMUstate(ModelInstance& m, const fmi2Byte buffer[], std::size_t size,
                                  fmi2FMUstate* state) {
  if (refusedForResultGeneration(m, ReadLabel)) return fmi2Error;
  if (!buffer) return refuseNull(m, ReadLabel, "serializedState");
  if (!state) return refuseNull(m, ReadLabel, "FMUstate");
  auto* record = static_cast<FMUstateRecord*>(*state);
  const bool fresh = record == nullptr;
  if (fresh) {
    const fmi2Status allocated = fmiAllocFMUstate(&record, m);
    if (allocated != fmi2OK) return allocated;
  }
  const fmi2Status status = readImage(m, buffer, size, *record);
  if (status != fmi2OK) {
    // A refused image leaves no new state behind; an existing one is as it was.
    if (fresh) fmiReleaseFMUstate(m, record);
    return status;
  }
  *state = record;
  return fmi2OK;
}

}  // namespace velkor

// FMU-state copies: allocation, the deep copy in both directions, release,
// and the three calls behind fmi2GetFMUstate, fmi2SetFMUstate and
// fmi2FreeFMUstate.

#include "fmi/fmu_state.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/work_arrays.hpp"
#include "fmi/cvode_callbacks.hpp"
#include "fmi/cvode_integrator.hpp"
#include "fmi/logging.hpp"
#include "fmi/modes.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor {

namespace {

// Stores the result even when it is null, so a failed request leaves a pointer that `release`
// skips. FMI defines allocateMemory like calloc: the elements start at zero, which the callers
// rely on.
template <typename T>
bool allocate(const fmi2CallbackFunctions& f, T*& array, std::uint64_t count) {
  array = static_cast<T*>(f.allocateMemory(static_cast<std::size_t>(count), sizeof(T)));
  return array != nullptr;
}

void release(const fmi2CallbackFunctions& f, void* block) {
  if (block) f.freeMemory(block);
}

// Copies nothing if either side is null or the count is 0. `count` is in elements, not bytes: 3
// doubles move 24 bytes.
template <typename T>
void copyArray(T* to, const T* from, std::uint64_t count) {
  if (to && from && count) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(T));
}

// One record of size 0 is enough to report storage as missing. An empty span gives false, so a
// model without delays asks for none.
bool delayStorageMissing(std::span<DelayBuffer> records) {
  return std::any_of(records.begin(), records.end(),
                     [](const DelayBuffer& b) { return b.size == 0; });
}

// The arrays, slots, work arrays, block and delay storage of a new state.
bool allocateStateParts(const fmi2CallbackFunctions& f, ModelInstance& s) {
  // The extra element keeps each request above zero: with nx = 0, X still gets one double, so a
  // null return can only mean failure. For SP it is the null that ends the slot table. The chain
  // stops at the first failure; the pointers not reached stay null from the zeroed record, and the
  // caller releases what was made.
  if (!allocate(f, s.X, s.nx + 1) || !allocate(f, s.previousStates, s.nx + 1) ||
      !allocate(f, s.F, s.nx + 1) || !allocate(f, s.DP, s.ndp + 1) || !allocate(f, s.U, s.nu + 1) ||
      !allocate(f, s.Y, s.ny + 1) || !allocate(f, s.W, s.nw + 1) || !allocate(f, s.Z, s.nz + 1) ||
      !allocate(f, s.stateNominals, s.nx + 1) || !allocate(f, s.SP, s.nsp + 1) ||
      !allocate(f, s.extraA, s.nExtraA + 1) || !allocate(f, s.extraB, s.nExtraB + 1))
    return false;
  // Slots have one fixed size, so copying a string later never needs to reallocate. If slot 2 of 5
  // fails, slots 2 to 4 are null and the release skips them.
  for (std::uint64_t i = 0; i < s.nsp; ++i)
    if (!allocate(f, s.SP[i], StringSlotSize)) return false;
  if (!allocate(f, s.DUSER, DuserSize) || !allocate(f, s.IUSER, IuserSize)) return false;
  const std::size_t blockSize = fmiModelDataSize();
  // A model without a data block is complete here, with `modelData` left null.
  if (blockSize == 0) return true;
  s.modelData = static_cast<InstanceModelData*>(f.allocateMemory(1, blockSize));
  if (!s.modelData) return false;
  // The delay records are looked up through the block itself, so it is initialised first and their
  // storage is allocated last.
  initInstanceData(s.modelData);
  return DelayBuffersAllocate(fmiDelayRecords(s.modelData), Buffersize) == 0;
}

// Only logs; whether the instance is terminated is left to the caller.
void logCopyFailure(ModelInstance& m, StateCopyResult result, const char* label) {
  switch (result) {
    case StateCopyResult::Done:
      return;
    case StateCopyResult::OutOfMemory:
      fmiLog(m, fmi2Error, "%s failed, out of memory", label);
      return;
    case StateCopyResult::DelayMismatch:
      fmiLog(m, fmi2Error, "%s failed, internal mismach when copying variables", label);
      return;
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  fmiLog(m, fmi2Error, "%s failed, unhandeld internal error code %d", label,
         static_cast<int>(result));
}

// What getting and setting a state both refuse, with fmi2Error and nothing
// changed: an instance with internal result generation, and no state.
bool refused(ModelInstance& m, const char* label, bool stateGiven) {
  // Tested before the state pointer, so with both conditions true only this message is logged. The
  // format names the call twice, hence the repeated label.
  if (m.resultGenerationOn) {
    fmiLog(m, fmi2Error,
           "%s failed, FMU uses internal result generation; this is not possible to combine with "
           "%s",
           label, label);
    return true;
  }
  if (!stateGiven) {
    fmiLog(m, fmi2Error, "%s: FMUstate == NULL", label);
    return true;
  }
  return false;
}

}  // namespace

// The span views records that the block leads to and owns nothing; it must not be used once the
// block is released.
std::span<DelayBuffer> fmiDelayRecords(InstanceModelData* block) {
  if (!block) return {};
  DelayBuffer* records = nullptr;
  std::int32_t count = 0;
  delayBuffersOf(block, &records, &count);
  // The count is signed: without this test, -1 would turn into a huge span length in the cast
  // below.
  if (!records || count <= 0) return {};
  return {records, static_cast<std::size_t>(count)};
}

fmi2Status fmiAllocFMUstate(FMUstateRecord** state, ModelInstance& m) {
  const fmi2CallbackFunctions& f = *m.functions;
  *state = nullptr;
  auto* record = static_cast<FMUstateRecord*>(f.allocateMemory(1, sizeof(FMUstateRecord)));
  if (record) {
    ModelInstance& s = record->fields;
    s.csIntegrator = nullptr;
    // Stays 0 until `fmiGetFMUstate` has filled the record; `fmiSetFMUstate` refuses any value but
    // 1.
    s.isStateCopy = 0;
    // Must precede the allocations, which take their sizes from these counts; the release also
    // walks the string slots by `nsp`.
    fmiCopyDimensions(s, m);
    s.delayBufferCopy = nullptr;
    if (allocateStateParts(f, s)) {
      *state = record;
      return fmi2OK;
    }
  }
  fmiLog(m, fmi2Error, "memory allocation failed");
  // `record` is null here if the first allocation failed, which the release accepts.
  fmiReleaseFMUstate(m, record);
  return fmiTerminateOnError(m);
}

StateCopyResult fmiCopyInstanceState(const ModelInstance& source, ModelInstance& target,
                                     const fmi2CallbackFunctions& functions) {
  (void)functions;  // the delay storage comes from the C heap
  target.toleranceDefined = source.toleranceDefined;
  target.tolerance = source.tolerance;
  target.loggingOn = source.loggingOn;
  // The spare element is never copied. With nx = 0 on one side and 1 on the other, the minimum is
  // 0 and the vectors stay untouched.
  const std::uint64_t nx = std::min(source.nx, target.nx);
  copyArray(target.X, source.X, nx);
  copyArray(target.F, source.F, nx);
  copyArray(target.stateNominals, source.stateNominals, nx);
  copyArray(target.DP, source.DP, std::min(source.ndp, target.ndp));
  copyArray(target.U, source.U, std::min(source.nu, target.nu));
  copyArray(target.Y, source.Y, std::min(source.ny, target.ny));
  copyArray(target.W, source.W, std::min(source.nw, target.nw));
  copyArray(target.Z, source.Z, std::min(source.nz, target.nz));
  copyArray(target.extraA, source.extraA, std::min(source.nExtraA, target.nExtraA));
  copyArray(target.extraB, source.extraB, std::min(source.nExtraB, target.nExtraB));
  if (source.SP && target.SP) {
    for (std::uint64_t i = 0; i < std::min(source.nsp, target.nsp); ++i) {
      copyArray(target.SP[i], source.SP[i], StringSlotSize);
      // Ends the string within its slot even if the source filled all of it.
      target.SP[i][StringSlotSize - 1] = 0;
    }
  }
  target.time = source.time;
  target.computedLevel = source.computedLevel;
  target.mode = source.mode;
  target.terminatedByModel = source.terminatedByModel;
  target.resultGenerationOn = source.resultGenerationOn;
  target.fixedStepCounter = source.fixedStepCounter;
  target.nextResultTime = source.nextResultTime;
  target.dirDerUsesFMUstate = source.dirDerUsesFMUstate;
  target.inputsChanged = source.inputsChanged;
  target.changedSinceStep = source.changedSinceStep;
  target.newDiscreteStatesNeeded = source.newDiscreteStatesNeeded;
  target.needsEvaluation = source.needsEvaluation;
  target.forceEvaluation = source.forceEvaluation;
  target.inputSetSinceStep = source.inputSetSinceStep;
  target.firstEventIteration = source.firstEventIteration;
  target.eventPhaseSeen = source.eventPhaseSeen;
  copyArray(target.DUSER, source.DUSER, DuserSize);
  copyArray(target.IUSER, source.IUSER, IuserSize);

  if (!target.modelData || !source.modelData || fmiModelDataSize() == 0)
    return StateCopyResult::Done;
  const std::span<DelayBuffer> to = fmiDelayRecords(target.modelData);
  const std::span<DelayBuffer> from = fmiDelayRecords(source.modelData);
  // Three records against three go on; three against two, or none on either side, is a mismatch.
  // The scalars and arrays above have already been copied by then, so the target is partly
  // overwritten when this returns.
  if (to.empty() || from.empty() || to.size() != from.size()) return StateCopyResult::DelayMismatch;
  // The model's values move; each block keeps its own work arrays and
  // delay storage, into which the histories are copied.
  copyBlockData(*target.modelData, *source.modelData, theModel.shape);
  if (DelayBuffersCopy(to, from) != 0) return StateCopyResult::OutOfMemory;
  return StateCopyResult::Done;
}

// Also takes a half-built state from a failed allocation, since null members are skipped. Parts go
// before whatever holds their addresses: slots before the slot table, delay storage before the
// block, and the record last, because `s` lies inside it.
void fmiReleaseFMUstate(ModelInstance& m, FMUstateRecord* state) {
  if (!state) return;
  const fmi2CallbackFunctions& f = *m.functions;
  ModelInstance& s = state->fields;
  for (double* array :
       {s.X, s.previousStates, s.F, s.DP, s.U, s.Y, s.W, s.Z, s.stateNominals, s.extraA, s.extraB})
    release(f, array);
  if (s.SP) {
    for (std::uint64_t i = s.nsp; i > 0; --i) release(f, s.SP[i - 1]);
    release(f, s.SP);
  }
  release(f, s.DUSER);
  release(f, s.IUSER);
  if (s.modelData) {
    DelayBuffersFree(fmiDelayRecords(s.modelData));
    release(f, s.modelData);
  }
  release(f, s.delayBufferCopy);
  fmiCvodeFreeState(m, s);
  release(f, state);
}

fmi2Status fmiGetFMUstate(ModelInstance& m, fmi2FMUstate* state) {
  const char* label = "fmi2GetFMUstate";
  if (refused(m, label, state != nullptr)) return fmi2Error;
  fmiLog(m, fmi2OK, "%s", label);
  auto* record = static_cast<FMUstateRecord*>(*state);
  // Decides ownership on failure: a record made here is released again, while one the host passed
  // in is refilled in place and stays the host's.
  const bool fresh = record == nullptr;
  if (fresh) {
    // A record comes back only when the allocation succeeded.
    const fmi2Status status = fmiAllocFMUstate(&record, m);
    if (!record) return status;
  }
  // A state that cannot be completed is not handed out: a new one goes again.
  auto fail = [&] {
    if (fresh) fmiReleaseFMUstate(m, record);
    return fmiTerminateOnError(m);
  };
  ModelInstance& s = record->fields;
  StateCopyResult result = StateCopyResult::Done;
  // Before the first evaluation the instance has no delay storage yet.
  const std::span<DelayBuffer> own = fmiDelayRecords(m.modelData);
  // Getting a state can thus change the instance itself: its missing delay storage is created so
  // that the histories can be copied from it.
  if (delayStorageMissing(own) && DelayBuffersAllocate(own, Buffersize) != 0)
    result = StateCopyResult::OutOfMemory;
  if (result == StateCopyResult::Done) result = fmiCopyInstanceState(m, s, *m.functions);
  if (result != StateCopyResult::Done) {
    logCopyFailure(m, result, label);
    return fail();
  }
  // Integrator data only with CVODE; a state of an instance without one
  // (before initialisation, after terminate, Model Exchange) holds none.
  if (!m.IUSER[InlineIntegration] && fmiCvodeSaveState(m, s) != fmi2OK) {
    fmiLog(m, fmi2Error, "%s failed", label);
    return fail();
  }
  // Set last, so only a completed copy carries the mark. `fmiCopyInstanceState` does not copy it,
  // so setting a state never marks the instance.
  s.isStateCopy = 1;
  *state = record;
  return fmi2OK;
}

// All refusals come before the copy and leave the instance as it was. A failure of the copy itself
// terminates the instance, whose values may then be a mix of old and restored ones. The event-mode
// test is a range, so it depends on the order of the `InstanceMode` values.
fmi2Status fmiSetFMUstate(ModelInstance& m, fmi2FMUstate state) {
  const char* label = "fmi2SetFMUstate";
  if (refused(m, label, state != nullptr)) return fmi2Error;
  ModelInstance& s = stateFields(state);
  if (s.isStateCopy != 1) {
    fmiLog(m, fmi2Error, "%s: not a state of this unit", label);
    return fmi2Error;
  }
  // A Model Exchange state taken inside an event iteration has no place in
  // co-simulation, which knows no event mode: set, it would leave an instance
  // that refuses every step.
  if (isCoSimulation(m) && s.mode >= InstanceMode::EventEntry &&
      s.mode <= InstanceMode::EventDone) {
    fmiLog(m, fmi2Error,
           "%s: a state taken in event mode cannot be set into a co-simulation instance", label);
    return fmi2Error;
  }
  // Same routine as for getting, with the roles swapped: the state is the source.
  const StateCopyResult result = fmiCopyInstanceState(s, m, *m.functions);
  if (result != StateCopyResult::Done) {
    logCopyFailure(m, result, label);
    return fmiTerminateOnError(m);
  }
  // A state does not carry the model's linearisation matrices: those the
  // instance holds belong to the point before the restore.
  m.needsEvaluation = 1;
  // IUSER has just been overwritten from the state, so the restored switch decides here. On this
  // path the result of the integrator restore is returned as it is, and the log line below is not
  // reached.
  if (isCoSimulation(m) && !m.IUSER[InlineIntegration]) return fmiCvodeRestoreState(s, m);
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

// Freeing nothing succeeds. The host's pointer is cleared after the release, so a second call with
// the same variable does nothing.
fmi2Status fmiFreeFMUstate(ModelInstance& m, fmi2FMUstate* state) {
  if (!state || !*state) return fmi2OK;
  fmiReleaseFMUstate(m, static_cast<FMUstateRecord*>(*state));
  *state = nullptr;
  fmiLog(m, fmi2OK, "%s", "fmi2FreeFMUstate");
  return fmi2OK;
}

}  // namespace velkor

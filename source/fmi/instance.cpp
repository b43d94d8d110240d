// Creation and release of an instance, the experiment set-up and the
// logging switch.

#include "fmi/instance.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "core/scratch.hpp"
#include "core/work_arrays.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/external_libraries.hpp"
#include "fmi/logging.hpp"
#include "fmi/paths.hpp"
#include "fmi/result_generation.hpp"
#include "kernel/default_block.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"
#include "platform/lock.hpp"

namespace velkor {

namespace {

constexpr double NoResultTime = 1e100;
constexpr const char* InstantiateLabel = "fmi2Instantiate";

// The one instance of a model that keeps its state in the process's default
// block (processInstance). `busy` while such an instance is being built or
// released: then there is none to report through, and none may be made.
struct ProcessInstance {
  Lock lock;
  ModelInstance* instance = nullptr;
  bool busy = false;
};

ProcessInstance& processInstance() {
  static ProcessInstance slot;
  return slot;
}

// Claims the process's slot for a new instance, or refuses it through the
// logger of the instance that holds the slot, naming the new instance. The
// existing instance's pending text belongs to its own thread, so the
// refusal goes to its logger directly.
bool claimProcessInstance(const char* instanceName, const fmi2CallbackFunctions& functions) {
  ProcessInstance& slot = processInstance();
  LockHold hold(slot.lock);
  if (!slot.instance && !slot.busy) {
    slot.busy = true;
    return true;
  }
  constexpr const char* Refusal = "%s: multiple instances within same process not supported";
  if (slot.instance) {
    const ModelInstance& existing = *slot.instance;
    fmiLogTo(*existing.functions, instanceName ? instanceName : existing.instanceName, fmi2Fatal,
             Refusal, InstantiateLabel);
  } else {
    fmiLogTo(functions, instanceName, fmi2Fatal, Refusal, InstantiateLabel);
  }
  return false;
}

// Ends a claim: the slot holds `instance` (null: it is free again).
void settleProcessInstance(ModelInstance* instance) {
  ProcessInstance& slot = processInstance();
  LockHold hold(slot.lock);
  slot.instance = instance;
  slot.busy = false;
}

// Takes `instance` out of the slot for its release; false when it does not
// hold it.
bool vacateProcessInstance(const ModelInstance* instance) {
  ProcessInstance& slot = processInstance();
  LockHold hold(slot.lock);
  if (slot.instance != instance) return false;
  slot.instance = nullptr;
  slot.busy = true;
  return true;
}

// The default block as the default image has it, for a new instance of a
// model that shares it: the instance before it left its run in the block.
// Only its first use allocates (and throws when memory is short).
void restoreDefaultBlock() {
  resetDefaultInstanceData();  // its delay storage goes first
  LockHold hold(defaultInstanceLock());
  initInstanceData(&defaultInstanceData());
}

template <typename T>
T* allocate(const fmi2CallbackFunctions& functions, std::uint64_t count) {
  return static_cast<T*>(functions.allocateMemory(static_cast<std::size_t>(count), sizeof(T)));
}

template <typename T>
void release(const fmi2CallbackFunctions& functions, T*& pointer) {
  if (pointer) functions.freeMemory(const_cast<void*>(static_cast<const void*>(pointer)));
  pointer = nullptr;
}

// Everything the record owns, in the order of release; what was never
// allocated is null and skipped, so a partly built record goes the same way.
void releaseParts(ModelInstance& m) {
  const fmi2CallbackFunctions& f = *m.functions;
  // What the other sides own goes first, while the record is whole.
  fmiResultClose(m);
  if (m.csIntegrator) fmiCvodeFreeIntegrator(m, m);
  if (m.dirDerState) {
    fmi2FMUstate state = m.dirDerState;
    fmiFreeFMUstate(m, &state);
    m.dirDerState = nullptr;
  }
  fmiUnloadExternalLibraries(m, theModel.externalLibraries);
  if (m.modelData)
    resetInstanceData(m.modelData);
  else if (theModel.sharesDefaultBlock)
    resetDefaultInstanceData();
  clearCurrentUserArrays(m.DUSER, m.IUSER);
  release(f, m.instanceName);
  release(f, m.DUSER);
  release(f, m.IUSER);
  m.callDuser = nullptr;
  m.callIuser = nullptr;
  release(f, m.X);
  release(f, m.F);
  release(f, m.DP);
  release(f, m.U);
  release(f, m.Y);
  release(f, m.W);
  release(f, m.Z);
  if (m.SP) {
    for (std::uint64_t i = m.nsp; i > 0; --i) release(f, m.SP[i - 1]);
  }
  release(f, m.SP);
  release(f, m.stateNominals);
  release(f, m.previousStates);
  release(f, m.extraA);
  release(f, m.extraB);
  release(f, m.booleanEventFlags);
  release(f, m.startStrings);
  release(f, m.linA);
  release(f, m.linB);
  release(f, m.linC);
  release(f, m.linD);
  release(f, m.knownBase);
  release(f, m.knownPlus);
  release(f, m.knownMinus);
  release(f, m.unknownBase);
  release(f, m.unknownPlus);
  release(f, m.unknownMinus);
  m.knownCapacity = m.unknownCapacity = 0;
  if (m.modelData) {
    // The scratch buffers of this thread may hold the block's temporaries.
    FreeArrayMemory();
    release(f, m.modelData);
  }
  release(f, m.parcelBuffer);
}

void releaseRecord(ModelInstance* m) {
  const fmi2CallbackFunctions& f = *m->functions;
  releaseParts(*m);
  m->~ModelInstance();
  f.freeMemory(m);
}

// The vectors, each with one spare element so that a model without states
// (or inputs, ...) still gets an array.
bool allocateVectors(ModelInstance& m) {
  const fmi2CallbackFunctions& f = *m.functions;
  m.X = allocate<double>(f, m.nx + 1);
  m.F = allocate<double>(f, m.nx + 1);
  m.DP = allocate<double>(f, m.ndp + 1);
  m.U = allocate<double>(f, m.nu + 1);
  m.Y = allocate<double>(f, m.ny + 1);
  m.W = allocate<double>(f, m.nw + 1);
  m.Z = allocate<double>(f, m.nz + 1);
  m.stateNominals = allocate<double>(f, m.nx + 1);
  m.SP = allocate<char*>(f, m.nsp + 1);
  m.previousStates = allocate<double>(f, m.nx + 1);
  m.extraA = allocate<double>(f, m.nExtraA + 1);
  m.extraB = allocate<double>(f, m.nExtraB + 1);
  m.booleanEventFlags = allocate<std::int32_t>(f, BooleanEventFlagCount + 1);
  return m.X && m.F && m.DP && m.U && m.Y && m.W && m.Z && m.stateNominals && m.SP &&
         m.previousStates && m.extraA && m.extraB && m.booleanEventFlags;
}

void readDimensions(ModelInstance& m) {
  std::int32_t nx, zero1, nu, ny, nw, ndp, nsp, ncross, nrel, zero2, zero3, nextraA, nextraB;
  get_storage_sizes(&nx, &zero1, &nu, &ny, &nw, &ndp, &nsp, &ncross, &nrel, &zero2, &zero3,
                    &nextraA, &nextraB);
  m.nx = static_cast<std::uint64_t>(nx);
  m.nu = static_cast<std::uint64_t>(nu);
  m.ny = static_cast<std::uint64_t>(ny);
  m.nw = static_cast<std::uint64_t>(nw);
  m.ndp = static_cast<std::uint64_t>(ndp);
  m.nsp = static_cast<std::uint64_t>(nsp);
  m.nz = 2 * static_cast<std::uint64_t>(nrel);
  m.nExtraA = static_cast<std::uint64_t>(nextraA);
  m.nExtraB = static_cast<std::uint64_t>(nextraB);
}

// Copies a string start value into its slot: at most 500 characters.
void storeString(char* slot, const char* text) {
  std::memset(slot, 0, StringSlotSize);
  if (text) std::strncpy(slot, text, StringSlotSize - 1);
}

// The instance's own model data block (none when the model shares its
// default block), with the resources path and the external libraries.
bool attachModelData(ModelInstance& m, const char* fmuResourceLocation) {
  const fmi2CallbackFunctions& f = *m.functions;
  if (fmiModelDataSize() != 0) {
    m.modelData = static_cast<InstanceModelData*>(f.allocateMemory(1, fmiModelDataSize()));
    if (!m.modelData || !initInstanceData(m.modelData)) return false;
  }
  // Without a block the path becomes the process's resources folder.
  if (const char* path = resourcesLocationPath(fmuResourceLocation))
    setResourcesPath(m.modelData, path);
  fmiLoadExternalLibraries(m, theModel.externalLibraries);
  return true;
}

// DUSER and IUSER, which the model calls and the model data block share.
bool attachWorkArrays(ModelInstance& m) {
  const fmi2CallbackFunctions& f = *m.functions;
  m.DUSER = allocate<double>(f, DuserSize);
  m.IUSER = allocate<std::int32_t>(f, IuserSize);
  if (!m.DUSER || !m.IUSER) return false;
  m.callDuser = m.DUSER;
  m.callIuser = m.IUSER;
  if (m.modelData) {
    m.modelData->duser = m.DUSER;
    m.modelData->iuser = m.IUSER;
  }
  setCurrentUserArrays(m.DUSER, m.IUSER);
  return true;
}

// The model's start values, each string in a slot of its own.
bool declareStartValues(ModelInstance& m) {
  const fmi2CallbackFunctions& f = *m.functions;
  std::int32_t qiErr = 0;
  declare_(m.X, m.DP, m.U, m.SP, &qiErr);
  for (std::uint64_t i = 0; i < m.nsp; ++i) {
    const char* start = m.SP[i];
    m.SP[i] = nullptr;
    char* slot = allocate<char>(f, StringSlotSize);
    if (!slot) return false;
    storeString(slot, start);
    m.SP[i] = slot;
  }
  if (qiErr != 0) {
    fmiLog(m, fmi2Error, "%s: declare_ failed, QiErr = %d", InstantiateLabel, qiErr);
    return false;
  }
  return true;
}

// No experiment yet, and no change since one.
void clearExperiment(ModelInstance& m) {
  m.startTime = 0;
  m.stopTimeDefined = 0;
  m.stopTime = 0;
  m.toleranceDefined = 0;
  m.tolerance = 0;
  m.inputsChanged = 0;
  m.newDiscreteStatesNeeded = 0;
  m.inputSetSinceStep = 0;
  m.changedSinceStep = 0;
  m.dirDerUsesFMUstate = DirDerUsesFMUstateDefault;
  m.nextResultTime = NoResultTime;
}

// The steps of instantiation after the record exists; false on a failure
// (already logged when it has its own message).
bool build(ModelInstance& m, const char* hostName, const char* fmuGUID,
           const char* fmuResourceLocation, fmi2Boolean loggingOn) {
  const fmi2CallbackFunctions& f = *m.functions;
  if (!attachModelData(m, fmuResourceLocation)) return false;

  m.pendingEnd = m.pendingMessage;
  m.fmuType = fmi2ModelExchange;
  m.time = 0;
  m.instanceName = fmiCopyInstanceName(f, hostName);
  if (!m.instanceName) return false;
  m.loggingOn = loggingOn ? 1 : 0;

  if (!fmuGUID || std::strcmp(fmuGUID, theModel.guid) != 0) {
    fmiLogMessage(m, hostName ? hostName : "", fmi2Error, "", "Invalid GUID: %s, expected %s",
                  fmuGUID ? fmuGUID : "<NULL>", theModel.guid);
    return false;
  }
  if (!attachWorkArrays(m)) return false;

  readDimensions(m);
  if (!allocateVectors(m)) return false;
  m.startStrings = nullptr;
  for (std::uint64_t i = 0; i < m.nx; ++i) m.stateNominals[i] = 1.0;

  m.mode = InstanceMode::Instantiated;
  m.resultGenerationOn = theModel.resultGeneration ? 1 : 0;
  m.forceEvaluation = 0;
  m.csIntegrator = nullptr;
  m.needsEvaluation = 1;
  if (!declareStartValues(m)) return false;
  clearExperiment(m);

  m.parcelBuffer = allocate<BlockImage>(f, 1);
  return m.parcelBuffer != nullptr;
}

}  // namespace

std::size_t fmiModelDataSize() { return theModel.sharesDefaultBlock ? 0 : instanceDataSize(); }

ModelInstance* fmiInstantiate(const char* instanceName, fmi2Type fmuType, const char* fmuGUID,
                              const char* fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn) {
  ModelInstance* instance = nullptr;
  if (fmuType == fmi2ModelExchange) {
    instance = fmiInstantiateModel(instanceName, fmuGUID, fmuResourceLocation, functions, visible,
                                   loggingOn);
  } else if (fmuType == fmi2CoSimulation) {
    instance =
        fmiInstantiateCS(instanceName, fmuGUID, fmuResourceLocation, functions, visible, loggingOn);
  } else if (functions) {
    fmiLogTo(*functions, instanceName, fmi2Error,
             "%s: fmuType %d is neither fmi2ModelExchange nor fmi2CoSimulation", InstantiateLabel,
             static_cast<int>(fmuType));
  }
  if (instance) instance->fmuType = fmuType;
  return instance;
}

ModelInstance* fmiInstantiateModel(const char* instanceName, const char* fmuGUID,
                                   const char* fmuResourceLocation,
                                   const fmi2CallbackFunctions* functions, fmi2Boolean /*visible*/,
                                   fmi2Boolean loggingOn) {
  // Without the host's allocator there is nowhere to build, and without its
  // record nowhere to report; a logger alone still hears why.
  if (!functions) return nullptr;
  if (!functions->allocateMemory || !functions->freeMemory) {
    fmiLogTo(*functions, instanceName, fmi2Error,
             "%s: the callback functions allocateMemory and freeMemory must not be NULL",
             InstantiateLabel);
    return nullptr;
  }
  const bool shared = fmiModelDataSize() == 0;
  if (shared) {
    if (!claimProcessInstance(instanceName, *functions)) return nullptr;
    try {
      restoreDefaultBlock();
    } catch (...) {
      fmiLogTo(*functions, instanceName, fmi2Fatal, "Instantiation failed");
      settleProcessInstance(nullptr);
      return nullptr;
    }
  }
  void* memory = functions->allocateMemory(1, sizeof(ModelInstance));
  if (!memory) {
    fmiLogTo(*functions, instanceName, fmi2Fatal, "%s: out of memory", InstantiateLabel);
    if (shared) settleProcessInstance(nullptr);
    return nullptr;
  }
  ModelInstance* instance = new (memory) ModelInstance{};
  instance->functions = functions;
  instance->pendingEnd = instance->pendingMessage;
  bool built = false;
  try {
    built = build(*instance, instanceName, fmuGUID, fmuResourceLocation, loggingOn);
  } catch (...) {
    // The runtime's first use of its default image allocates, and a failure
    // there throws: it must not leak what the host has given so far.
    built = false;
  }
  if (!built) {
    fmiLogMessage(*instance, instanceName, fmi2Fatal, "", "Instantiation failed");
    releaseRecord(instance);
    if (shared) settleProcessInstance(nullptr);
    return nullptr;
  }
  if (shared) settleProcessInstance(instance);
  fmiLog(*instance, fmi2OK, "%s completed", InstantiateLabel);
  return instance;
}

void fmiFreeModelInstance(ModelInstance* instance) {
  if (!instance) return;
  fmiLog(*instance, fmi2OK, "fmiFreeModelInstance");
  // Nothing may report through the instance while it goes.
  const bool held = fmiModelDataSize() == 0 && vacateProcessInstance(instance);
  releaseRecord(instance);
  if (held) settleProcessInstance(nullptr);
}

fmi2Status fmiSetupExperiment(ModelInstance& m, fmi2Boolean toleranceDefined, double tolerance,
                              double startTime, fmi2Boolean stopTimeDefined, double stopTime) {
  const char* label = "fmi2SetupExperiment";
  // A time that is not a finite number gives no experiment to run: nothing
  // is recorded.
  const bool startUsable = std::isfinite(startTime);
  if (!startUsable || (stopTimeDefined && !std::isfinite(stopTime))) {
    fmiLog(m, fmi2Error, "%s: %s = %g is not a finite number, the experiment was not set up", label,
           startUsable ? "stopTime" : "startTime", startUsable ? stopTime : startTime);
    return fmi2Error;
  }
  m.startTime = startTime;
  m.stopTimeDefined = stopTimeDefined ? 1 : 0;
  m.stopTime = stopTime;
  const bool usable = tolerance > 0 && std::isfinite(tolerance);
  if (toleranceDefined && m.fmuType == fmi2ModelExchange) {
    fmiLog(m, fmi2Warning,
           "%s: tolerance control not supported for fmuType fmi2ModelExchange, setting "
           "toleranceDefined to fmi2False",
           label);
    m.toleranceDefined = 0;
    m.tolerance = 0;
  } else if (toleranceDefined && !usable) {
    // No relative tolerance to integrate with: the unit's own is used.
    fmiLog(m, fmi2Warning,
           "%s: tolerance = %g cannot be used, setting toleranceDefined to fmi2False", label,
           tolerance);
    m.toleranceDefined = 0;
    m.tolerance = 0;
  } else {
    m.toleranceDefined = toleranceDefined ? 1 : 0;
    m.tolerance = tolerance;
  }
  m.time = startTime;
  m.computedLevel = 0;
  // A running instance set up again stands at another time than its
  // integrator: the next step starts over from here, as after any change.
  m.changedSinceStep = 1;
  fmiLog(m, fmi2OK, "%s: startTime is set to %g", label, startTime);
  return fmi2OK;
}

fmi2Status fmiSetDebugLogging(ModelInstance& m, fmi2Boolean loggingOn) {
  m.loggingOn = loggingOn ? 1 : 0;
  return fmi2OK;
}

void fmiRestoreFreshState(ModelInstance& m) {
  InstanceModelData* block = m.modelData;
  if (block) {
    // The block as instantiation made it: the default image with this
    // instance's own work arrays and resources folder. Delay storage is
    // released first; a fresh block has none.
    resetInstanceData(block);
    char folder[ResourcesFolderSize];
    std::memcpy(folder, block->resourcesFolder, ResourcesFolderSize);
    initInstanceData(block);
    std::memcpy(block->resourcesFolder, folder, ResourcesFolderSize);
    block->duser = m.DUSER;
    block->iuser = m.IUSER;
  } else if (theModel.sharesDefaultBlock) {
    restoreDefaultBlock();
  }
  if (m.csIntegrator) fmiCvodeFreeIntegrator(m, m);
  for (std::uint64_t i = 0; i < m.nx; ++i) m.F[i] = m.previousStates[i] = 0;
  for (std::uint64_t i = 0; i < m.nz; ++i) m.Z[i] = 0;
  for (std::uint64_t i = 0; i < m.nw; ++i) m.W[i] = 0;
  for (std::uint64_t i = 0; i < m.ny; ++i) m.Y[i] = 0;
  for (std::size_t i = 0; i < DuserSize; ++i) m.DUSER[i] = 0;
  for (std::size_t i = 0; i < IuserSize; ++i) m.IUSER[i] = 0;
  m.startTime = m.stopTime = m.tolerance = 0;
  m.stopTimeDefined = m.toleranceDefined = 0;
  m.time = 0;
  m.computedLevel = 0;
  m.pendingEnd = m.pendingMessage;
  m.pendingMessage[0] = '\0';
  m.terminatedByModel = 0;
  m.inputsChanged = 0;
  m.newDiscreteStatesNeeded = 0;
  m.needsEvaluation = 1;
  m.forceEvaluation = 0;
  m.inputSetSinceStep = 0;
  m.changedSinceStep = 0;
  m.firstEventIteration = 0;
  m.eventPhaseSeen = 0;
  m.QiErr = 0;
  m.fixedStepCounter = 0;
  m.nextResultTime = NoResultTime;
}

}  // namespace velkor

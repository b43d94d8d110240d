// Creation and release of an instance, the experiment set-up and the
// logging switch.

#include "fmi/instance.hpp"

#include <cstring>
#include <new>

#include "core/scratch.hpp"
#include "core/work_arrays.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/external_libraries.hpp"
#include "fmi/logging.hpp"
#include "fmi/paths.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor {

namespace {

constexpr double NoResultTime = 1e100;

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
  if (m.csIntegrator) fmiCvodeFreeIntegrator(m, m);
  if (m.dirDerState) {
    fmi2FMUstate state = m.dirDerState;
    fmiFreeFMUstate(m, &state);
    m.dirDerState = nullptr;
  }
  fmiUnloadExternalLibraries(m, theModel.externalLibraries);
  if (m.modelData) resetInstanceData(m.modelData);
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

// The steps of instantiation after the record exists; false on a failure
// (already logged when it has its own message).
bool build(ModelInstance& m, const char* hostName, const char* fmuGUID,
           const char* fmuResourceLocation, fmi2Boolean loggingOn) {
  const fmi2CallbackFunctions& f = *m.functions;
  m.modelData = static_cast<InstanceModelData*>(f.allocateMemory(1, fmiModelDataSize()));
  if (!m.modelData) return false;
  initInstanceData(m.modelData);
  if (const char* path = resourcesLocationPath(fmuResourceLocation))
    setResourcesPath(m.modelData, path);
  fmiLoadExternalLibraries(m, theModel.externalLibraries);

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

  m.DUSER = allocate<double>(f, DuserSize);
  m.IUSER = allocate<std::int32_t>(f, IuserSize);
  if (!m.DUSER || !m.IUSER) return false;
  m.callDuser = m.DUSER;
  m.callIuser = m.IUSER;
  m.modelData->duser = m.DUSER;
  m.modelData->iuser = m.IUSER;
  setCurrentUserArrays(m.DUSER, m.IUSER);

  readDimensions(m);
  if (!allocateVectors(m)) return false;
  m.startStrings = nullptr;
  for (std::uint64_t i = 0; i < m.nx; ++i) m.stateNominals[i] = 1.0;

  m.mode = InstanceMode::Instantiated;
  m.resultGenerationOn = 0;
  m.forceEvaluation = 0;
  m.csIntegrator = nullptr;
  m.needsEvaluation = 1;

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
    fmiLog(m, fmi2Error, "%s: declare_ failed, QiErr = %d", "fmi2Instantiate", qiErr);
    return false;
  }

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

  m.parcelBuffer = allocate<BlockImage>(f, 1);
  return m.parcelBuffer != nullptr;
}

}  // namespace

std::size_t fmiModelDataSize() { return instanceDataSize(); }

ModelInstance* fmiInstantiate(const char* instanceName, fmi2Type fmuType, const char* fmuGUID,
                              const char* fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn) {
  ModelInstance* instance = nullptr;
  if (fmuType == fmi2ModelExchange)
    instance = fmiInstantiateModel(instanceName, fmuGUID, fmuResourceLocation, functions, visible,
                                   loggingOn);
  else if (fmuType == fmi2CoSimulation)
    instance =
        fmiInstantiateCS(instanceName, fmuGUID, fmuResourceLocation, functions, visible, loggingOn);
  if (instance) instance->fmuType = fmuType;
  return instance;
}

ModelInstance* fmiInstantiateModel(const char* instanceName, const char* fmuGUID,
                                   const char* fmuResourceLocation,
                                   const fmi2CallbackFunctions* functions, fmi2Boolean /*visible*/,
                                   fmi2Boolean loggingOn) {
  // Without the host's allocator there is nowhere to build, and without its
  // record nowhere to report.
  if (!functions || !functions->allocateMemory || !functions->freeMemory) return nullptr;
  void* memory = functions->allocateMemory(1, sizeof(ModelInstance));
  if (!memory) return nullptr;
  ModelInstance* instance = new (memory) ModelInstance{};
  instance->functions = functions;
  instance->pendingEnd = instance->pendingMessage;
  if (!build(*instance, instanceName, fmuGUID, fmuResourceLocation, loggingOn)) {
    fmiLogMessage(*instance, instanceName ? instanceName : "", fmi2Fatal, "",
                  "Instantiation failed");
    releaseRecord(instance);
    return nullptr;
  }
  fmiLog(*instance, fmi2OK, "%s completed", "fmi2Instantiate");
  return instance;
}

void fmiFreeModelInstance(ModelInstance* instance) {
  if (!instance) return;
  fmiLog(*instance, fmi2OK, "fmiFreeModelInstance");
  releaseRecord(instance);
}

fmi2Status fmiSetupExperiment(ModelInstance& m, fmi2Boolean toleranceDefined, double tolerance,
                              double startTime, fmi2Boolean stopTimeDefined, double stopTime) {
  m.startTime = startTime;
  m.stopTimeDefined = stopTimeDefined ? 1 : 0;
  m.stopTime = stopTime;
  if (toleranceDefined && m.fmuType == fmi2ModelExchange) {
    fmiLog(m, fmi2Warning,
           "%s: tolerance control not supported for fmuType fmi2ModelExchange, setting "
           "toleranceDefined to fmi2False",
           "fmi2SetupExperiment");
    m.toleranceDefined = 0;
    m.tolerance = 0;
  } else {
    m.toleranceDefined = toleranceDefined ? 1 : 0;
    m.tolerance = tolerance;
  }
  m.time = startTime;
  m.computedLevel = 0;
  fmiLog(m, fmi2OK, "%s: startTime is set to %g", "fmi2SetupExperiment", startTime);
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

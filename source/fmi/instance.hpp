// The instance record of a unit and its creation, release and experiment
// set-up.
//
// One `ModelInstance` per fmi2Instantiate. The record and every array hanging
// off it come from the host's allocateMemory (zero-filled) and go back through
// its freeMemory; the model data block is allocated the same way. Operations
// of the FMI layer take the instance by reference: the exports refuse a null
// component before they forward.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"
#include "files/parcel_tree.hpp"
#include "fmi/fmi2.hpp"

namespace velkor {

struct CSIntegrator;     // co-simulation integrator (cvode_integrator.hpp)
struct ResultGenerator;  // internal result generation; no unit switches it on
struct FMUstateRecord;   // a saved copy of an instance (fmu_state.hpp)

// The modes of the FMI 2.0 state machine. The numbers are stored in state
// images and are fixed.
enum class InstanceMode : std::int32_t {
  Instantiated = 0,    // after fmi2Instantiate and fmi2Reset
  Initialization = 1,  // between enter and exit of initialisation mode
  EventEntry = 2,      // set by nothing; fmi2NewDiscreteStates treats it as event mode
  Event = 3,           // event mode
  EventIterating = 4,  // the last event iteration asked for new discrete states
  EventDone = 5,       // event iteration converged, or the model asked to terminate
  ContinuousTime = 6,  // continuous-time mode; also the stepping mode of co-simulation
  Terminated = 7,      // after terminate or a failed model call
};

inline constexpr std::size_t InstanceNameLimit = 1024;   // characters kept of a name
inline constexpr std::size_t StringSlotSize = 501;       // 500 characters and a zero
inline constexpr std::size_t PendingMessageLimit = 255;  // characters of pending text

// Where a state's model data block travels in a state image: parcel's
// binary-buffer record {address, uint32 size}, which the map binds.
using BlockImage = parcel_bin;

struct ModelInstance {
  // Experiment.
  double startTime;
  std::int32_t stopTimeDefined;
  double stopTime;
  std::int32_t toleranceDefined;  // always 0 for Model Exchange
  double tolerance;
  std::int32_t fmuType;  // fmi2Type
  char* instanceName;    // own copy, at most InstanceNameLimit characters
  std::int32_t loggingOn;

  // Dimensions, from the model's shape.
  std::uint64_t nx, nu, ny, nw, ndp, nsp;
  std::uint64_t nz;  // event indicators: two per relation
  std::uint64_t nExtraA, nExtraB;

  // The DSblock vectors, each with one spare element.
  double* X;   // nx states
  double* DP;  // ndp parameters
  double* F;   // nx derivatives
  double* U;   // nu inputs
  double* Y;   // ny outputs
  double* W;   // nw auxiliaries
  double* Z;   // nz event indicators
  double* extraA;
  double* extraB;
  double* stateNominals;   // all 1.0
  char** SP;               // nsp slots of StringSlotSize bytes each
  char** startStrings;     // nsp pointers filled by the start values at reset
  double* previousStates;  // X as fmi2NewDiscreteStates found it

  const fmi2CallbackFunctions* functions;  // the host's record, kept by pointer

  double time;
  std::int32_t computedLevel;  // demand level computed at the current time and values
  char pendingMessage[PendingMessageLimit + 1];
  char* pendingEnd;  // end of the pending text inside pendingMessage
  InstanceMode mode;
  std::int32_t terminatedByModel;
  std::int32_t resultGenerationOn;  // no unit sets it
  ResultGenerator* resultGenerator;

  double* DUSER;        // DuserSize doubles (core/work_arrays.hpp)
  std::int32_t* IUSER;  // IuserSize int32
  double* callDuser;    // DUSER and IUSER as handed to the driver: the same arrays
  std::int32_t* callIuser;

  CSIntegrator* csIntegrator;  // null until co-simulation initialisation
  std::int32_t isStateCopy;    // set in a saved state only
  std::int32_t inputsChanged;  // a setter changed a value since the last model call
  std::int32_t newDiscreteStatesNeeded;
  std::int32_t needsEvaluation;
  std::int32_t forceEvaluation;  // getters evaluate even when computedLevel suffices
  std::int32_t inputSetSinceStep;
  // An input, parameter, state or input slope changed since the last
  // communication step. Raised by every setter of those, cleared only by the
  // co-simulation step: getters in between do not hide a change from it.
  std::int32_t changedSinceStep;

  // Dormant model linearisation (directional_derivatives.hpp).
  std::int32_t linCapacityA, linCapacityB, linCapacityC, linCapacityD;
  double *linA, *linB, *linC, *linD;

  // Directional-derivative work arrays; they only grow.
  std::uint64_t knownCapacity, unknownCapacity;
  double *knownBase, *knownPlus, *knownMinus;
  double *unknownBase, *unknownPlus, *unknownMinus;
  FMUstateRecord* dirDerState;

  std::int32_t firstEventIteration;  // the next event-mode call is the first of an event
  std::int32_t eventPhaseSeen;       // never set
  void* libraryHandles;              // external libraries of the model; none in any unit
  std::int32_t QiErr;                // status of the last model call
  InstanceModelData* modelData;      // null when the model shares the default block
  std::uint64_t fixedStepCounter;
  double nextResultTime;
  std::int32_t dirDerUsesFMUstate;
  std::int32_t* booleanEventFlags;  // BooleanEventFlagCount + 1 values
  BlockImage* parcelBuffer;
  void* delayBufferCopy;
};

// Generated switches that every unit has off.
inline constexpr std::int32_t BooleanEventFlagCount = 0;
inline constexpr std::int32_t DirDerUsesFMUstateDefault = 0;

inline bool isCoSimulation(const ModelInstance& m) { return m.fmuType == fmi2CoSimulation; }

// fmi2Instantiate: fmuType 0 builds a Model Exchange instance, 1 goes to the
// co-simulation instantiation; null (and no message) for any other type, a
// null callback record or missing allocate/free functions.
ModelInstance* fmiInstantiate(const char* instanceName, fmi2Type fmuType, const char* fmuGUID,
                              const char* fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn);

// Builds an instance. Any failure logs, releases everything allocated so far
// and returns null; so does a second instance of a model that shares the
// default block.
ModelInstance* fmiInstantiateModel(const char* instanceName, const char* fmuGUID,
                                   const char* fmuResourceLocation,
                                   const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                                   fmi2Boolean loggingOn);

// Releases an instance in any mode (null is ignored); it does not run the
// model's terminal section.
void fmiFreeModelInstance(ModelInstance* instance);

fmi2Status fmiSetupExperiment(ModelInstance& instance, fmi2Boolean toleranceDefined,
                              double tolerance, double startTime, fmi2Boolean stopTimeDefined,
                              double stopTime);

fmi2Status fmiSetDebugLogging(ModelInstance& instance, fmi2Boolean loggingOn);

// Restores the model data block and the instance's run fields to what a
// fresh instance has (its own addresses, start values, resources path and
// logging switch stay). Used by fmi2Reset.
void fmiRestoreFreshState(ModelInstance& instance);

// Size of the model data block that each instance of this unit owns; 0 when
// the model shares the process's default block, whose single instance is
// then the only one the unit allows at a time.
std::size_t fmiModelDataSize();

}  // namespace velkor

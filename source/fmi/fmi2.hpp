// The FMI 2.0 C interface of a unit: the platform types, the records that
// pass between host and unit, and the 44 functions that every unit exports.
// Written from the standard's published list of functions and types; the
// layout of every record and the order of every argument are the standard's.
#pragma once

#include <cstddef>

extern "C" {

using fmi2Component = void*;             // one ModelInstance of the unit
using fmi2ComponentEnvironment = void*;  // the host's own pointer, passed back to it
using fmi2FMUstate = void*;              // a saved state of an instance
using fmi2ValueReference = unsigned int;
using fmi2Real = double;
using fmi2Integer = int;
using fmi2Boolean = int;
using fmi2Char = char;
using fmi2String = const fmi2Char*;
using fmi2Byte = char;

inline constexpr fmi2Boolean fmi2True = 1;
inline constexpr fmi2Boolean fmi2False = 0;

// The enumerations are int-sized as in C, and a C host may pass any int for
// them: with the fixed underlying type every such value is one the unit may
// read and refuse, not an undefined one.
enum fmi2Status : int { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending };

enum fmi2Type : int { fmi2ModelExchange, fmi2CoSimulation };

enum fmi2StatusKind : int {
  fmi2DoStepStatus,
  fmi2PendingStatus,
  fmi2LastSuccessfulTime,
  fmi2Terminated
};

// The logger takes a printf format: the unit doubles every '%' of its texts.
using fmi2CallbackLogger = void (*)(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status,
                                    fmi2String category, fmi2String message, ...);
using fmi2CallbackAllocateMemory = void* (*)(std::size_t nobj, std::size_t size);
using fmi2CallbackFreeMemory = void (*)(void* obj);
using fmi2StepFinished = void (*)(fmi2ComponentEnvironment, fmi2Status);

// The host's callbacks. The unit keeps the host's pointer: the record must
// outlive every instance made with it.
struct fmi2CallbackFunctions {
  fmi2CallbackLogger logger;
  fmi2CallbackAllocateMemory allocateMemory;  // zero-filled memory, like calloc
  fmi2CallbackFreeMemory freeMemory;
  fmi2StepFinished stepFinished;
  fmi2ComponentEnvironment componentEnvironment;
};

struct fmi2EventInfo {
  fmi2Boolean newDiscreteStatesNeeded;
  fmi2Boolean terminateSimulation;
  fmi2Boolean nominalsOfContinuousStatesChanged;
  fmi2Boolean valuesOfContinuousStatesChanged;
  fmi2Boolean nextEventTimeDefined;
  fmi2Real nextEventTime;
};

// The exports. Visible by default so that the linker's export list can name
// them; everything else in a unit stays hidden.
#define VELKOR_EXPORT __attribute__((visibility("default")))

// Common to both types.
VELKOR_EXPORT const char* fmi2GetTypesPlatform(void);
VELKOR_EXPORT const char* fmi2GetVersion(void);
VELKOR_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn,
                                             std::size_t nCategories,
                                             const fmi2String categories[]);
VELKOR_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                            fmi2String fmuGUID, fmi2String fmuResourceLocation,
                                            const fmi2CallbackFunctions* functions,
                                            fmi2Boolean visible, fmi2Boolean loggingOn);
VELKOR_EXPORT void fmi2FreeInstance(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined,
                                             fmi2Real tolerance, fmi2Real startTime,
                                             fmi2Boolean stopTimeDefined, fmi2Real stopTime);
VELKOR_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2Terminate(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2Reset(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[],
                                     std::size_t nvr, fmi2Real value[]);
VELKOR_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                        std::size_t nvr, fmi2Integer value[]);
VELKOR_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                        std::size_t nvr, fmi2Boolean value[]);
VELKOR_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[],
                                       std::size_t nvr, fmi2String value[]);
VELKOR_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[],
                                     std::size_t nvr, const fmi2Real value[]);
VELKOR_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                        std::size_t nvr, const fmi2Integer value[]);
VELKOR_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                        std::size_t nvr, const fmi2Boolean value[]);
VELKOR_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[],
                                       std::size_t nvr, const fmi2String value[]);
VELKOR_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state);
VELKOR_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state);
VELKOR_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state);
VELKOR_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state,
                                                    std::size_t* size);
VELKOR_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state,
                                               fmi2Byte serializedState[], std::size_t size);
VELKOR_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[],
                                                 std::size_t size, fmi2FMUstate* state);
VELKOR_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c,
                                                      const fmi2ValueReference vUnknown_ref[],
                                                      std::size_t nUnknown,
                                                      const fmi2ValueReference vKnown_ref[],
                                                      std::size_t nKnown, const fmi2Real dvKnown[],
                                                      fmi2Real dvUnknown[]);

// Model Exchange.
VELKOR_EXPORT fmi2Status fmi2EnterEventMode(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo);
VELKOR_EXPORT fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2CompletedIntegratorStep(fmi2Component c,
                                                     fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                                     fmi2Boolean* enterEventMode,
                                                     fmi2Boolean* terminateSimulation);
VELKOR_EXPORT fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time);
VELKOR_EXPORT fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[],
                                                 std::size_t nx);
VELKOR_EXPORT fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[],
                                            std::size_t nx);
VELKOR_EXPORT fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[],
                                                std::size_t ni);
VELKOR_EXPORT fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], std::size_t nx);
VELKOR_EXPORT fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[],
                                                           std::size_t nx);

// Co-Simulation.
VELKOR_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[],
                                                     std::size_t nvr, const fmi2Integer order[],
                                                     const fmi2Real value[]);
VELKOR_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c,
                                                      const fmi2ValueReference vr[],
                                                      std::size_t nvr, const fmi2Integer order[],
                                                      fmi2Real value[]);
VELKOR_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                    fmi2Real communicationStepSize,
                                    fmi2Boolean noSetFMUStatePriorToCurrentPoint);
VELKOR_EXPORT fmi2Status fmi2CancelStep(fmi2Component c);
VELKOR_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value);
VELKOR_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s,
                                           fmi2Real* value);
VELKOR_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s,
                                              fmi2Integer* value);
VELKOR_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s,
                                              fmi2Boolean* value);
VELKOR_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s,
                                             fmi2String* value);

#undef VELKOR_EXPORT

}  // extern "C"

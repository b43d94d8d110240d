// The 44 FMI 2.0 functions that a unit exports, and the unit's attach and
// detach handlers.
//
// Each export refuses a null component, then forwards to one operation of
// the FMI layer inside the one exception barrier: nothing thrown below ever
// reaches the host.

#include <cstddef>

#include "core/c_locale.hpp"
#include "core/thread_state.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/directional_derivatives.hpp"
#include "fmi/fmi2.hpp"
#include "fmi/fmu_serialisation.hpp"
#include "fmi/instance.hpp"
#include "fmi/logging.hpp"
#include "fmi/model_exchange.hpp"
#include "fmi/modes.hpp"
#include "fmi/variables.hpp"
#include "kernel/event_log.hpp"
#include "platform/library_entry.hpp"
#include "platform/thread_runtime.hpp"

// Releases what a static C++ runtime holds for the whole process (its
// emergency exception pool), so that unloading the unit leaks nothing.
namespace __gnu_cxx {
// Declared by hand and defined inside libstdc++, so the unit links only against a runtime that
// provides this symbol.
void __freeres() noexcept;
}

namespace velkor {
namespace {

// The barrier: runs `body` on the instance and turns anything thrown into
// fmi2Fatal with a message. A null component gets fmi2Error and no message,
// since there is no logger to report through.
template <typename Body>
fmi2Status guarded(fmi2Component c, const char* name, Body&& body) noexcept {
  // Tested before the cast, because everything below works on a reference and a reference cannot
  // stand for a missing instance.
  if (!c) return fmi2Error;
  // The component is opaque to the host. It has to be the pointer that fmi2Instantiate returned,
  // since the cast itself checks nothing.
  ModelInstance& instance = *static_cast<ModelInstance*>(c);
  try {
    // The status of the body passes through unchanged, so an fmi2Discard from a getter reaches the
    // host as fmi2Discard. Only a throw is turned into fmi2Fatal.
    return body(instance);
  } catch (...) {
    fmiLog(instance, fmi2Fatal, "%s: internal failure", name);
    return fmi2Fatal;
  }
}

// Checks the list before the switch is set, so a refused call leaves logging as it was. With n = 0
// a null list is accepted; with n = 2 and a null list the call ends in fmi2Error; with n = 2 and a
// real list the result is the same as with n = 0.
fmi2Status setDebugLogging(ModelInstance& instance, fmi2Boolean loggingOn, std::size_t n,
                           const fmi2String categories[]) {
  const char* name = "fmi2SetDebugLogging";
  if (n > 0 && !categories) {
    // The count is narrowed to unsigned to match %u: std::size_t is wider on 64-bit platforms, and
    // a variadic argument must have the type that its format names.
    fmiLog(instance, fmi2Error, "%s: null category list for %u categories", name,
           static_cast<unsigned>(n));
    return fmi2Error;
  }
  // The unit has no log categories of its own: the switch covers every
  // message, and the list is not read.
  return fmiSetDebugLogging(instance, loggingOn);
}

}  // namespace
}  // namespace velkor

using namespace velkor;

// Library attach: the thread slot for the runtime's per-thread records.
// Without it the unit refuses to load where the system lets it (elsewhere
// the first use of a thread record creates the slot).
bool velkor::LibraryAttached() { return ThreadStateAttach(); }

// Library detach: the calling thread's record and the slot, the event log,
// the shared "C" locale, the static C++ runtime's process-wide memory, and
// last what its thread layer keeps for the calling thread.
void velkor::LibraryDetached() {
  ThreadStateDetach();
  EventLogClose();
  FreeCLocale();
  // The emergency pool lets a throw succeed when the heap is exhausted, so it is given up only
  // after the unit's own clean-up above has run.
  __gnu_cxx::__freeres();
  ReleaseThreadRuntime();
}

extern "C" {

// Takes no component, so a host can ask before any instance exists. The string is a literal that
// lives as long as the unit is loaded; the host must not free it or use it after unloading.
const char* fmi2GetTypesPlatform(void) { return "default"; }

// The version of the FMI standard that these exports follow, not the version of the model. As
// above, the string is a literal owned by the unit.
const char* fmi2GetVersion(void) { return "2.0"; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, std::size_t nCategories,
                               const fmi2String categories[]) {
  // The name given to the barrier is used only in its failure message. It is repeated by hand in
  // each guarded export, so renaming or copying one means changing the literal too.
  return guarded(c, "fmi2SetDebugLogging", [&](ModelInstance& m) {
    return setDebugLogging(m, loggingOn, nCategories, categories);
  });
}

// Cannot use the barrier, which needs an instance to report through. Its own try block turns a
// throw into a null component, the sign of failure that FMI defines for this call. The pointer
// returned on success is what the host passes as `c` to the other exports.
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn) {
  try {
    return fmiInstantiate(instanceName, fmuType, fmuGUID, fmuResourceLocation, functions, visible,
                          loggingOn);
  } catch (...) {
    return nullptr;
  }
}

// Returns nothing, so a failure cannot be reported and a throw is swallowed to keep it from
// crossing the C boundary. A null component is not filtered here but handed on as it is. After
// this call the host must not use the component again.
void fmi2FreeInstance(fmi2Component c) {
  try {
    fmiFreeModelInstance(static_cast<ModelInstance*>(c));
  } catch (...) {
  }
}

// Each optional value travels with its flag: `tolerance` and `stopTime` mean something only when
// toleranceDefined and stopTimeDefined are true. Both pairs are forwarded unread, so the operation
// below has to look at the flags first.
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
  return guarded(c, "fmi2SetupExperiment", [&](ModelInstance& m) {
    return fmiSetupExperiment(m, toleranceDefined, tolerance, startTime, stopTimeDefined, stopTime);
  });
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  return guarded(c, "fmi2EnterInitializationMode", [&](ModelInstance& m) {
    // Co-simulation and model exchange share this export but not the work behind it. The choice is
    // made on each call from the instance itself, so the host never names the interface again
    // after instantiation.
    return isCoSimulation(m) ? fmiEnterInitializationModeCS(m) : fmiEnterInitializationModeME(m);
  });
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  return guarded(c, "fmi2ExitInitializationMode", [&](ModelInstance& m) {
    // Uses the same test as entering does, so that an instance leaves initialization through the
    // counterpart of the function that it entered by. Change the two together.
    return isCoSimulation(m) ? fmiExitInitializationModeCS(m) : fmiExitInitializationModeME(m);
  });
}

fmi2Status fmi2Terminate(fmi2Component c) {
  return guarded(c, "fmi2Terminate", [&](ModelInstance& m) {
    return isCoSimulation(m) ? fmiTerminateCS(m) : fmiTerminateME(m);
  });
}

// Works in place: the operation gets the instance by reference and returns only a status, so the
// host goes on with the same component pointer.
fmi2Status fmi2Reset(fmi2Component c) {
  return guarded(c, "fmi2Reset", [&](ModelInstance& m) { return fmiReset(m); });
}

// The arrays run in parallel: value[i] receives the variable named by vr[i], and both hold nvr
// elements. The directional derivatives read their knowns and unknowns through the same
// fmiGetReal, so a change there affects both.
fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                       fmi2Real value[]) {
  return guarded(c, "fmi2GetReal", [&](ModelInstance& m) { return fmiGetReal(m, vr, nvr, value); });
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                          fmi2Integer value[]) {
  return guarded(c, "fmi2GetInteger",
                 [&](ModelInstance& m) { return fmiGetInteger(m, vr, nvr, value); });
}

// fmi2Boolean is an int in FMI 2.0, not a C++ bool, so the host's array has int-sized elements.
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                          fmi2Boolean value[]) {
  return guarded(c, "fmi2GetBoolean",
                 [&](ModelInstance& m) { return fmiGetBoolean(m, vr, nvr, value); });
}

// Only pointers are stored in `value`. Under FMI the characters stay the unit's property and may
// not outlast the next call, so a host that needs them longer must copy them.
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                         fmi2String value[]) {
  return guarded(c, "fmi2GetString",
                 [&](ModelInstance& m) { return fmiGetString(m, vr, nvr, value); });
}

// The finite differences also move their knowns, and put them back, through fmiSetReal; it must
// therefore accept repeated sets of the same references.
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                       const fmi2Real value[]) {
  return guarded(c, "fmi2SetReal", [&](ModelInstance& m) { return fmiSetReal(m, vr, nvr, value); });
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                          const fmi2Integer value[]) {
  return guarded(c, "fmi2SetInteger",
                 [&](ModelInstance& m) { return fmiSetInteger(m, vr, nvr, value); });
}

fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                          const fmi2Boolean value[]) {
  return guarded(c, "fmi2SetBoolean",
                 [&](ModelInstance& m) { return fmiSetBoolean(m, vr, nvr, value); });
}

fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                         const fmi2String value[]) {
  return guarded(c, "fmi2SetString",
                 [&](ModelInstance& m) { return fmiSetString(m, vr, nvr, value); });
}

// `state` is read as well as written: FMI lets the host pass a null handle to get a new state, or
// an earlier handle to have that one reused. The directional derivatives rely on this when they
// save into the same record on each call.
fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state) {
  return guarded(c, "fmi2GetFMUstate", [&](ModelInstance& m) { return fmiGetFMUstate(m, state); });
}

// The handle is passed by value, so restoring leaves the host's copy of it unchanged and the same
// state can be restored again.
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state) {
  return guarded(c, "fmi2SetFMUstate", [&](ModelInstance& m) { return fmiSetFMUstate(m, state); });
}

// Takes the address of the handle, unlike the restoring call, so that the operation can also clear
// the host's copy.
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state) {
  return guarded(c, "fmi2FreeFMUstate",
                 [&](ModelInstance& m) { return fmiFreeFMUstate(m, state); });
}

// The first of two steps: the host asks for the size, allocates that many bytes itself, and then
// passes buffer and size to fmi2SerializeFMUstate with the same state.
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state, std::size_t* size) {
  return guarded(c, "fmi2SerializedFMUstateSize",
                 [&](ModelInstance& m) { return fmiSerializedFMUstateSize(m, state, size); });
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state, fmi2Byte serializedState[],
                                 std::size_t size) {
  return guarded(c, "fmi2SerializeFMUstate", [&](ModelInstance& m) {
    return fmiSerializeFMUstate(m, state, serializedState, size);
  });
}

// Hands back a state handle through `state`. Making that state the current one takes a separate
// call of fmi2SetFMUstate.
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[],
                                   std::size_t size, fmi2FMUstate* state) {
  return guarded(c, "fmi2DeSerializeFMUstate", [&](ModelInstance& m) {
    return fmiDeSerializeFMUstate(m, serializedState, size, state);
  });
}

// Gives one product of the Jacobian with the seed dvKnown, not the matrix. With finite
// differences, an unknown x * x at x = 3 with seed 1 uses the step (3 + 1) * 1e-5 = 4e-5 and gives
// 6, up to rounding.
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                        std::size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                        std::size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
  return guarded(c, "fmi2GetDirectionalDerivative", [&](ModelInstance& m) {
    return fmiGetDirectionalDerivative(m, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown,
                                       dvUnknown);
  });
}

fmi2Status fmi2EnterEventMode(fmi2Component c) {
  return guarded(c, "fmi2EnterEventMode", [&](ModelInstance& m) { return fmiEnterEventMode(m); });
}

// Runs one event iteration. The loop belongs to the host, which repeats the call while eventInfo
// asks for new discrete states, and only then goes on to continuous-time mode.
fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
  return guarded(c, "fmi2NewDiscreteStates",
                 [&](ModelInstance& m) { return fmiNewDiscreteStates(m, eventInfo); });
}

fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
  return guarded(c, "fmi2EnterContinuousTimeMode",
                 [&](ModelInstance& m) { return fmiEnterContinuousTimeMode(m); });
}

// The two out flags carry the answer, separately from the status: whether the host must enter
// event mode, and whether the simulation is to end.
fmi2Status fmi2CompletedIntegratorStep(fmi2Component c,
                                       fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi2Boolean* enterEventMode,
                                       fmi2Boolean* terminateSimulation) {
  return guarded(c, "fmi2CompletedIntegratorStep", [&](ModelInstance& m) {
    return fmiCompletedIntegratorStep(m, noSetFMUStatePriorToCurrentPoint, enterEventMode,
                                      terminateSimulation);
  });
}

fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
  return guarded(c, "fmi2SetTime", [&](ModelInstance& m) { return fmiSetTime(m, time); });
}

// No value references here: x[i] is simply the i-th continuous state, so `nx` has to be the
// model's number of states. Note that the count follows the array, as in the other calls on whole
// vectors.
fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], std::size_t nx) {
  return guarded(c, "fmi2SetContinuousStates",
                 [&](ModelInstance& m) { return fmiSetContinuousStates(m, x, nx); });
}

fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], std::size_t nx) {
  return guarded(c, "fmi2GetDerivatives",
                 [&](ModelInstance& m) { return fmiGetDerivatives(m, derivatives, nx); });
}

// The host's solver watches these values for sign changes to locate state events between its
// steps.
fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], std::size_t ni) {
  return guarded(c, "fmi2GetEventIndicators",
                 [&](ModelInstance& m) { return fmiGetEventIndicators(m, eventIndicators, ni); });
}

fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], std::size_t nx) {
  return guarded(c, "fmi2GetContinuousStates",
                 [&](ModelInstance& m) { return fmiGetContinuousStates(m, x, nx); });
}

fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[],
                                             std::size_t nx) {
  return guarded(c, "fmi2GetNominalsOfContinuousStates", [&](ModelInstance& m) {
    return fmiGetNominalsOfContinuousStates(m, x_nominal, nx);
  });
}

// Three parallel arrays: value[i] is the derivative of order order[i] of the input vr[i], so an
// order of 1 gives the slope of that input over the coming step.
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[],
                                       std::size_t nvr, const fmi2Integer order[],
                                       const fmi2Real value[]) {
  return guarded(c, "fmi2SetRealInputDerivatives", [&](ModelInstance& m) {
    return fmiSetRealInputDerivatives(m, vr, nvr, order, value);
  });
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[],
                                        std::size_t nvr, const fmi2Integer order[],
                                        fmi2Real value[]) {
  return guarded(c, "fmi2GetRealOutputDerivatives", [&](ModelInstance& m) {
    return fmiGetRealOutputDerivatives(m, vr, nvr, order, value);
  });
}

// Advances from the communication point by the step size: a point of 1.0 and a step of 0.1 ask for
// the solution at 1.1. The last flag tells that the host will not go back to a state before the
// current point.
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize,
                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  return guarded(c, "fmi2DoStep", [&](ModelInstance& m) {
    return fmiDoCommunicationStep(m, currentCommunicationPoint, communicationStepSize,
                                  noSetFMUStatePriorToCurrentPoint);
  });
}

fmi2Status fmi2CancelStep(fmi2Component c) {
  return guarded(c, "fmi2CancelStep", [&](ModelInstance& m) { return fmiCancelStep(m); });
}

// Two statuses are involved: the returned one tells whether the query worked, and *value holds the
// answer for the kind asked. The typed variants below differ only in the type of that answer.
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
  return guarded(c, "fmi2GetStatus", [&](ModelInstance& m) { return fmiGetStatus(m, s, value); });
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
  return guarded(c, "fmi2GetRealStatus",
                 [&](ModelInstance& m) { return fmiGetRealStatus(m, s, value); });
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
  return guarded(c, "fmi2GetIntegerStatus",
                 [&](ModelInstance& m) { return fmiGetIntegerStatus(m, s, value); });
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
  return guarded(c, "fmi2GetBooleanStatus",
                 [&](ModelInstance& m) { return fmiGetBooleanStatus(m, s, value); });
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
  return guarded(c, "fmi2GetStringStatus",
                 [&](ModelInstance& m) { return fmiGetStringStatus(m, s, value); });
}

}  // extern "C"

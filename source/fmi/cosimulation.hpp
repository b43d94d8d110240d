// The co-simulation side of the FMI layer: instantiation checks,
// initialisation and terminate, stepping with `fmi2DoStep`, input and output
// derivatives and the status queries. Stepping is synchronous: a step always
// completes inside the call, so cancelling and pending-status queries are
// refused.
//
// Calls that exist only for co-simulation refuse a Model Exchange instance,
// and stepping refuses an instance without an integrator: a message,
// fmi2Error, nothing changed. The FMU-state and integrator declarations
// that the exports and the setters use come with this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fmi/cvode_callbacks.hpp"
#include "fmi/cvode_integrator.hpp"
#include "fmi/fmu_state.hpp"
#include "fmi/instance.hpp"

namespace velkor {

// fmi2Instantiate with fmuType fmi2CoSimulation.
ModelInstance* fmiInstantiateCS(const char* instanceName, const char* fmuGUID,
                                const char* fmuResourceLocation,
                                const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                                fmi2Boolean loggingOn);
fmi2Status fmiEnterInitializationModeCS(ModelInstance& instance);
fmi2Status fmiExitInitializationModeCS(ModelInstance& instance);
fmi2Status fmiTerminateCS(ModelInstance& instance);

// One communication step from `currentCommunicationPoint` (which must be the
// instance's time) over `communicationStepSize` (finite and not negative;
// 0 runs an event update at the current time).
fmi2Status fmiDoCommunicationStep(ModelInstance& instance, double currentCommunicationPoint,
                                  double communicationStepSize,
                                  fmi2Boolean noSetFMUStatePriorToCurrentPoint);

fmi2Status fmiCancelStep(ModelInstance& instance);
fmi2Status fmiGetStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2Status* value);
fmi2Status fmiGetRealStatus(ModelInstance& instance, fmi2StatusKind kind, double* value);
fmi2Status fmiGetIntegerStatus(ModelInstance& instance, fmi2StatusKind kind, int* value);
fmi2Status fmiGetBooleanStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2Boolean* value);
fmi2Status fmiGetStringStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2String* value);

// First-order input slopes for the next step; output derivatives by backward
// difference over the last integration call (order 1; higher orders 0).
fmi2Status fmiSetRealInputDerivatives(ModelInstance& instance, const fmi2ValueReference vr[],
                                      std::size_t nvr, const fmi2Integer order[],
                                      const double value[]);
fmi2Status fmiGetRealOutputDerivatives(ModelInstance& instance, const fmi2ValueReference vr[],
                                       std::size_t nvr, const fmi2Integer order[], double value[]);

// The event update at the current time inside a step, followed by a restart
// of the integrator.
fmi2Status fmiDoStep(ModelInstance& instance);

}  // namespace velkor

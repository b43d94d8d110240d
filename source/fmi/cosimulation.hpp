// The co-simulation side of the FMI layer, as the exports and the Model
// Exchange side call it: instantiation checks, initialisation, stepping,
// status queries, input and output derivatives, state copies and the
// integrator calls made from setters and release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fmi/instance.hpp"

namespace velkor {

ModelInstance* fmiInstantiateCS(const char* instanceName, const char* fmuGUID,
                                const char* fmuResourceLocation,
                                const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                                fmi2Boolean loggingOn);
fmi2Status fmiEnterInitializationModeCS(ModelInstance& instance);
fmi2Status fmiExitInitializationModeCS(ModelInstance& instance);
fmi2Status fmiTerminateCS(ModelInstance& instance);
fmi2Status fmiDoCommunicationStep(ModelInstance& instance, double currentCommunicationPoint,
                                  double communicationStepSize,
                                  fmi2Boolean noSetFMUStatePriorToCurrentPoint);
fmi2Status fmiCancelStep(ModelInstance& instance);
fmi2Status fmiGetStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2Status* value);
fmi2Status fmiGetRealStatus(ModelInstance& instance, fmi2StatusKind kind, double* value);
fmi2Status fmiGetIntegerStatus(ModelInstance& instance, fmi2StatusKind kind, int* value);
fmi2Status fmiGetBooleanStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2Boolean* value);
fmi2Status fmiGetStringStatus(ModelInstance& instance, fmi2StatusKind kind, fmi2String* value);
fmi2Status fmiSetRealInputDerivatives(ModelInstance& instance, const fmi2ValueReference vr[],
                                      std::size_t nvr, const fmi2Integer order[],
                                      const double value[]);
fmi2Status fmiGetRealOutputDerivatives(ModelInstance& instance, const fmi2ValueReference vr[],
                                       std::size_t nvr, const fmi2Integer order[],
                                       double value[]);

// FMU-state copies.
fmi2Status fmiGetFMUstate(ModelInstance& instance, fmi2FMUstate* state);
fmi2Status fmiSetFMUstate(ModelInstance& instance, fmi2FMUstate state);
fmi2Status fmiFreeFMUstate(ModelInstance& instance, fmi2FMUstate* state);

// Releases the integrator of `owner` (the instance itself or a state copy)
// with the memory functions of `instance`; `owner.csIntegrator` becomes null.
void fmiCvodeFreeIntegrator(ModelInstance& instance, ModelInstance& owner);

// The input just set becomes the base of that input's extrapolation.
void fmiCvodeSetInputBase(ModelInstance& instance, std::uint64_t index);

}  // namespace velkor

// The calls with which a Model Exchange host integrates the model itself.
// Co-simulation reuses `fmiMoveTime`, `fmiGetDerivatives` and
// `fmiGetEventIndicators`. Array calls whose count differs from the model's
// warn, transfer the smaller count and go on.
#pragma once

#include <cstddef>

#include "fmi/instance.hpp"

namespace velkor {

// The host's fmi2SetTime. The calls that change time, states or the event
// mode refuse a co-simulation instance with fmi2Error; refusals because of
// the mode are fmi2Error too, and change nothing.
fmi2Status fmiSetTime(ModelInstance& instance, double time);
// The time as the runtime's own stepping and initialisation move it: the
// checks and message of fmi2SetTime, with no restart.
fmi2Status fmiMoveTime(ModelInstance& instance, double time);
fmi2Status fmiSetContinuousStates(ModelInstance& instance, const double x[], std::size_t nx);
fmi2Status fmiEnterEventMode(ModelInstance& instance);
fmi2Status fmiNewDiscreteStates(ModelInstance& instance, fmi2EventInfo* eventInfo);
fmi2Status fmiEnterContinuousTimeMode(ModelInstance& instance);
fmi2Status fmiCompletedIntegratorStep(ModelInstance& instance,
                                      fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                      fmi2Boolean* enterEventMode,
                                      fmi2Boolean* terminateSimulation);
// A model error (QiErr 1) gives fmi2Discard and leaves the instance usable.
fmi2Status fmiGetDerivatives(ModelInstance& instance, double derivatives[], std::size_t nx);
fmi2Status fmiGetEventIndicators(ModelInstance& instance, double eventIndicators[], std::size_t ni);
fmi2Status fmiGetContinuousStates(ModelInstance& instance, double x[], std::size_t nx);
fmi2Status fmiGetNominalsOfContinuousStates(ModelInstance& instance, double nominals[],
                                            std::size_t nx);

}  // namespace velkor

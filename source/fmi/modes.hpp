// The mode state machine of an instance and the one path into the model.
//
// Every evaluation goes through `fmiCallModel`, which chooses the event
// phase from the mode, installs the message route of the instance for the
// length of the call and runs the evaluation driver. Every model failure
// reported with fmi2Error ends in `fmiTerminateOnError`.
#pragma once

#include <cstdint>

#include "fmi/instance.hpp"

namespace velkor {

// One driver call with `demand`. Returns the QiErr of the call, with the
// success range -995..-990 mapped to 0; a failure with a label logs
// "<label>: dsblock_ failed, QiErr = <n>". `converged`, when given, is set
// to 1 exactly when the call left the event phase at 0.
std::int32_t fmiCallModel(ModelInstance& instance, std::int32_t demand, const char* label,
                          std::int32_t* converged);

// Mode 0 becomes 7, 7 stays, any other mode runs the terminate of the
// instance's type. Always fmi2Error.
fmi2Status fmiTerminateOnError(ModelInstance& instance);

// A model call inside an event update or a step failed, and the instance
// cannot be put back: it is terminated (if it is not already). An overflow
// (a value that is not a finite number among the outputs, derivatives and
// event indicators) is reported as fmi2Discard with the variable's name:
// the call was not completed, and the unit asks for the run to end
// (terminateSimulation, fmi2Terminated). Any other failure is fmi2Error.
fmi2Status fmiEndAfterFailure(ModelInstance& instance, const char* label);

// Initialisation call of the model (mode 0 only; otherwise refused with
// fmi2Error, nothing changed).
fmi2Status fmiInitialize(ModelInstance& instance);

// Common exit of initialisation: the exit call of the model, then `target`.
fmi2Status fmiExitInitialization(ModelInstance& instance, const char* label, InstanceMode target);

// Co-simulation initialisation: time, model initialisation, experiment and
// integrator set-up. The caller sets mode 1.
fmi2Status fmiInitializeSlave(ModelInstance& instance, double tolerance, double startTime,
                              fmi2Boolean stopTimeDefined, double stopTime);

// Event update after a time or state event inside a communication step;
// `terminated` is set when the model asked to terminate.
fmi2Status fmiEventUpdate(ModelInstance& instance, std::int32_t* terminated);

fmi2Status fmiEnterInitializationModeME(ModelInstance& instance);
fmi2Status fmiExitInitializationModeME(ModelInstance& instance);
fmi2Status fmiTerminateME(ModelInstance& instance);

// The terminal section of the model: one driver call with demand 7 and the
// instance's route, without the phase handling of `fmiCallModel`. Returns
// the QiErr with the success range mapped to 0.
std::int32_t fmiCallTerminalSection(ModelInstance& instance);

// fmi2Reset of either type: terminate when needed, then back to mode 0 as a
// fresh instance.
fmi2Status fmiReset(ModelInstance& instance);

// Profiling report of the model's blocks at terminate (none fills it).
void fmiPrintBlockProfiling(ModelInstance& instance);

}  // namespace velkor

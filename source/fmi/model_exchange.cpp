// The Model Exchange calls: time and states in, derivatives, event
// indicators, states and nominals out, and the event iteration.

#include "fmi/model_exchange.hpp"

#include <cmath>

#include "core/work_arrays.hpp"
#include "fmi/finite_values.hpp"
#include "fmi/logging.hpp"
#include "fmi/modes.hpp"
#include "fmi/result_generation.hpp"
#include "fmi/variables.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor {

namespace {

// Times at or beyond this are no time event for the host.
constexpr double EventTimeHorizon = 1e37;
constexpr double NoEventTime = 1e37;

// The count check of the array calls: warns on a mismatch and gives the
// number of elements to transfer (the smaller count).
std::size_t checkCount(ModelInstance& m, const char* label, const char* name, std::size_t given,
                       std::uint64_t expected, fmi2Status& status) {
  if (given == expected) return given;
  fmiLog(m, fmi2Warning, "%s: argument %s = %u is incorrect, should be %u", label, name,
         static_cast<unsigned>(given), static_cast<unsigned>(expected));
  status = fmi2Warning;
  return given < expected ? given : static_cast<std::size_t>(expected);
}

// A null array with elements to transfer: refused before anything changes.
bool refuseNull(ModelInstance& m, const char* label, const void* array, std::size_t n) {
  if (array || n == 0) return false;
  fmiLog(m, fmi2Error, "%s: null array for %u values", label, static_cast<unsigned>(n));
  return true;
}

// The calls that change a Model Exchange instance refuse a co-simulation
// one, whose time, states and events are the integrator's: a host that
// moved them would leave the next step nowhere to start from.
bool refusedForCoSimulation(ModelInstance& m, const char* label) {
  if (!isCoSimulation(m)) return false;
  fmiLog(m, fmi2Error, "%s: only available for fmuType fmi2ModelExchange", label);
  return true;
}

// A model evaluation for a reader: QiErr 1 is a recoverable model error
// (fmi2Discard); anything else terminates the instance.
fmi2Status evaluateForReader(ModelInstance& m, std::int32_t demand, const char* label) {
  const std::int32_t qiErr = fmiCallModel(m, demand, label, nullptr);
  if (qiErr == QiErrOk) return fmi2OK;
  if (qiErr == QiErrError) return fmi2Discard;
  return fmiTerminateOnError(m);
}

// Values held from elsewhere than an evaluation that just ran (a failed
// one, a terminated run) that are not finite numbers are not valid.
fmi2Status refuseNonFinite(ModelInstance& m, const char* label, const VariableText& name,
                           double value) {
  fmiLog(m, fmi2Discard, "%s: %s = %g is not a finite number", label, name.text, value);
  return fmi2Discard;
}

bool statesChanged(const ModelInstance& m) {
  for (std::uint64_t i = 0; i < m.nx; ++i)
    if (!(m.X[i] == m.previousStates[i])) return true;  // a NaN counts as a change
  return false;
}

// One event iteration: the new inputs first, when the host set any since
// the iteration began, then the iteration proper. Returns QiErr;
// `converged` whether no further iteration is needed.
std::int32_t iterateEvent(ModelInstance& m, fmi2EventInfo& info, std::int32_t& converged) {
  std::int32_t qiErr = QiErrOk;
  if (m.inputsChanged && !m.firstEventIteration) {
    setEventPhase(m.modelData, PhaseEventCall);
    qiErr = fmiCallModel(m, DemandEvent, nullptr, &converged);
  }
  if (qiErr == QiErrOk) {
    setEventPhase(m.modelData, PhaseIterateAgain);
    m.computedLevel = 0;
    qiErr = fmiCallModel(m, DemandEvent, nullptr, &converged);
    info.valuesOfContinuousStatesChanged = statesChanged(m) ? fmi2True : fmi2False;
  }
  return qiErr;
}

// The model asked to terminate: the iteration is done and no event follows.
void endByModel(ModelInstance& m, fmi2EventInfo& info) {
  info.newDiscreteStatesNeeded = fmi2False;
  info.terminateSimulation = fmi2True;
  info.nominalsOfContinuousStatesChanged = fmi2False;
  info.nextEventTimeDefined = fmi2False;
  info.nextEventTime = NoEventTime;
  m.mode = InstanceMode::EventDone;
  m.terminatedByModel = 1;
}

// After an iteration: whether another is needed, and the next time event.
void reportIteration(ModelInstance& m, fmi2EventInfo& info, bool converged) {
  info.newDiscreteStatesNeeded = converged ? fmi2False : fmi2True;
  m.mode = converged ? InstanceMode::EventDone : InstanceMode::EventIterating;
  m.newDiscreteStatesNeeded = converged ? 0 : 1;
  info.terminateSimulation = fmi2False;
  info.nominalsOfContinuousStatesChanged = fmi2False;
  const double next = m.DUSER[NextTimeEvent];
  info.nextEventTimeDefined = next < EventTimeHorizon ? fmi2True : fmi2False;
  if (info.nextEventTimeDefined) info.nextEventTime = next;
  m.inputSetSinceStep = 0;
  m.needsEvaluation = 1;
}

}  // namespace

fmi2Status fmiMoveTime(ModelInstance& m, double time) {
  const char* label = "fmi2SetTime";
  if (m.mode == InstanceMode::EventDone) {
    if (m.nx != 0) {
      fmiLog(m, fmi2Error, "%s: only allowed for discrete models when not in continuous time mode",
             label);
      return fmi2Error;
    }
    m.mode = InstanceMode::ContinuousTime;
  }
  if (m.mode != InstanceMode::Instantiated && m.mode != InstanceMode::ContinuousTime) {
    fmiLog(m, fmi2Error, "%s: not allowed in this state", label);
    return fmi2Error;
  }
  m.time = time;
  m.computedLevel = 0;
  m.needsEvaluation = 1;
  fmiLog(m, fmi2OK, "%s to %g", label, time);
  return fmi2OK;
}

fmi2Status fmiSetTime(ModelInstance& m, double time) {
  if (refusedForCoSimulation(m, "fmi2SetTime")) return fmi2Error;
  if (!std::isfinite(time)) {
    fmiLog(m, fmi2Error, "%s: time = %g is not a finite number, the time was not set",
           "fmi2SetTime", time);
    return fmi2Error;
  }
  return fmiMoveTime(m, time);
}

fmi2Status fmiSetContinuousStates(ModelInstance& m, const double x[], std::size_t nx) {
  const char* label = "fmi2SetContinuousStates";
  if (refusedForCoSimulation(m, label)) return fmi2Error;
  if (refuseNull(m, label, x, nx)) return fmi2Error;
  fmi2Status status = fmi2OK;
  const std::size_t n = checkCount(m, label, "nx", nx, m.nx, status);
  // States that are not finite numbers cannot be integrated from: none of
  // them is stored.
  if (const std::uint64_t at = firstNonFinite(x, n); at != n) {
    fmiLog(m, fmi2Error, "%s: %s may not be set to %g, no state was set", label,
           variableText(VariableCategory::State, at).text, x[at]);
    return fmi2Error;
  }
  fmiLog(m, fmi2OK, "%s", label);
  for (std::size_t i = 0; i < n; ++i) m.X[i] = x[i];
  m.inputsChanged = 1;
  m.changedSinceStep = 1;
  m.computedLevel = 0;
  m.needsEvaluation = 1;
  return status;
}

fmi2Status fmiEnterEventMode(ModelInstance& m) {
  const char* label = "fmi2EnterEventMode";
  if (refusedForCoSimulation(m, label)) return fmi2Error;
  fmiLog(m, fmi2OK, "%s...", label);
  if (m.mode != InstanceMode::ContinuousTime) {
    fmiLog(m, fmi2Error, "%s: may only be called in continuous time mode", label);
    return fmi2Error;
  }
  m.mode = InstanceMode::Event;
  m.firstEventIteration = 1;
  fmiLog(m, fmi2OK, "%s done", label);
  return fmi2OK;
}

fmi2Status fmiEnterContinuousTimeMode(ModelInstance& m) {
  const char* label = "fmi2EnterContinuousTimeMode";
  if (refusedForCoSimulation(m, label)) return fmi2Error;
  fmiLog(m, fmi2OK, "%s...", label);
  if (m.mode != InstanceMode::EventDone) {
    fmiLog(m, fmi2Error, "%s: may only be called when exited event mode", label);
    return fmi2Error;
  }
  fmiResultRecord(m, true, false);
  m.mode = InstanceMode::ContinuousTime;
  fmiLog(m, fmi2OK, "%s done", label);
  return fmi2OK;
}

fmi2Status fmiNewDiscreteStates(ModelInstance& m, fmi2EventInfo* info) {
  const char* label = "fmi2NewDiscreteStates";
  if (refusedForCoSimulation(m, label)) return fmi2Error;
  if (!info) {
    fmiLog(m, fmi2Error, "%s: null event info", label);
    return fmi2Error;
  }
  fmiLog(m, fmi2OK, "%s...", label);
  // A model without states may start an event from continuous time: a new
  // event, exactly as after fmi2EnterEventMode, whose first iteration
  // handles the tick that is due. Everything else is refused before
  // anything changes.
  const bool startsEvent = m.mode == InstanceMode::ContinuousTime && m.nx == 0;
  if (!startsEvent && (m.mode < InstanceMode::Event || m.mode > InstanceMode::EventDone)) {
    fmiLog(m, fmi2Error, "%s: may only be called in event mode", label);
    return fmi2Error;
  }
  fmiResultRecord(m, true, false);
  for (std::uint64_t i = 0; i < m.nx; ++i) m.previousStates[i] = m.X[i];
  if (startsEvent) {
    m.mode = InstanceMode::Event;
    m.firstEventIteration = 1;
  }
  if (m.mode == InstanceMode::EventDone) m.mode = InstanceMode::Event;

  std::int32_t converged = 0;
  const std::int32_t qiErr = iterateEvent(m, *info, converged);
  if (qiErr == QiErrTerminate) {
    fmiLog(m, fmi2OK, "%s: simulation terminated by model", label);
    endByModel(m, *info);
    return fmi2OK;
  }
  if (qiErr != QiErrOk) {
    fmiLog(m, fmi2Error, "%s: dsblock_ failed, QiErr = %d", label, qiErr);
    const fmi2Status status = fmiEndAfterFailure(m, label);
    if (status == fmi2Discard) info->terminateSimulation = fmi2True;
    return status;
  }
  reportIteration(m, *info, converged != 0);
  fmiLog(m, fmi2OK, "%s completed", label);
  return fmi2OK;
}

fmi2Status fmiCompletedIntegratorStep(ModelInstance& m, fmi2Boolean noSetPrior,
                                      fmi2Boolean* enterEventMode,
                                      fmi2Boolean* terminateSimulation) {
  const char* label = "fmi2CompletedIntegratorStep";
  if (refusedForCoSimulation(m, label)) return fmi2Error;
  if (!enterEventMode || !terminateSimulation) {
    fmiLog(m, fmi2Error, "%s: null result argument", label);
    return fmi2Error;
  }
  fmiResultRecord(m, false, noSetPrior != fmi2False);
  *terminateSimulation = m.terminatedByModel ? fmi2True : fmi2False;
  *enterEventMode = m.IUSER[StepStopRequest] != 0 ? fmi2True : fmi2False;
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

fmi2Status fmiGetDerivatives(ModelInstance& m, double derivatives[], std::size_t nx) {
  const char* label = "fmi2GetDerivatives";
  if (m.mode == InstanceMode::Instantiated) {
    fmiLog(m, fmi2Error, "%s: fmi2EnterInitializationMode must be called before calling %s", label,
           label);
    return fmi2Error;
  }
  if (refuseNull(m, label, derivatives, nx)) return fmi2Error;
  fmi2Status status = fmi2OK;
  const std::size_t n = checkCount(m, label, "nx", nx, m.nx, status);
  // An evaluation checks what it computed; values held from before are
  // checked here.
  const bool held = m.computedLevel >= DemandDerivatives;
  if (!held) {
    const fmi2Status evaluated = evaluateForReader(m, DemandDerivatives, label);
    if (evaluated != fmi2OK) return evaluated;
  }
  for (std::size_t i = 0; i < n; ++i) derivatives[i] = m.F[i];
  if (const std::uint64_t at = held ? firstNonFinite(derivatives, n) : n; at != n)
    return refuseNonFinite(m, label, variableText(VariableCategory::Derivative, at), m.F[at]);
  fmiLog(m, fmi2OK, "%s", label);
  return status;
}

fmi2Status fmiGetEventIndicators(ModelInstance& m, double eventIndicators[], std::size_t ni) {
  const char* label = "fmi2GetEventIndicators";
  if (m.mode == InstanceMode::Instantiated || m.mode == InstanceMode::Initialization) {
    fmiLog(m, fmi2Error, "%s: fmi2ExitInitializationMode must be called before calling %s", label,
           label);
    return fmi2Error;
  }
  if (refuseNull(m, label, eventIndicators, ni)) return fmi2Error;
  fmi2Status status = fmi2OK;
  const std::size_t n = checkCount(m, label, "ni", ni, m.nz, status);
  const bool held = m.computedLevel >= DemandCrossings || m.terminatedByModel != 0;
  if (!held) {
    const fmi2Status evaluated = evaluateForReader(m, DemandCrossings, label);
    if (evaluated != fmi2OK) return evaluated;
  }
  for (std::size_t i = 0; i < n; ++i) eventIndicators[i] = m.Z[i];
  if (const std::uint64_t at = held ? firstNonFinite(eventIndicators, n) : n; at != n)
    return refuseNonFinite(m, label, resultText({ResultVector::EventIndicators, at, m.Z[at]}),
                           m.Z[at]);
  return status;
}

fmi2Status fmiGetContinuousStates(ModelInstance& m, double x[], std::size_t nx) {
  const char* label = "fmi2GetContinuousStates";
  if (m.mode == InstanceMode::Instantiated) {
    fmiLog(m, fmi2Error, "%s: fmiEnterInitializationMode must be called before calling %s", label,
           label);
    return fmi2Error;
  }
  if (refuseNull(m, label, x, nx)) return fmi2Error;
  fmi2Status status = fmi2OK;
  const std::size_t n = checkCount(m, label, "nx", nx, m.nx, status);
  for (std::size_t i = 0; i < n; ++i) x[i] = m.X[i];
  return status;
}

fmi2Status fmiGetNominalsOfContinuousStates(ModelInstance& m, double nominals[], std::size_t nx) {
  const char* label = "fmi2GetNominalsOfContinuousStates";
  if (refuseNull(m, label, nominals, nx)) return fmi2Error;
  fmi2Status status = fmi2OK;
  const std::size_t n = checkCount(m, label, "nx", nx, m.nx, status);
  for (std::size_t i = 0; i < n; ++i) nominals[i] = m.stateNominals[i];
  return status;
}

}  // namespace velkor

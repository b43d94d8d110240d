// Co-simulation: instantiation, initialisation, terminate, stepping, input
// and output derivatives, status queries.

#include "fmi/cosimulation.hpp"

#include <cmath>

#include "core/work_arrays.hpp"
#include "fmi/cvode_callbacks.hpp"
#include "fmi/finite_values.hpp"
#include "fmi/logging.hpp"
#include "fmi/model_exchange.hpp"
#include "fmi/modes.hpp"
#include "fmi/result_generation.hpp"
#include "fmi/variables.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"
#include "kernel/sample.hpp"

namespace velkor {

namespace {

// Inline integration accepts a communication point off by up to this many
// fixed steps.
constexpr double InlinePointSlack = 1.5;
// A step end this close above the fixed-step grid point still reaches it.
constexpr double InlineGridSlack = 0.1;

bool inlineIntegration(const ModelInstance& m) { return m.IUSER[InlineIntegration] != 0; }

// Calls that exist only for co-simulation refuse a Model Exchange instance.
bool refusedForModelExchange(ModelInstance& m, const char* label) {
  if (isCoSimulation(m)) return false;
  fmiLog(m, fmi2Error, "%s: only available for fmuType fmi2CoSimulation", label);
  return true;
}

// The refusals: the call did nothing the host asked for and changed nothing,
// so the host hears fmi2Error and may go on with the instance as it was.
fmi2Status refuseNotInitialized(ModelInstance& m, const char* label) {
  fmiLog(m, fmi2Error, "%s: fmi2EnterInitializationMode must be called before calling %s", label,
         label);
  return fmi2Error;
}
fmi2Status refuseInline(ModelInstance& m, const char* label) {
  fmiLog(m, fmi2Error, "%s is not suported with inline integration", label);
  return fmi2Error;
}
fmi2Status refuseNoIntegrator(ModelInstance& m, const char* label) {
  fmiLog(m, fmi2Error, "%s: no integrator has been set up for this instance", label);
  return fmi2Error;
}
fmi2Status refuseNullArgument(ModelInstance& m, const char* label) {
  fmiLog(m, fmi2Error, "%s: null argument", label);
  return fmi2Error;
}

// The fixed-step path of a model that integrates itself: one event update
// per grid point k * DUSER[FixedStepSize] up to the end of the step.
fmi2Status inlineStep(ModelInstance& m, double tEnd, const char* label, bool keep) {
  const double step = m.DUSER[FixedStepSize];
  if (!(step > 0) || !std::isfinite(step)) {
    // A grid that never reaches the end of the step: the model cannot go
    // on, and a failure reported as an error ends the instance.
    fmiLog(m, fmi2Error, "%s: fixed step size %g of inline integration is not positive", label,
           step);
    return fmiTerminateOnError(m);
  }
  const std::uint64_t reached = m.fixedStepCounter;
  std::uint64_t k = reached + 1;
  m.fixedStepCounter = k;
  while (tEnd + InlineGridSlack * step > static_cast<double>(k) * step) {
    fmi2Status status = fmiMoveTime(m, static_cast<double>(k) * step);
    if (status != fmi2OK) return status;
    status = fmiDoStep(m);
    if (status != fmi2OK) return status;
    m.fixedStepCounter = ++k;
  }
  m.fixedStepCounter = k - 1;
  if (m.fixedStepCounter != reached) fmiResultRecord(m, true, keep);
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

// The start of a CVODE step: a change since the last step (inputs,
// parameters, states, input slopes, the end of an extrapolation) restarts
// the integrator after an event update; otherwise the derivatives must be
// current.
fmi2Status startIntegration(ModelInstance& m, const char* label) {
  if (m.changedSinceStep || m.inputsChanged) {
    const fmi2Status status = fmiDoStep(m);
    m.changedSinceStep = 0;
    m.inputsChanged = 0;
    return status;
  }
  if (m.computedLevel >= DemandDerivatives) return fmi2OK;
  const std::int32_t qiErr = fmiCallModel(m, DemandDerivatives, label, nullptr);
  if (qiErr == QiErrOk) return fmi2OK;
  if (qiErr == QiErrError) return fmi2Discard;
  return fmiTerminateOnError(m);
}

fmi2Status tooManyEvents(ModelInstance& m, const char* label, double tStart,
                         const StepEvents& events) {
  fmiLog(m, fmi2Error,
         "%s: more than %lld events in the step from t = %.16g, the last at t = %.16g: the "
         "unit's events come faster than it can serve them",
         label, static_cast<long long>(StepEvents::Bound), tStart, events.last);
  return fmiTerminateOnError(m);
}

// The event at the instance's time: its update and restart, with the result
// points before and after it.
fmi2Status handleEvent(ModelInstance& m, bool keep) {
  fmiResultRecord(m, true, keep);
  const fmi2Status status = fmiDoStep(m);
  if (status == fmi2OK) fmiResultRecord(m, true, keep);
  return status;
}

// Time events just after the step's end, as close to it as the clocks take
// a tick as reached, belong to the step: a host's communication point that
// misses a tick by a rounding error shows the tick all the same, whichever
// way the host rounded. Each is handled at its own time, as a Model
// Exchange host handles it; then the time goes back to the host's point, by
// that rounding error, and the integrator starts from there.
fmi2Status serveEventsJustAfter(ModelInstance& m, double tEnd, const char* label, bool keep,
                                double tStart, StepEvents& events) {
  const double tolerance = TickReachedTolerance(tEnd, m.DUSER[EventTimeScale]);
  bool served = false;
  for (double next = m.DUSER[NextTimeEvent]; next > m.time && next - tEnd <= tolerance;
       next = m.DUSER[NextTimeEvent]) {
    if (!events.count(next)) return tooManyEvents(m, label, tStart, events);
    fmiMoveTime(m, next);
    if (const fmi2Status status = handleEvent(m, keep); status != fmi2OK) return status;
    served = true;
  }
  if (!served) return fmi2OK;
  fmiMoveTime(m, tEnd);
  if (fmiCvodeReInit(m, false) != 0) return fmiTerminateOnError(m);
  return fmi2OK;
}

// From the instance's time to tEnd: integrate to the earliest of the next
// time event, the next result time and tEnd; handle each time event (also
// one that falls on tEnd or just after it) and each step-stop request with
// an event update and a restart. The events of the step are counted
// against their bound.
fmi2Status integrate(ModelInstance& m, double tEnd, const char* label, bool keep) {
  const double tStart = m.time;
  StepEvents events;
  bool eventAtEndHandled = false;
  for (;;) {
    const double next = m.DUSER[NextTimeEvent];
    if (!(m.time < tEnd || (next == tEnd && !eventAtEndHandled)))
      return serveEventsJustAfter(m, tEnd, label, keep, tStart, events);
    if (next > m.time) {
      double tout = next;
      if (m.nextResultTime < tout) tout = m.nextResultTime;
      if (!(tEnd > tout)) tout = tEnd;
      // The integration may stop short of tout, at a time event that a state
      // event on the way asked for; tout becomes the time it reached.
      switch (integration_step(m, tout, events)) {
        case StepResult::Reached:
          break;
        case StepResult::Failed:
          fmiLog(m, fmi2Error, "%s: integration_step failed", label);
          return fmiTerminateOnError(m);
        case StepResult::Terminated:
          fmiLog(m, fmi2Discard, "%s: simulation terminated by model", label);
          m.terminatedByModel = 1;
          return fmi2Discard;
        case StepResult::TooManyEvents:
          return tooManyEvents(m, label, tStart, events);
      }
      fmiMoveTime(m, tout);
      fmiCvodeExtrapolateInputs(m, tout);
      if (m.IUSER[StepStopRequest] == 0) {
        if (tout == m.nextResultTime && tout != next) fmiResultRecord(m, false, keep);
        continue;
      }
    } else {
      // An event left behind when the host moved the time on (a set-up or
      // a time set while running) is handled now, not by going back to it:
      // from there every tick up to now would be stepped through.
      const bool overdue = next < m.time - StepTimeTolerance(m.time);
      if (!overdue) fmiMoveTime(m, next);
      if (m.time == tEnd) eventAtEndHandled = true;
    }
    if (!events.count(m.time)) return tooManyEvents(m, label, tStart, events);
    if (const fmi2Status status = handleEvent(m, keep); status != fmi2OK) return status;
  }
}

}  // namespace

ModelInstance* fmiInstantiateCS(const char* instanceName, const char* fmuGUID,
                                const char* fmuResourceLocation,
                                const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                                fmi2Boolean loggingOn) {
  const char* label = "fmi2Instantiate";
  ModelInstance* instance = fmiInstantiateModel(instanceName, fmuGUID, fmuResourceLocation,
                                                functions, visible, loggingOn);
  if (!instance) return nullptr;
  if (functions->stepFinished)
    fmiLog(*instance, fmi2Warning,
           "%s: Callback function stepFinished != NULL but asynchronous fmiDoStep is not supported",
           label);
  fmiLog(*instance, fmi2OK, "%s", label);
  return instance;
}

fmi2Status fmiEnterInitializationModeCS(ModelInstance& m) {
  const char* label = "fmi2EnterInitializationMode";
  const double tolerance = m.toleranceDefined ? m.tolerance : DefaultTolerance;
  const fmi2Status status =
      fmiInitializeSlave(m, tolerance, m.startTime, m.stopTimeDefined, m.stopTime);
  if (status != fmi2OK) return status;
  m.mode = InstanceMode::Initialization;
  m.fixedStepCounter = 0;
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

fmi2Status fmiExitInitializationModeCS(ModelInstance& m) {
  const char* label = "fmiExitInitializationMode";
  fmiLog(m, fmi2OK, "%s...", label);
  const fmi2Status status = fmiExitInitialization(m, label, InstanceMode::ContinuousTime);
  if (status != fmi2OK) return status;
  if (CSIntegrator* r = m.csIntegrator) {
    // The exit call computed the states again, from whatever the host set
    // since the set-up: CVODE starts from them, and the output derivatives
    // start from these outputs.
    if (fmiCvodeReInit(m, false) != 0) return fmiTerminateOnError(m);
    std::copy(m.Y, m.Y + m.ny, r->savedOutputs);
    r->savedOutputTime = m.time;
  }
  m.changedSinceStep = 0;
  m.mode = InstanceMode::ContinuousTime;
  fmiLog(m, fmi2OK, "%s completed", label);
  return fmi2OK;
}

fmi2Status fmiTerminateCS(ModelInstance& m) {
  const char* label = "fmi2Terminate";
  fmiLog(m, fmi2OK, "%s...", label);
  if (m.mode == InstanceMode::Terminated) {
    fmiLog(m, fmi2Warning, "%s: already terminated, ignoring call", label);
    return fmi2Warning;
  }
  fmi2Status status = fmi2OK;
  // A model that was never initialised has no terminal section to run.
  const bool initialised = m.mode != InstanceMode::Instantiated;
  if (initialised && m.QiErr == QiErrOk && m.terminatedByModel == 0) {
    const std::int32_t qiErr = fmiCallTerminalSection(m);
    if (qiErr != QiErrOk && qiErr != QiErrTerminate) {
      fmiLog(m, fmi2Error, "%s: calling terminal section of dsblock_ failed, QiErr = %d", label,
             qiErr);
      status = fmi2Error;
    }
  }
  // Also with inline integration: an integrator restored from a state goes.
  fmiCvodePrintStatistics(m);
  fmiPrintBlockProfiling(m);
  fmiResultClose(m);
  if (m.modelData)
    resetInstanceData(m.modelData);
  else
    resetDefaultInstanceData();
  m.mode = InstanceMode::Terminated;
  fmiLog(m, fmi2OK, "%s completed", label);
  return status;
}

fmi2Status fmiDoCommunicationStep(ModelInstance& m, double tc, double h,
                                  fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  // The host will not go back before this step: result points need no buffer.
  const bool keep = noSetFMUStatePriorToCurrentPoint != fmi2False;
  const char* label = "fmi2DoStep";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  if (m.mode == InstanceMode::Instantiated || m.mode == InstanceMode::Initialization) {
    fmiLog(m, fmi2Error, "%s: Initialization must be finished before calling fmiDoStep", label);
    return fmi2Error;
  }
  if (m.mode == InstanceMode::Terminated || m.terminatedByModel == 1) {
    fmiLog(m, fmi2Error, "%s: model is terminated", label);
    return fmi2Error;
  }
  if (!std::isfinite(tc) || !std::isfinite(h) || h < 0) {
    fmiLog(m, fmi2Error,
           "%s: invalid step from currentCommunicationPoint = %g over communicationStepSize = %g",
           label, tc, h);
    return fmi2Error;
  }
  const bool inlined = inlineIntegration(m);
  if (!inlined && !m.csIntegrator) return refuseNoIntegrator(m, label);
  if (m.mode != InstanceMode::ContinuousTime) {
    // An event mode entered through the Model Exchange calls: time cannot be
    // set there, so the step would never reach its end.
    fmiLog(m, fmi2Error, "%s: not allowed in event mode", label);
    return fmi2Error;
  }

  const double d = std::fabs(m.time - tc);
  const bool wrongPoint = d >= StepTimeTolerance(m.time) &&
                          (inlined ? d > InlinePointSlack * m.DUSER[FixedStepSize] : d > 0);
  if (wrongPoint) {
    fmiLog(m, fmi2Error, "%s: currentCommunicationPoint = %.16f, expected %.16f", label, tc,
           m.time);
    return fmi2Error;
  }

  if (h == 0) {
    // An event update at the current time; it also takes up any change.
    const fmi2Status status = fmiDoStep(m);
    if (status == fmi2OK) m.changedSinceStep = 0;
    return status;
  }

  double tEnd = tc + h;
  if (m.stopTimeDefined && tEnd - m.stopTime > 0) {
    const double excess = tEnd - m.stopTime;
    if (excess > 2 * StepTimeTolerance(m.stopTime)) {
      fmiLog(m, fmi2Error, "%s: trying to compute past tStop = %f, to %.16f,  at t = %f", label,
             m.stopTime, tEnd, m.time);
      return fmi2Error;
    }
    fmiLog(m, fmi2OK, "t = %f: Reducing communicationStepSize %.16e s to avoid passing tStop.\n",
           m.time, excess);
    tEnd = m.stopTime;
  }

  if (inlined) return inlineStep(m, tEnd, label, keep);

  fmi2Status status = startIntegration(m, label);
  if (status == fmi2OK) status = integrate(m, tEnd, label, keep);
  // A failure inside the step has terminated the instance (one before
  // anything moved, at the start, is fmi2Discard and leaves it as it was).
  if (status == fmi2Error) return fmiEndAfterFailure(m, label);
  if (status != fmi2OK) return status;

  m.time = tEnd;
  CSIntegrator& r = *m.csIntegrator;
  if (r.inputDerivativesActive) {
    // The inputs stop ramping here: the next step restarts from them.
    r.inputDerivativesActive = 0;
    m.changedSinceStep = 1;
  }
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

fmi2Status fmiDoStep(ModelInstance& m) {
  std::int32_t terminated = 0;
  const fmi2Status status = fmiEventUpdate(m, &terminated);
  if (status != fmi2OK) return status;
  if (terminated) {
    fmiLog(m, fmi2Discard, "fmiDoStep: simulation terminated by model");
    m.terminatedByModel = 1;
    return fmi2Discard;
  }
  if (inlineIntegration(m)) return fmi2OK;
  if (fmiCvodeReInit(m, true) != 0) return fmiTerminateOnError(m);
  return fmi2OK;
}

fmi2Status fmiSetRealInputDerivatives(ModelInstance& m, const fmi2ValueReference vr[],
                                      std::size_t nvr, const fmi2Integer order[],
                                      const double value[]) {
  const char* label = "fmi2SetRealInputDerivatives";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  if (inlineIntegration(m)) return refuseInline(m, label);
  if (m.mode == InstanceMode::Instantiated) return refuseNotInitialized(m, label);
  if (nvr == 0 || nvr > m.nu) {
    fmiLog(m, fmi2Error, "%s: invalid nvr = %d (number of inputs = %d), ignoring call", label,
           static_cast<int>(std::min<std::size_t>(nvr, INT32_MAX)), static_cast<int>(m.nu));
    return fmi2Error;
  }
  if (!vr || !order || !value) return refuseNullArgument(m, label);
  CSIntegrator* r = m.csIntegrator;
  if (!r) return refuseNoIntegrator(m, label);
  // A slope that is not a finite number would make every input it ramps
  // one: none of the call's slopes is stored.
  if (const std::uint64_t at = firstNonFinite(value, nvr); at != nvr) {
    fmiLog(m, fmi2Error, "%s: the slope of %s may not be set to %g, no slope was set", label,
           referenceText(vr[at]).text, value[at]);
    return fmi2Error;
  }
  // The whole request is checked before a slope is stored: a refused call
  // leaves every slope as it was.
  for (std::size_t i = 0; i < nvr; ++i) {
    if (order[i] != 1) {
      fmiLog(m, fmi2Error, "%s: derivative order %d is not supported", label, order[i]);
      return fmi2Error;
    }
    if (referenceCategory(vr[i]) != VariableCategory::Input) {
      fmiLog(m, fmi2Error, "%s: variable is not input", label);
      return fmi2Error;
    }
    if (referenceIndex(vr[i]) >= m.nu) {
      fmiLog(m, fmi2Error, "%s: value reference %u is out of range", label, vr[i]);
      return fmi2Error;
    }
  }
  for (std::size_t i = 0; i < nvr; ++i) r->inputSlopes[referenceIndex(vr[i])] = value[i];
  m.changedSinceStep = 1;
  std::copy(m.U, m.U + m.nu, r->inputBaseValues);
  r->inputBaseTime = m.time;
  r->inputDerivativesActive = 1;
  fmiLog(m, fmi2OK, "%s", label);
  return fmi2OK;
}

fmi2Status fmiGetRealOutputDerivatives(ModelInstance& m, const fmi2ValueReference vr[],
                                       std::size_t nvr, const fmi2Integer order[], double value[]) {
  const char* label = "fmi2GetRealOutputDerivatives";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  if (inlineIntegration(m)) return refuseInline(m, label);
  if (m.mode == InstanceMode::Instantiated) return refuseNotInitialized(m, label);
  if (nvr == 0 || nvr > m.ny) {
    fmiLog(m, fmi2Error, "%s: invalid nvr = %d (number of outputs = %d)", label,
           static_cast<int>(std::min<std::size_t>(nvr, INT32_MAX)), static_cast<int>(m.ny));
    return fmi2Error;
  }
  if (!vr || !order || !value) return refuseNullArgument(m, label);
  const CSIntegrator* r = m.csIntegrator;
  if (!r) return refuseNoIntegrator(m, label);
  // The whole request is checked before the model is evaluated or a value
  // written: a refused call leaves the host's array and the instance alone.
  for (std::size_t i = 0; i < nvr; ++i) {
    if (order[i] <= 0) {
      fmiLog(m, fmi2Error, "%s: derivative order 0 is not allowed", label);
      return fmi2Error;
    }
    if (order[i] >= 2) continue;
    if (referenceCategory(vr[i]) != VariableCategory::Output) {
      fmiLog(m, fmi2Error, "%s: variable is not output", label);
      return fmi2Error;
    }
    if (referenceIndex(vr[i]) >= m.ny) {
      fmiLog(m, fmi2Error, "%s: value reference %u is out of range", label, vr[i]);
      return fmi2Error;
    }
  }
  const double dt = m.time - r->savedOutputTime;
  if (fmiCallModel(m, DemandOutputs, label, nullptr) != QiErrOk) return fmiTerminateOnError(m);
  fmi2Status status = fmi2OK;
  for (std::size_t i = 0; i < nvr; ++i) {
    if (order[i] >= 2) {
      value[i] = 0;
    } else if (dt <= 0) {
      // No interval to estimate over yet: the value is 0, and the host is
      // told so.
      fmiLog(m, fmi2Warning, "%s: time interval for estimate is %f, returning 0", label, dt);
      value[i] = 0;
      status = fmi2Warning;
    } else {
      const std::uint32_t index = referenceIndex(vr[i]);
      value[i] = (m.Y[index] - r->savedOutputs[index]) / dt;
    }
  }
  // A difference of finite outputs over a short interval may still overflow.
  if (const std::uint64_t at = firstNonFinite(value, nvr); at != nvr) {
    fmiLog(m, fmi2Discard, "%s: the derivative of %s = %g is not a finite number", label,
           referenceText(vr[at]).text, value[at]);
    return fmi2Discard;
  }
  fmiLog(m, fmi2OK, "%s", label);
  return status;
}

fmi2Status fmiCancelStep(ModelInstance& m) {
  const char* label = "fmi2CancelStep";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  fmiLog(m, fmi2Discard, "%s: asynchronous execution of fmiDoStep is not supported", label);
  return fmi2Discard;
}

fmi2Status fmiGetStatus(ModelInstance& m, fmi2StatusKind, fmi2Status*) {
  const char* label = "fmi2GetStatus";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  fmiLog(m, fmi2Discard,
         "%s: not supported since asynchronous execution of fmiDoStep is not supported", label);
  return fmi2Discard;
}

fmi2Status fmiGetRealStatus(ModelInstance& m, fmi2StatusKind kind, double* value) {
  const char* label = "fmi2GetRealStatus";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  if (kind == fmi2LastSuccessfulTime && value) {
    *value = m.time;
    return fmi2OK;
  }
  if (!value) return refuseNullArgument(m, label);
  fmiLog(m, fmi2Discard, "%s: fmiStatusKind %d unknown", label, static_cast<int>(kind));
  return fmi2Discard;
}

fmi2Status fmiGetIntegerStatus(ModelInstance& m, fmi2StatusKind kind, int*) {
  const char* label = "fmi2GetIntegerStatus";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  fmiLog(m, fmi2Discard, "%s: fmiStatusKind %d unknown", label, static_cast<int>(kind));
  return fmi2Discard;
}

fmi2Status fmiGetBooleanStatus(ModelInstance& m, fmi2StatusKind kind, fmi2Boolean* value) {
  const char* label = "fmi2GetBooleanStatus";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  if (kind == fmi2Terminated && value) {
    *value = m.terminatedByModel;
    return fmi2OK;
  }
  if (!value) return refuseNullArgument(m, label);
  fmiLog(m, fmi2Discard, "%s: fmiStatusKind %d unknown", label, static_cast<int>(kind));
  return fmi2Discard;
}

fmi2Status fmiGetStringStatus(ModelInstance& m, fmi2StatusKind, fmi2String*) {
  const char* label = "fmi2GetStringStatus";
  if (refusedForModelExchange(m, label)) return fmi2Error;
  fmiLog(m, fmi2Discard,
         "%s: not supported since asynchronous execution of fmiDoStep is not supported", label);
  return fmi2Discard;
}

}  // namespace velkor

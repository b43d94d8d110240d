// The mode state machine: the model call, initialisation, its exit, the
// co-simulation event update, Model Exchange terminate and reset.

#include "fmi/modes.hpp"

#include <cstring>

#include "core/work_arrays.hpp"
#include "fmi/cosimulation.hpp"
#include "fmi/finite_values.hpp"
#include "fmi/logging.hpp"
#include "fmi/model_exchange.hpp"
#include "fmi/result_generation.hpp"
#include "kernel/driver.hpp"
#include "kernel/instance_glue.hpp"
#include "kernel/model.hpp"

namespace velkor {

namespace {

bool inEventMode(InstanceMode mode) {
  return mode == InstanceMode::Event || mode == InstanceMode::EventIterating ||
         mode == InstanceMode::EventDone;
}

// The driver's success range (converged event calls) counts as 0.
std::int32_t mapSuccess(std::int32_t qiErr) {
  return qiErr >= QiErrEventDone && qiErr <= -990 ? QiErrOk : qiErr;
}

// One driver call on the instance's vectors with the instance's message
// route installed for its length. Without a block of its own the instance
// is the process's only one, and the plain entry runs on the default block.
// The driver takes the thread's record that the route was installed in, so
// that a model call looks it up once.
void runDriver(ModelInstance& m, std::int32_t demand) {
  std::int32_t demandLevel = demand;
  double time = m.time;
  ScopedMessageRoute route(fmiMessageRoute(m));
  if (m.modelData) {
    dsblockOnThread(&demandLevel, &m.computedLevel, &time, m.X, nullptr, m.U, m.DP, nullptr,
                    nullptr, m.F, m.Y, m.W, m.Z, m.callDuser, m.callIuser, m.SP, *m.modelData,
                    &m.QiErr, route.thread());
  } else {
    dsblock_(&demandLevel, &m.computedLevel, &time, m.X, nullptr, m.U, m.DP, nullptr, nullptr, m.F,
             m.Y, m.W, m.Z, m.callDuser, m.callIuser, m.SP, &m.QiErr);
  }
}

// An evaluation that computed a value that is not a finite number from
// finite ones (an overflow) has failed as an error in the equations fails:
// its values are not valid (fmi2Discard, as the getters answer), and the
// level it computed is not current.
void failOnNonFiniteResult(ModelInstance& m, std::int32_t demand) {
  NonFinite found{};
  if (!firstNonFiniteResult(m, demand, found)) return;
  m.QiErr = QiErrError;
  m.computedLevel = 0;
  fmiLog(m, fmi2Discard,
         "The model's equations gave %s = %g at time %g, which is not a finite number",
         resultText(found).text, found.value, m.time);
}

void logExplanation(ModelInstance& m) {
  fmiLog(m, fmi2Error, "%s\n%s\n",
         "Unless otherwise indicated by error messages, possible errors are (non-exhaustive):",
         "The model references external data that is not present on the target machine, at "
         "least not with the same location.");
}

}  // namespace

std::int32_t fmiCallModel(ModelInstance& m, std::int32_t demand, const char* label,
                          std::int32_t* converged) {
  InstanceModelData* block = m.modelData;
  const InstanceMode mode = m.mode;
  if (mode == InstanceMode::Instantiated || mode == InstanceMode::Initialization) {
    if (getEventPhase(block) == PhaseNormal) setEventPhase(block, PhaseEventCall);
  } else if (inEventMode(mode)) {
    if (m.firstEventIteration) {
      setEventPhase(block, PhaseFirstIteration);
      m.firstEventIteration = 0;
    } else if (getEventPhase(block) == PhaseNormal) {
      setEventPhase(block, PhaseEventCall);
    }
    demand = DemandEvent;
  }

  m.QiErr = QiErrOk;
  beforeModelCall(block, m.extraA, m.extraB);
  runDriver(m, demand);
  afterModelCall(block, m.extraA, m.extraB);
  if (converged) *converged = getEventPhase(block) == PhaseNormal ? 1 : 0;
  setEventPhase(block, PhaseNormal);
  m.inputsChanged = 0;
  m.QiErr = mapSuccess(m.QiErr);
  if (m.QiErr == QiErrOk && !resultsFinite(m, demand)) failOnNonFiniteResult(m, demand);
  if (m.QiErr != QiErrOk && label)
    fmiLog(m, fmi2Error, "%s: dsblock_ failed, QiErr = %d", label, m.QiErr);
  return m.QiErr;
}

std::int32_t fmiCallTerminalSection(ModelInstance& m) {
  m.QiErr = QiErrOk;
  beforeModelCall(m.modelData, m.extraA, m.extraB);
  runDriver(m, DemandTerminal);
  afterModelCall(m.modelData, m.extraA, m.extraB);
  m.QiErr = mapSuccess(m.QiErr);
  return m.QiErr;
}

fmi2Status fmiTerminateOnError(ModelInstance& m) {
  if (m.mode == InstanceMode::Instantiated)
    m.mode = InstanceMode::Terminated;
  else if (m.mode != InstanceMode::Terminated)
    isCoSimulation(m) ? fmiTerminateCS(m) : fmiTerminateME(m);
  return fmi2Error;
}

fmi2Status fmiEndAfterFailure(ModelInstance& m, const char* label) {
  fmiTerminateOnError(m);
  NonFinite found{};
  if (!firstNonFiniteHeld(m, found)) return fmi2Error;
  m.terminatedByModel = 1;
  fmiLog(m, fmi2Discard, "%s: not completed at time %g: %s = %g is not a finite number", label,
         m.time, resultText(found).text, found.value);
  return fmi2Discard;
}

// Initialisation is refused outside the instantiated mode, before anything
// changes: a refused call must neither move a running instance's time nor
// revive one that its model terminated.
namespace {
bool initializationRefused(ModelInstance& m) {
  if (m.mode == InstanceMode::Instantiated) return false;
  fmiLog(m, fmi2Error, "model cannot be initialized in current state(%d)",
         static_cast<int>(m.mode));
  return true;
}
}  // namespace

fmi2Status fmiInitialize(ModelInstance& m) {
  if (initializationRefused(m)) return fmi2Error;
  m.terminatedByModel = 0;
  initUserArrays(m.DUSER, m.IUSER);
  setInlineIntegration(m.modelData, 0);
  m.computedLevel = -1;
  setEventPhase(m.modelData, PhaseFirstIteration);
  if (fmiCallModel(m, DemandInitial, nullptr, nullptr) == QiErrOk) {
    if (m.resultGenerationOn) fmiResultSetup(m);
    return fmi2OK;
  }
  fmiLog(m, fmi2Error, "fmiInitialize: dsblock_ failed, QiErr = %d", m.QiErr);
  logExplanation(m);
  return fmiTerminateOnError(m);
}

fmi2Status fmiEnterInitializationModeME(ModelInstance& m) {
  const char* label = "fmi2EnterInitializationMode";
  fmiLog(m, fmi2OK, "%s...", label);
  const fmi2Status status = fmiInitialize(m);
  if (status != fmi2OK) return status;
  m.mode = InstanceMode::Initialization;
  fmiLog(m, fmi2OK, "%s completed", label);
  return fmi2OK;
}

fmi2Status fmiExitInitialization(ModelInstance& m, const char* label, InstanceMode target) {
  if (m.mode != InstanceMode::Initialization) {
    fmiLog(m, fmi2Error, "%s: may only called in initialization mode", label);
    return fmi2Error;
  }
  setEventPhase(m.modelData, PhaseExitInitialization);
  if (fmiCallModel(m, DemandInitial, nullptr, nullptr) != QiErrOk) return fmiTerminateOnError(m);
  setEventPhase(m.modelData, PhaseNormal);
  fmiResultRecord(m, true, false);
  m.mode = target;
  return fmi2OK;
}

fmi2Status fmiExitInitializationModeME(ModelInstance& m) {
  const char* label = "fmi2ExitInitializationMode";
  fmiLog(m, fmi2OK, "%s...", label);
  const fmi2Status status = fmiExitInitialization(m, label, InstanceMode::Event);
  if (status != fmi2OK) return status;
  m.firstEventIteration = 1;
  fmiLog(m, fmi2OK, "%s completed", label);
  return fmi2OK;
}

fmi2Status fmiInitializeSlave(ModelInstance& m, double tolerance, double startTime,
                              fmi2Boolean stopTimeDefined, double stopTime) {
  if (initializationRefused(m)) return fmi2Error;
  fmiMoveTime(m, startTime);
  const fmi2Status status = fmiInitialize(m);
  if (status != fmi2OK) return status;
  m.inputsChanged = 0;
  m.stopTime = stopTime;
  m.stopTimeDefined = stopTimeDefined ? 1 : 0;
  if (m.IUSER[InlineIntegration] == 0 && fmiCvodeSetup(m, tolerance) != 0) return fmi2Fatal;
  return fmi2OK;
}

fmi2Status fmiEventUpdate(ModelInstance& m, std::int32_t* terminated) {
  std::int32_t converged = 0;
  // Each call: success goes on, a terminate request ends the update at once.
  auto outcome = [&](std::int32_t qiErr) -> int {
    *terminated = 0;
    if (qiErr == QiErrOk) return 0;
    if (qiErr == QiErrTerminate) {
      fmiLog(m, fmi2OK, "event updating: simulation terminated by model");
      *terminated = 1;
      return 1;
    }
    fmiLog(m, fmi2Error, "event updating: dsblock_ failed, QiErr = %d", qiErr);
    fmiTerminateOnError(m);
    return 2;
  };
  if (m.IUSER[InlineIntegration] == 0) {
    const int result = outcome(fmiCallModel(m, DemandAuxiliaries, nullptr, &converged));
    if (result != 0) return result == 1 ? fmi2OK : fmi2Error;
  }
  setEventPhase(m.modelData, PhaseNormal);
  m.computedLevel = 0;
  const int result = outcome(fmiCallModel(m, DemandEvent, nullptr, &converged));
  if (result != 0) return result == 1 ? fmi2OK : fmi2Error;
  m.needsEvaluation = 1;
  m.newDiscreteStatesNeeded = converged ? 0 : 1;
  return fmi2OK;
}

fmi2Status fmiTerminateME(ModelInstance& m) {
  const char* label = "fmi2Terminate";
  if (m.mode == InstanceMode::Terminated) {
    fmiLog(m, fmi2Warning, "%s: already terminated, ignoring call", label);
    return fmi2Warning;
  }
  fmiLog(m, fmi2OK, "%s", label);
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
  fmiPrintBlockProfiling(m);
  fmiResultClose(m);
  m.mode = InstanceMode::Terminated;
  return status;
}

fmi2Status fmiReset(ModelInstance& m) {
  const char* label = "fmi2Reset";
  fmiLog(m, fmi2OK, "%s...", label);
  fmi2Status status = fmi2OK;
  switch (m.mode) {
    case InstanceMode::Instantiated:
      // Nothing has run, but the host may have set values since the
      // instance was made: they go back to the start values all the same.
    case InstanceMode::Terminated:
      break;
    default:
      status = isCoSimulation(m) ? fmiTerminateCS(m) : fmiTerminateME(m);
      if (status != fmi2OK && status != fmi2Warning) return status;
      break;
  }
  const fmi2CallbackFunctions& f = *m.functions;
  if (!m.startStrings && m.nsp != 0) {
    m.startStrings =
        static_cast<char**>(f.allocateMemory(static_cast<std::size_t>(m.nsp), sizeof(char*)));
    if (!m.startStrings) {
      fmiLog(m, fmi2Fatal, "%s failed: out of Memory", label);
      return fmi2Fatal;
    }
  }
  // Back to what a fresh instance has, so that the next run repeats a first
  // run exactly (sample ticks, event tables, work arrays, time included).
  fmiRestoreFreshState(m);
  std::int32_t qiErr = 0;
  declare_(m.X, m.DP, m.U, m.startStrings, &qiErr);
  for (std::uint64_t i = 0; i < m.nsp; ++i) {
    std::memset(m.SP[i], 0, StringSlotSize);
    if (m.startStrings[i]) std::strncpy(m.SP[i], m.startStrings[i], StringSlotSize - 1);
  }
  if (qiErr != 0) {
    fmiLog(m, fmi2Error, "%s: declare_ failed, QiErr = %d", label, qiErr);
    return fmiTerminateOnError(m);
  }
  m.mode = InstanceMode::Instantiated;
  m.needsEvaluation = 1;
  fmiLog(m, status, "%s completed", label);
  return status;
}

void fmiPrintBlockProfiling(ModelInstance& m) {
  std::int32_t count = 0;
  ProfilingEntry* entries = profilingEntries(m.modelData, &count);
  if (!entries || count <= 0) return;
  double overhead = 0;
  long calls = 0;
  int width = 14;
  bool any = false;
  for (std::int32_t i = 0; i < count; ++i) {
    const ProfilingEntry& e = entries[i];
    if (e.count <= 0) continue;
    overhead = any ? (e.smallest < overhead ? e.smallest : overhead) : e.smallest;
    any = true;
    calls += e.count;
    const int length = e.name ? static_cast<int>(strnlen(e.name, 100)) : 0;
    if (length > width) width = length;
  }
  if (!any) return;
  fmiLog(m, fmi2OK,
         "\nProfiling information for the blocks.\nEstimated overhead per call %11.2f[us] total "
         "%12.3f[s]\nthe estimated overhead has been subtracted below.\nName of block%*s, Block, "
         "Total CPU[s], Mean[us]    ( Min[us]    to Max[us]    ),   Called\n",
         overhead * 1e6, static_cast<double>(calls) * overhead, width - 13, "");
  for (std::int32_t i = 0; i < count; ++i) {
    const ProfilingEntry& e = entries[i];
    if (e.count <= 0) continue;
    const double net = e.total - e.count * overhead;
    fmiLogMessage(m, "", fmi2OK, "", "%-*.*s: %5d, %12.3f, %11.2f (%11.2f to %11.2f), %8d\n", width,
                  width, e.name ? e.name : "", i, net, net / e.count * 1e6,
                  (e.smallest - overhead) * 1e6, (e.largest - overhead) * 1e6, e.count);
  }
}

}  // namespace velkor

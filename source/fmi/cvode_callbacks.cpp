// The integration step and the functions CVODE calls back while it runs.

#include "fmi/cvode_callbacks.hpp"

#include <algorithm>
#include <cmath>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "core/work_arrays.hpp"
#include "fmi/cvode_integrator.hpp"
#include "fmi/logging.hpp"
#include "fmi/model_exchange.hpp"
#include "fmi/modes.hpp"
#include "fmi/result_generation.hpp"
#include "kernel/model.hpp"
#include "platform/processor_clock.hpp"

namespace velkor {

namespace {

constexpr double UnitRoundoff = 0x1p-52;
constexpr double SqrtUnitRoundoff = 0x1p-26;  // srur
constexpr double InitialStepScale = 0x1p-51;
constexpr double TimeScale = 0x1p-50;
constexpr int JacobianColumnTries = 5;
constexpr double JacobianRetryFactor = -5.0;
// CVODE checks its stop time with the product of two spans from its current
// time, which underflows to zero for spans below the square root of the
// smallest normal double: it then takes a stop time ahead as one behind.
constexpr double ShortestCvodeSpan = 0x1p-511;  // 2^-1022 is the smallest normal double

ModelInstance& instanceOf(void* data) { return *static_cast<ModelInstance*>(data); }
// Every vector here is a serial one: its data and length are read from the
// vector itself, without a call through its table of operations for each.
double* data(N_Vector v) { return NV_DATA_S(v); }
std::size_t length(N_Vector v) { return static_cast<std::size_t>(NV_LENGTH_S(v)); }

// The instance was terminated under a running CVODE call: every further
// callback fails at once, so that CVODE returns and the step can release
// the integrator.
bool stopped(const ModelInstance& m) {
  return m.mode == InstanceMode::Terminated || !m.csIntegrator || m.csIntegrator->releasePending;
}

// The instance evaluated at one of CVODE's trial points for the length of a
// callback: X points at CVODE's vector, time and inputs are those of the
// trial time; all three are put back on the way out.
struct TrialPoint {
  ModelInstance& m;
  double* savedStates;
  double savedTime;
  TrialPoint(ModelInstance& instance, double t, N_Vector y)
      : m(instance), savedStates(instance.X), savedTime(instance.time) {
    fmiCvodeExtrapolateInputs(m, t);
    m.X = data(y);
    m.computedLevel = 0;
    m.time = t;
  }
  ~TrialPoint() {
    fmiCvodeExtrapolateInputs(m, savedTime);
    m.time = savedTime;
    m.X = savedStates;
    // Y, W and F hold the trial point's values, not the instance's own.
    m.computedLevel = 0;
  }
  TrialPoint(const TrialPoint&) = delete;
  TrialPoint& operator=(const TrialPoint&) = delete;
};

// CVODE is running on the integrator for the length of one call.
struct BusyIntegrator {
  CSIntegrator& r;
  explicit BusyIntegrator(CSIntegrator& integrator) : r(integrator) { r.busy = 1; }
  ~BusyIntegrator() { r.busy = 0; }
  BusyIntegrator(const BusyIntegrator&) = delete;
  BusyIntegrator& operator=(const BusyIntegrator&) = delete;
};

// IUSER[DirectionalDerivativeBusy] is set while a Jacobian is formed.
struct JacobianBusy {
  std::int32_t& flag;
  explicit JacobianBusy(ModelInstance& m) : flag(m.IUSER[DirectionalDerivativeBusy]) { flag = 1; }
  ~JacobianBusy() { flag = 0; }
  JacobianBusy(const JacobianBusy&) = delete;
  JacobianBusy& operator=(const JacobianBusy&) = delete;
};

// The model's column groups: group count, then per group its size and its
// 1-based columns; the row table names for each group and row the column
// whose perturbation changes that derivative (0: none).
struct JacobianGroups {
  std::span<const std::int32_t> groups;
  std::span<const std::int32_t> rows;
};

JacobianGroups jacobianGroups() { return {theModel.jacobianGroups, theModel.jacobianRows}; }

void addCounter(ModelInstance& m, std::int32_t& total, int flag, long value, const char* name) {
  const long added = fmiCvodeCheckFlag(m, flag, name) ? -1 : value;
  total = static_cast<std::int32_t>(total + added);
}

// Minimum increment of the difference quotients: from CVODE's error
// weights, the current step and the size of the derivatives.
int fmiCvodeDQIncrement(ModelInstance& m, CSIntegrator& r, N_Vector fy, double& minInc) {
  if (fmiCvodeCheckFlag(m, CVodeGetErrWeights(r.cvodeMem, r.errorWeights), "CVodeGetErrWeights"))
    return 1;
  const double fnorm = N_VWrmsNorm(fy, r.errorWeights);
  double h = 0;
  if (fmiCvodeCheckFlag(m, CVodeGetCurrentStep(r.cvodeMem, &h), "CVodeGetCurrentStep")) return 1;
  minInc = fnorm != 0 ? 1000 * std::fabs(h) * UnitRoundoff * static_cast<double>(length(fy)) * fnorm
                      : 1.0;
  return 0;
}

double increment(double value, double minInc, double weight) {
  const double inc = std::max(SqrtUnitRoundoff * std::fabs(value), minInc / weight);
  return value < 0 ? -inc : inc;
}

// One right-hand-side evaluation per column group. 0, 1 (recoverable: the
// plain method may still succeed) or -1 (the instance is stopped).
int fmiCvodeGroupedDenseJac(ModelInstance& m, CSIntegrator& r, double t, N_Vector y, N_Vector fy,
                            SUNMatrix jacobian, double minInc, double* increments) {
  const JacobianGroups table = jacobianGroups();
  const std::size_t n = length(y);
  double* state = data(y);
  const double* weight = data(r.errorWeights);
  double* saved = data(r.jacobianYsave);
  const double* perturbed = data(r.jacobianFtemp);
  const double* base = data(fy);
  const std::int32_t groupCount = table.groups[0];
  if (table.rows.size() < static_cast<std::size_t>(groupCount) * n) return 1;
  std::size_t at = 1;
  for (std::int32_t g = 0; g < groupCount; ++g) {
    if (at >= table.groups.size()) return 1;
    const auto size = static_cast<std::size_t>(table.groups[at++]);
    if (at + size > table.groups.size()) return 1;
    const std::span<const std::int32_t> columns = table.groups.subspan(at, size);
    at += size;
    for (std::int32_t c : columns)
      if (c < 1 || static_cast<std::size_t>(c) > n) return 1;
    for (std::int32_t c : columns) {
      const std::size_t k = static_cast<std::size_t>(c - 1);
      saved[k] = state[k];
      state[k] += increment(saved[k], minInc, weight[k]);
      increments[k] = state[k] - saved[k];
    }
    const int result = fmiCvodeRhs(t, y, r.jacobianFtemp, &m);
    for (std::int32_t c : columns) state[c - 1] = saved[c - 1];
    if (result != 0) return result < 0 ? -1 : 1;
    const std::span<const std::int32_t> rows =
        table.rows.subspan(static_cast<std::size_t>(g) * n, n);
    for (std::size_t row = 0; row < n; ++row) {
      const std::int32_t c = rows[row];
      if (c <= 0 || static_cast<std::size_t>(c) > n) continue;
      const auto column = static_cast<sunindextype>(c - 1);
      SM_ELEMENT_D(jacobian, static_cast<sunindextype>(row), column) =
          (perturbed[row] - base[row]) / increments[c - 1];
    }
  }
  return 0;
}

// A vector lent to the columns of the Jacobian in turn; it gets its own
// data back at the end.
struct ColumnVector {
  N_Vector v;
  double* own;
  explicit ColumnVector(N_Vector vector) : v(vector), own(data(vector)) {}
  ~ColumnVector() { N_VSetArrayPointer(own, v); }
  ColumnVector(const ColumnVector&) = delete;
  ColumnVector& operator=(const ColumnVector&) = delete;
};

// Column by column, each with up to five increments. 0, 1 or -1 as above.
// `work` takes the perturbed derivatives, `column` is lent to each column.
int plainJacobian(ModelInstance& m, CSIntegrator& r, double t, N_Vector y, N_Vector fy,
                  SUNMatrix jacobian, double minInc, N_Vector work, N_Vector column) {
  const std::size_t n = length(y);
  double* state = data(y);
  const double* weight = data(r.errorWeights);
  ColumnVector lent(column);
  for (std::size_t j = 0; j < n; ++j) {
    N_VSetArrayPointer(SUNDenseMatrix_Column(jacobian, static_cast<sunindextype>(j)), column);
    const double yj = state[j];
    double inc = increment(yj, minInc, weight[j]);
    int result = 1;
    for (int attempt = 0; attempt < JacobianColumnTries && result > 0; ++attempt) {
      state[j] = yj + inc;
      inc = state[j] - yj;  // the increment actually applied
      result = fmiCvodeRhs(t, y, work, &m);
      if (result > 0) inc = inc / JacobianRetryFactor;
    }
    state[j] = yj;
    if (result != 0) return result;
    // The vector operation rather than its formula: with opposite factors
    // it forms (1 / inc) * (tmp1 - fy), one rounding fewer than the sum of
    // two products.
    N_VLinearSum(1 / inc, work, -1 / inc, fy, column);
  }
  return 0;
}

// CVODE towards tout as its normal mode would go, but one internal step at
// a time so that a step-stop request is seen after each step. tout is the
// stop time (set by the caller), so no step passes it and no root beyond it
// is reported.
int advance(ModelInstance& m, CSIntegrator& r, double tout, double& tret) {
  for (long steps = 0; steps < MaxInternalSteps; ++steps) {
    const int flag = CVode(r.cvodeMem, tout, r.y, &tret, CV_ONE_STEP);
    if (flag < 0 || flag == CV_ROOT_RETURN) return flag;
    if (fmiCvodeStepStop(&m)) return CV_ROOT_RETURN;
    if (flag == CV_TSTOP_RETURN) return CV_SUCCESS;
  }
  return CV_TOO_MUCH_WORK;
}

// The outputs before an integration call: the base of the output
// derivatives. A failure has been logged; the old outputs stay. Outputs
// that the last model call left current (the event update before the step,
// as a rule) are taken as they are: evaluating them again at the same time,
// states and inputs gives the same values.
void fetchOutputs(ModelInstance& m, CSIntegrator& r) {
  if (m.computedLevel < DemandOutputs &&
      fmiCallModel(m, DemandOutputs, "fetching current output", nullptr) != QiErrOk)
    return;
  std::copy(m.Y, m.Y + m.ny, r.savedOutputs);
  r.savedOutputTime = m.time;
}

// A root of the event indicators or a step-stop request at tret: the inputs
// hold their values there, the event update runs and CVODE restarts.
StepResult handleRoot(ModelInstance& m, CSIntegrator& r, double tret) {
  fmiCvodeExtrapolateInputs(m, tret);
  r.inputDerivativesActive = 0;
  fmiMoveTime(m, tret);
  fmiResultRecord(m, true, false);
  std::int32_t terminated = 0;
  // A failed update has terminated the instance and released the integrator.
  if (fmiEventUpdate(m, &terminated) != fmi2OK) return StepResult::Failed;
  fmiResultRecord(m, true, false);
  if (terminated) return StepResult::Terminated;
  fmiCvodeCollectStatistics(m, r.statistics);
  if (fmiCvodeCheckFlag(m, CVodeReInit(r.cvodeMem, m.time, r.y), "CVodeReInit"))
    return StepResult::Failed;
  return StepResult::Reached;
}

// A span too short for CVODE to take at all (a first step of 1e-300 s, or a
// clock that starts at 1e-200 s): over it the states move by their
// derivatives times the span, far below their rounding. One explicit Euler
// step takes them there; CVODE restarts at its end.
StepResult crossShortSpan(ModelInstance& m, CSIntegrator& r, double tout) {
  fetchOutputs(m, r);
  int rhs = 0;
  {
    BusyIntegrator busy(r);
    rhs = fmiCvodeRhs(m.time, r.y, r.jacobianFtemp, &m);
  }
  if (r.releasePending) {
    // The evaluation terminated the instance; its integrator goes now.
    fmiCvodePrintStatistics(m);
    return StepResult::Failed;
  }
  if (rhs != 0) return StepResult::Failed;
  N_VLinearSum(1.0, r.y, tout - m.time, r.jacobianFtemp, r.y);
  fmiCvodeCollectStatistics(m, r.statistics);
  if (fmiCvodeCheckFlag(m, CVodeReInit(r.cvodeMem, tout, r.y), "CVodeReInit"))
    return StepResult::Failed;
  r.statistics.externalSteps += 1;
  return StepResult::Reached;
}

}  // namespace

std::int32_t fmiCvodeGroupCount() {
  const JacobianGroups table = jacobianGroups();
  return table.groups.empty() ? 0 : std::max(table.groups[0], 0);
}

StepResult integration_step(ModelInstance& m, double& tout, StepEvents& events) {
  CSIntegrator& r = *m.csIntegrator;
  if (tout - m.time < ShortestCvodeSpan) return crossShortSpan(m, r, tout);
  bool explicitFirstStep = false;
  for (;;) {
    fetchOutputs(m, r);
    if (fmiCvodeCheckFlag(m, CVodeSetStopTime(r.cvodeMem, tout), "CVodeSetStopTime"))
      return StepResult::Failed;
    double tret = m.time;
    int flag = 0;
    {
      BusyIntegrator busy(r);
      flag = advance(m, r, tout, tret);
    }
    if (r.releasePending) {
      // The instance was terminated from inside a callback; CVODE has now
      // returned, so its integrator can go.
      fmiCvodePrintStatistics(m);
      return StepResult::Failed;
    }
    if (explicitFirstStep) {
      // The explicit first step was for that one call; later restarts choose
      // their own again.
      explicitFirstStep = false;
      if (fmiCvodeCheckFlag(m, CVodeSetInitStep(r.cvodeMem, 0.0), "CVodeSetInitStep"))
        return StepResult::Failed;
    }
    switch (flag) {
      case CV_TOO_CLOSE: {
        double h = 0;
        if (fmiCvodeCheckFlag(m, CVodeGetCurrentStep(r.cvodeMem, &h), "CVodeGetCurrentStep"))
          return StepResult::Failed;
        if (h == 0) h = (std::max(std::fabs(tout), std::fabs(m.time)) + 1) * InitialStepScale;
        fmiLog(m, fmi2OK,
               "Internal step too small at t = %f, setting initial step size explicitly to %.16e",
               m.time, h);
        if (fmiCvodeCheckFlag(m, CVodeSetInitStep(r.cvodeMem, h), "CVodeSetInitStep"))
          return StepResult::Failed;
        explicitFirstStep = true;
        continue;
      }
      case CV_SUCCESS:
        if (std::fabs(tret) - std::fabs(tout) > (std::fabs(m.time) + 1) * TimeScale) {
          fmiLog(m, fmi2Error, "Internal step error: tret = %.16e  !=  tout = %.16e", tret, tout);
          return StepResult::Failed;
        }
        r.statistics.externalSteps += 1;
        return StepResult::Reached;
      case CV_ROOT_RETURN: {
        if (!events.count(tret)) return StepResult::TooManyEvents;
        const StepResult result = handleRoot(m, r, tret);
        if (result != StepResult::Reached) return result;
        // A time event that the update asked for before tout is handled at
        // its time: the integration stops there.
        const double next = m.DUSER[NextTimeEvent];
        if (next > m.time && next < tout) tout = next;
        if (m.time < tout) continue;      // on towards tout
        r.statistics.externalSteps += 1;  // the event fell on tout itself
        return StepResult::Reached;
      }
      default:
        fmiCvodeCheckFlag(m, flag, "CVode");
        return StepResult::Failed;
    }
  }
}

void fmiCvodeExtrapolateInputs(ModelInstance& m, double t) {
  const CSIntegrator* r = m.csIntegrator;
  if (!r || !r->inputDerivativesActive) return;
  for (std::uint64_t i = 0; i < m.nu; ++i)
    m.U[i] = (t - r->inputBaseTime) * r->inputSlopes[i] + r->inputBaseValues[i];
}

void fmiCvodeSetInputBase(ModelInstance& m, std::uint64_t index) {
  CSIntegrator* r = m.csIntegrator;
  if (r && r->inputBaseValues && index < m.nu) r->inputBaseValues[index] = m.U[index];
}

int fmiCvodeRhs(double t, N_Vector y, N_Vector ydot, void* instance) {
  try {
    ModelInstance& m = instanceOf(instance);
    if (stopped(m)) return -1;
    fmi2Status status;
    {
      TrialPoint trial(m, t, y);
      status = fmiGetDerivatives(m, data(ydot), length(ydot));
    }
    if (status <= fmi2Warning) return 0;
    return stopped(m) ? -1 : 1;
  } catch (...) {
    return -1;
  }
}

int fmiCvodeRootFunction(double t, N_Vector y, double* gout, void* instance) {
  try {
    ModelInstance& m = instanceOf(instance);
    if (stopped(m)) return -1;
    fmi2Status status;
    {
      TrialPoint trial(m, t, y);
      status = fmiGetEventIndicators(m, gout, static_cast<std::size_t>(m.nz));
    }
    return status <= fmi2Warning ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int fmiCvodeStepStop(void* instance) {
  return instanceOf(instance).IUSER[StepStopRequest] != 0 ? 1 : 0;
}

int fmiCvodeDenseJac(double t, N_Vector y, N_Vector fy, SUNMatrix jacobian, void* instance,
                     N_Vector tmp1, N_Vector tmp2, N_Vector tmp3) {
  try {
    ModelInstance& m = instanceOf(instance);
    if (stopped(m)) return -1;
    CSIntegrator& r = *m.csIntegrator;
    double minInc = 0;
    if (fmiCvodeDQIncrement(m, r, fy, minInc) != 0) return 1;
    JacobianBusy busy(m);
    const bool grouped =
        fmiCvodeGroupCount() > 0 && length(y) == static_cast<std::size_t>(theModel.shape.nx);
    if (grouped) {
      const int result = fmiCvodeGroupedDenseJac(m, r, t, y, fy, jacobian, minInc, data(tmp3));
      if (result <= 0) return result;
    }
    // Without groups, or when the grouped evaluation failed: every column
    // anew.
    return plainJacobian(m, r, t, y, fy, jacobian, minInc, tmp1, tmp2);
  } catch (...) {
    return -1;
  }
}

void fmiCvodeCollectStatistics(ModelInstance& m, CSStatistics& s) {
  const CSIntegrator* r = m.csIntegrator;
  if (!r || !r->cvodeMem) return;
  void* mem = r->cvodeMem;
  long value = 0;
  int flag = CVodeGetNumRhsEvals(mem, &value);
  addCounter(m, s.rhsEvaluations, flag, value, "CVodeGetNumRhsEvals");
  flag = CVodeGetNumNonlinSolvIters(mem, &value);
  addCounter(m, s.nonlinearIterations, flag, value, "CVodeGetNumNonlinSolvIters");
  flag = CVodeGetNumNonlinSolvConvFails(mem, &value);
  addCounter(m, s.nonlinearConvergenceFailures, flag, value, "CVodeGetNumNonlinSolvConvFails");
  flag = CVodeGetNumGEvals(mem, &value);
  addCounter(m, s.rootEvaluations, flag, value, "CVodeGetNumGEvals");
  flag = CVodeGetNumJacEvals(mem, &value);
  // A restart clears CVODE's own counters but leaves the linear solver's
  // Jacobian count until the next integration starts: after a restart with
  // no set-up of the linear solver since, that count was collected before.
  long setups = 0;
  if (flag >= 0 && CVodeGetNumLinSolvSetups(mem, &setups) >= 0 && setups == 0) value = 0;
  // Reported under the name of the direct solver's counter.
  addCounter(m, s.jacobianEvaluations, flag, value, "CVDlsGetNumJacEvals");
  flag = CVodeGetNumSteps(mem, &value);
  addCounter(m, s.internalSteps, flag, value, "CVodeGetNumSteps");
}

void fmiCvodePrintStatistics(ModelInstance& m) {
  CSIntegrator* r = m.csIntegrator;
  if (!r) return;
  if (r->busy) {
    r->releasePending = 1;
    return;
  }
  if (r->cvodeMem) {
    CSStatistics& s = r->statistics;
    s.cpuTime = (static_cast<float>(cpuClock()) - s.cpuTime) / 1000.0f;
    fmiCvodeCollectStatistics(m, s);
    double factor = 0;
    if (CVodeGetTolScaleFactor(r->cvodeMem, &factor) < 0) factor = -1.0;
    fmiLog(m, fmi2OK,
           "Sundials CVode Statistics\n"
           "    Stop time                                : %.2f s\n"
           "    Simulation time                          : %.2f s\n"
           "    Number of external steps                 : %d\n"
           "    Number of internal steps                 : %d\n"
           "    Number of non-linear iterations          : %ld\n"
           "    Number of non-linear convergence failures: %ld\n"
           "    Number of f function evaluations         : %ld\n"
           "    Number of g function evaluations         : %ld\n"
           "    Number of Jacobian-evaluations (direct)  : %ld\n"
           "    Suggested tolerance scale factor         : %.1f\n"
           "    Grouping used                            : %s\n",
           m.time, static_cast<double>(s.cpuTime), s.externalSteps, s.internalSteps,
           static_cast<long>(s.nonlinearIterations),
           static_cast<long>(s.nonlinearConvergenceFailures), static_cast<long>(s.rhsEvaluations),
           static_cast<long>(s.rootEvaluations), static_cast<long>(s.jacobianEvaluations), factor,
           fmiCvodeGroupCount() > 0 ? "yes" : "no");
    fmiLog(m, fmi2OK,
           "Rejected count\n"
           "    Number of external steps                 : %d\n"
           "    Number of internal steps                 : %d\n"
           "    Number of f function evaluations         : %d\n"
           "    Number of Jac function evaluations       : %d\n",
           s.rejectedExternalSteps, s.rejectedInternalSteps, s.rejectedRhsEvaluations,
           s.rejectedJacobianEvaluations);
  }
  fmiCvodeFreeIntegrator(m, m);
}

void fmiCvodeFreeState(ModelInstance& m, ModelInstance& state) { fmiCvodeFreeIntegrator(m, state); }

}  // namespace velkor

// Set-up, restart, copy and release of the co-simulation integrator, the
// checker of SUNDIALS results, CVODE's error handler and error weights.

#include "fmi/cvode_integrator.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "core/work_arrays.hpp"
#include "fmi/cvode_callbacks.hpp"
#include "fmi/logging.hpp"
#include "fmi/modes.hpp"
#include "platform/processor_clock.hpp"

namespace velkor {

namespace {

constexpr double NonlinearConvergenceCoefficient = 0.1;
constexpr int MaxNonlinearIterations = 3;
constexpr int MaxErrorTestFailures = 15;
constexpr const char* DenseSolverName = "CVDense";
constexpr const char* DenseJacobianName = "CVDlsSetDenseJacFn";

template <typename T>
T* allocate(const ModelInstance& m, std::uint64_t count) {
  return static_cast<T*>(m.functions->allocateMemory(static_cast<std::size_t>(count), sizeof(T)));
}

void release(const ModelInstance& m, void* block) {
  if (block) m.functions->freeMemory(block);
}

// Every vector here is a serial one: its data and length are read from the
// vector itself, without a call through its table of operations for each.
double* data(N_Vector v) { return NV_DATA_S(v); }
std::size_t length(N_Vector v) { return static_cast<std::size_t>(NV_LENGTH_S(v)); }

// Copies the contents of one vector into another of (normally) the same
// length; each may live in its own SUNDIALS context.
void copyVector(N_Vector to, N_Vector from) {
  if (!to || !from) return;
  std::memcpy(data(to), data(from), std::min(length(to), length(from)) * sizeof(double));
}

// The result of a SUNDIALS call outside CVODE, whose codes CVODE cannot
// name: logged with its number.
void checkStatus(ModelInstance& m, int flag, const char* function) {
  if (flag == 0) return;
  fmiLog(m, fmi2Error, "SUNDIALS_ERROR: %s() failed with flag = %d", function, flag);
}

N_Vector newZeroVector(sunindextype n, SUNContext context) {
  N_Vector v = N_VNew_Serial(n, context);
  if (v) N_VConst(0.0, v);
  return v;
}

// The steps of fmiCvodeSetup after the record exists; every failure has
// been logged when this returns 1.
// CVODE on the states, its messages routed to the host, the model as its
// right-hand side.
bool createSolver(ModelInstance& m, CSIntegrator& r, sunindextype n) {
  const int created = SUNContext_Create(nullptr, &r.context);
  if (created != 0) {
    checkStatus(m, created, "SUNContext_Create");
    return false;
  }
  r.y = N_VMake_Serial(n, m.X, r.context);
  if (fmiCvodeCheckFlag(m, r.y, "N_VMake_Serial")) return false;
  r.cvodeMem = CVodeCreate(CV_BDF, r.context);
  if (fmiCvodeCheckFlag(m, r.cvodeMem, "CVodeCreate")) return false;
  void* mem = r.cvodeMem;
  // The handler goes in first, so that CVODE's own texts about the rest of
  // the set-up reach the host's logger rather than the standard error.
  if (fmiCvodeCheckFlag(m, CVodeSetErrHandlerFn(mem, fmiCvodeErrorHandler, &m),
                        "CVodeSetErrHandlerFn") ||
      fmiCvodeCheckFlag(m, CVodeInit(mem, fmiCvodeRhs, m.time, r.y), "CVodeInit") ||
      fmiCvodeCheckFlag(m, CVodeSetUserData(mem, &m), "CVodeSetUserData"))
    return false;
  return true;
}

// The tolerances per state from the state nominals; a tolerance that is
// not a positive finite number means the default.
void fillTolerances(const ModelInstance& m, CSIntegrator& r, double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) tolerance = DefaultTolerance;
  for (std::uint64_t i = 0; i < m.nx; ++i) {
    const double nominal = m.stateNominals[i];
    // A negative nominal asks for a purely absolute tolerance.
    data(r.absTol)[i] = (nominal >= 0 ? nominal : -nominal) * tolerance;
    data(r.relTol)[i] = nominal >= 0 ? tolerance : 0.0;
  }
}

// Tolerances from the state nominals, the convergence coefficient and the
// root functions on the event indicators.
bool setTolerances(ModelInstance& m, CSIntegrator& r, sunindextype n, double tolerance) {
  void* mem = r.cvodeMem;
  r.absTol = N_VNew_Serial(n, r.context);
  if (fmiCvodeCheckFlag(m, r.absTol, "N_VNew_Serial")) return false;
  r.relTol = N_VNew_Serial(n, r.context);
  if (fmiCvodeCheckFlag(m, r.relTol, "N_VNew_Serial")) return false;
  fillTolerances(m, r, tolerance);
  if (fmiCvodeCheckFlag(m, CVodeWFtolerances(mem, fmiCvodeErrorWeights), "CVodeWFtolerances") ||
      fmiCvodeCheckFlag(m, CVodeSetNonlinConvCoef(mem, NonlinearConvergenceCoefficient),
                        "CVodeSetNonlinConvCoef") ||
      fmiCvodeCheckFlag(m, CVodeRootInit(mem, static_cast<int>(m.nz), fmiCvodeRootFunction),
                        "CVodeRootInit"))
    return false;
  return true;
}

bool attachDenseSolver(ModelInstance& m, CSIntegrator& r, sunindextype n) {
  void* mem = r.cvodeMem;
  // The dense direct solver is three calls in this CVODE; a failure of any
  // of them is reported under the one name the host knows it by, likewise
  // the Jacobian function.
  r.jacobian = SUNDenseMatrix(n, n, r.context);
  if (fmiCvodeCheckFlag(m, r.jacobian, DenseSolverName)) return false;
  r.linearSolver = SUNLinSol_Dense(r.y, r.jacobian, r.context);
  if (fmiCvodeCheckFlag(m, r.linearSolver, DenseSolverName) ||
      fmiCvodeCheckFlag(m, CVodeSetLinearSolver(mem, r.linearSolver, r.jacobian),
                        DenseSolverName) ||
      fmiCvodeCheckFlag(m, CVodeSetJacFn(mem, fmiCvodeDenseJac), DenseJacobianName) ||
      fmiCvodeCheckFlag(m, CVodeSetMaxNumSteps(mem, MaxInternalSteps), "CVodeSetMaxNumSteps") ||
      fmiCvodeCheckFlag(m, CVodeSetMaxNonlinIters(mem, MaxNonlinearIterations),
                        "CVodeSetMaxNonlinIters") ||
      fmiCvodeCheckFlag(m, CVodeSetMaxErrTestFails(mem, MaxErrorTestFailures),
                        "CVodeSetMaxErrTestFails"))
    return false;
  return true;
}

// The vectors of the difference Jacobian and the error weights, and the
// input and output arrays of a step.
bool allocateStepArrays(ModelInstance& m, CSIntegrator& r, sunindextype n) {
  r.jacobianFtemp = newZeroVector(n, r.context);
  if (fmiCvodeCheckFlag(m, r.jacobianFtemp, "N_VNew_Serial")) return false;
  r.jacobianYsave = newZeroVector(n, r.context);
  if (fmiCvodeCheckFlag(m, r.jacobianYsave, "N_VNew_Serial")) return false;
  r.errorWeights = newZeroVector(n, r.context);
  if (fmiCvodeCheckFlag(m, r.errorWeights, "N_VNew_Serial")) return false;

  m.IUSER[InlineRestartCheck] = 0;
  r.inputSlopes = allocate<double>(m, m.nu + 1);
  r.inputBaseValues = allocate<double>(m, m.nu + 1);
  r.savedOutputs = allocate<double>(m, m.ny + 1);
  if (!r.inputSlopes || !r.inputBaseValues || !r.savedOutputs) {
    fmiLog(m, fmi2Error, "memory allocation failed");
    return false;
  }
  return true;
}

// A number for each set-up in the process; 0 is none.
std::uint64_t newRun() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

std::int32_t buildIntegrator(ModelInstance& m, CSIntegrator& r, double tolerance) {
  const auto n = static_cast<sunindextype>(m.nx);
  if (!createSolver(m, r, n) || !setTolerances(m, r, n, tolerance) || !attachDenseSolver(m, r, n) ||
      !allocateStepArrays(m, r, n))
    return 1;
  r.inputDerivativesActive = 0;
  // Output derivatives before the first step estimate over an empty
  // interval (and say so) rather than over the distance to time 0.
  r.savedOutputTime = m.time;
  r.statistics = CSStatistics{};
  r.statistics.cpuTime = static_cast<float>(cpuClock());
  r.run = newRun();
  return 0;
}

// The counters after a restore. `done` is all this integrator has counted
// up to the restore; `kept` is its work that the restored run stands on:
// what a state of its own set-up counted when it was taken, none for a state
// of another integrator. The rest of its work is rejected from now on. That
// is the work since the state was taken, less any that an earlier restore
// rejected already; a state taken on a stretch that an earlier restore went
// back from takes that stretch up again. So the rejected counters are all it
// did less what it keeps, and never negative.
CSStatistics restoredStatistics(const CSStatistics& done, const CSStatistics& kept) {
  CSStatistics s = kept;
  s.cpuTime = done.cpuTime;  // the processor time of this integrator, since its set-up
  s.rejectedExternalSteps = done.rejectedExternalSteps + done.externalSteps - kept.externalSteps;
  s.rejectedInternalSteps = done.rejectedInternalSteps + done.internalSteps - kept.internalSteps;
  s.rejectedRhsEvaluations =
      done.rejectedRhsEvaluations + done.rhsEvaluations - kept.rhsEvaluations;
  s.rejectedJacobianEvaluations = done.rejectedJacobianEvaluations;
  return s;
}

// A restored point without integrator data: it came with no input slopes
// and no outputs of an earlier time, so none of the instance's own apply.
// The output derivatives have no interval until the next step.
void restartAtRestoredPoint(ModelInstance& m, CSIntegrator& r) {
  r.inputDerivativesActive = 0;
  std::fill_n(r.inputSlopes, m.nu, 0.0);
  std::copy_n(m.U, m.nu, r.inputBaseValues);
  r.inputBaseTime = m.time;
  std::copy_n(m.Y, m.ny, r.savedOutputs);
  r.savedOutputTime = m.time;
  fillTolerances(m, r, m.toleranceDefined ? m.tolerance : DefaultTolerance);
}

// A run is in progress from initialisation to terminate: only then does a
// co-simulation instance hold an integrator.
bool runInProgress(InstanceMode mode) {
  return mode != InstanceMode::Instantiated && mode != InstanceMode::Terminated;
}

}  // namespace

std::int32_t fmiCvodeSetup(ModelInstance& m, double tolerance) {
  if (m.csIntegrator) fmiCvodeFreeIntegrator(m, m);
  if (m.nx == 0) {
    // One dummy state with derivative 0 carries a model without states.
    m.nx = 1;
    m.X[0] = 0;
    m.stateNominals[0] = 1;
  }
  CSIntegrator* r = allocate<CSIntegrator>(m, 1);
  if (!r) {
    fmiLog(m, fmi2Error, "memory allocation failed");
    return 1;
  }
  m.csIntegrator = r;
  if (buildIntegrator(m, *r, tolerance) != 0) {
    // Once the integrator is complete but for its arrays, a failure prints
    // its statistics on the way out, like a terminate; before that there
    // is nothing to report.
    if (r->errorWeights)
      fmiCvodePrintStatistics(m);
    else
      fmiCvodeFreeIntegrator(m, m);
    return 1;
  }
  return 0;
}

std::int32_t fmiCvodeReInit(ModelInstance& m, bool collect) {
  CSIntegrator* r = m.csIntegrator;
  if (!r || !r->cvodeMem) {
    fmiLog(m, fmi2Error, "SUNDIALS_ERROR: %s() failed - returned NULL pointer", "CVodeReInit");
    return 1;
  }
  if (collect) fmiCvodeCollectStatistics(m, r->statistics);
  return fmiCvodeCheckFlag(m, CVodeReInit(r->cvodeMem, m.time, r->y), "CVodeReInit");
}

std::int32_t fmiCvodeCopyIntegrator(ModelInstance& m, ModelInstance& destination,
                                    const ModelInstance& source) {
  const CSIntegrator* s = source.csIntegrator;
  if (!s) return 0;
  CSIntegrator* d = destination.csIntegrator;
  auto fail = [&] {
    fmiLog(m, fmi2Error, "memory allocation failed");
    fmiCvodeFreeIntegrator(m, destination);
    return 1;
  };
  if (!d) {
    d = allocate<CSIntegrator>(m, 1);
    if (!d) return fail();
    destination.csIntegrator = d;
    const auto n = static_cast<sunindextype>(length(s->y));
    if (SUNContext_Create(nullptr, &d->context) != 0) return fail();
    for (N_Vector* v :
         {&d->y, &d->absTol, &d->relTol, &d->errorWeights, &d->jacobianFtemp, &d->jacobianYsave}) {
      *v = newZeroVector(n, d->context);
      if (!*v) return fail();
    }
  }
  copyVector(d->absTol, s->absTol);
  copyVector(d->relTol, s->relTol);
  copyVector(d->errorWeights, s->errorWeights);
  copyVector(d->jacobianFtemp, s->jacobianFtemp);
  copyVector(d->jacobianYsave, s->jacobianYsave);

  // The slopes and bases travel whether or not they are in use, so that a
  // restored instance holds what it held when the state was taken.
  d->inputDerivativesActive = s->inputDerivativesActive;
  d->inputBaseTime = s->inputBaseTime;
  const std::uint64_t nu = std::min(source.nu, destination.nu);
  if (!d->inputSlopes) d->inputSlopes = allocate<double>(m, destination.nu + 1);
  if (!d->inputBaseValues) d->inputBaseValues = allocate<double>(m, destination.nu + 1);
  if (!d->inputSlopes || !d->inputBaseValues) return fail();
  if (s->inputSlopes && s->inputBaseValues) {
    std::memcpy(d->inputSlopes, s->inputSlopes, nu * sizeof(double));
    std::memcpy(d->inputBaseValues, s->inputBaseValues, nu * sizeof(double));
  }

  if (!d->savedOutputs) d->savedOutputs = allocate<double>(m, destination.ny + 1);
  if (!d->savedOutputs) return fail();
  if (s->savedOutputs)
    std::memcpy(d->savedOutputs, s->savedOutputs,
                std::min(source.ny, destination.ny) * sizeof(double));
  d->savedOutputTime = s->savedOutputTime;
  return 0;
}

void fmiCvodeFreeIntegrator(ModelInstance& m, ModelInstance& owner) {
  CSIntegrator* r = owner.csIntegrator;
  if (!r) return;
  if (r->busy) {
    // CVODE is running on it: the stepping code releases it on return.
    r->releasePending = 1;
    return;
  }
  if (r->cvodeMem) CVodeFree(&r->cvodeMem);
  if (r->linearSolver) checkStatus(m, SUNLinSolFree(r->linearSolver), "SUNLinSolFree");
  if (r->jacobian) SUNMatDestroy(r->jacobian);
  for (N_Vector v :
       {r->y, r->absTol, r->relTol, r->errorWeights, r->jacobianFtemp, r->jacobianYsave})
    if (v) N_VDestroy(v);  // y does not own the instance's X
  if (r->context) checkStatus(m, SUNContext_Free(&r->context), "SUNContext_Free");
  release(m, r->savedOutputs);
  release(m, r->inputSlopes);
  release(m, r->inputBaseValues);
  release(m, r);
  owner.csIntegrator = nullptr;
}

fmi2Status fmiCvodeSaveState(ModelInstance& m, ModelInstance& state) {
  if (!m.csIntegrator) {
    // A state taken before initialisation or after terminate holds no
    // integrator data, also when it held some from an earlier save.
    fmiCvodeFreeIntegrator(m, state);
    return fmi2OK;
  }
  if (fmiCvodeCopyIntegrator(m, state, m) != 0) return fmi2Error;
  CSStatistics statistics = m.csIntegrator->statistics;
  fmiCvodeCollectStatistics(m, statistics);
  state.csIntegrator->statistics = statistics;
  state.csIntegrator->run = m.csIntegrator->run;
  return fmi2OK;
}

fmi2Status fmiCvodeRestoreState(ModelInstance& state, ModelInstance& m) {
  if (!runInProgress(m.mode)) {
    // Restored to before initialisation or after terminate: the instance
    // holds no integrator there, as after a reset or a terminate.
    fmiCvodeFreeIntegrator(m, m);
    return fmi2OK;
  }
  if (!m.csIntegrator) {
    // A fresh or terminated instance takes up the state's run: it needs an
    // integrator of its own (on the dummy state for a model without states).
    const double tolerance = state.toleranceDefined ? state.tolerance : DefaultTolerance;
    if (fmiCvodeSetup(m, tolerance) != 0) return fmiTerminateOnError(m);
  }
  CSIntegrator& r = *m.csIntegrator;
  // The work so far includes CVODE's own counters since its last restart,
  // which the restart below clears.
  CSStatistics done = r.statistics;
  fmiCvodeCollectStatistics(m, done);
  if (const CSIntegrator* saved = state.csIntegrator) {
    if (fmiCvodeCopyIntegrator(m, m, state) != 0) return fmiTerminateOnError(m);
    r.statistics =
        restoredStatistics(done, saved->run == r.run ? saved->statistics : CSStatistics{});
  } else {
    // Nothing says which of the work the restored run stands on: none of it
    // is counted as rejected.
    restartAtRestoredPoint(m, r);
    r.statistics = done;
  }
  // An integrator that cannot be restarted at the restored point cannot
  // go on from it: the restore did not complete, and the instance ends as
  // after any other failed restart.
  if (fmiCvodeReInit(m, false) != 0) return fmiTerminateOnError(m);
  return fmi2OK;
}

std::int32_t fmiCvodeCheckFlag(ModelInstance& m, const void* pointer, const char* function) {
  if (pointer) return 0;
  fmiLog(m, fmi2Error, "SUNDIALS_ERROR: %s() failed - returned NULL pointer", function);
  return 1;
}

std::int32_t fmiCvodeCheckFlag(ModelInstance& m, int flag, const char* function) {
  if (flag >= 0) return 0;
  char* name = CVodeGetReturnFlagName(flag);
  fmiLog(m, fmi2Error, "SUNDIALS_ERROR: %s() failed with flag = %s", function, name ? name : "?");
  std::free(name);
  return 1;
}

void fmiCvodeErrorHandler(int errorCode, const char* module, const char* function, char* message,
                          void* instance) {
  // The integration step handles a target too close to start from by
  // setting the first step itself: that is no warning for the host.
  if (errorCode == CV_TOO_CLOSE || !instance) return;
  try {
    ModelInstance& m = *static_cast<ModelInstance*>(instance);
    char* name = CVodeGetReturnFlagName(errorCode);
    fmiLog(m, fmi2Warning, "%s: %s failed with %s:\n %s", module ? module : "",
           function ? function : "", name ? name : "?", message ? message : "");
    std::free(name);
  } catch (...) {
    // Nothing may unwind into CVODE.
  }
}

int fmiCvodeErrorWeights(N_Vector y, N_Vector ewt, void* instance) {
  const CSIntegrator* r = static_cast<ModelInstance*>(instance)->csIntegrator;
  if (!r || !r->absTol || !r->relTol) return -1;
  const std::size_t n = length(y);
  if (length(ewt) != n || length(r->relTol) != n || length(r->absTol) != n) return -1;
  const double* state = data(y);
  const double* relative = data(r->relTol);
  const double* absolute = data(r->absTol);
  double* weights = data(ewt);
  for (std::size_t i = 0; i < n; ++i) {
    const double scale = std::fabs(state[i]) * relative[i] + absolute[i];
    if (!(scale > 0)) return -1;
    weights[i] = 1.0 / scale;
  }
  return 0;
}

}  // namespace velkor

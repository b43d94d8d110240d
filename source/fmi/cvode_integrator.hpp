// The co-simulation integrator of an instance: CVODE (BDF, Newton, dense
// direct solver with the unit's own Jacobian, root finding on the event
// indicators) and what the instance keeps beside it.
//
// A `CSIntegrator` comes from the host's allocateMemory and goes back through
// its freeMemory, like its input and output arrays; the vectors, the CVODE
// memory and the SUNDIALS context belong to SUNDIALS. A live integrator wraps
// the instance's `X` in `y`, so CVODE's solution lands in `X` without a copy.
// A copy held by an FMU state has vectors of its own and no CVODE memory.
// Every SUNDIALS result is checked; a failure is logged through the instance
// and reported by result (1 or fmi2Error), never by an exception.
#pragma once

#include <cstdint>

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

#include "fmi/instance.hpp"

namespace velkor {

// Counters of one integrator, from its set-up to the print at terminate.
// CVODE starts its own counters afresh at every restart, so they are added
// in before each restart and before the print. The counters hold the work
// of this integrator that the run it is on still stands on; the rejected
// ones the work it did that a restored state threw away. Together they are
// all it did, whatever states it was given.
struct CSStatistics {
  std::int32_t externalSteps;  // integration calls that reached their target
  std::int32_t internalSteps;
  std::int32_t rhsEvaluations;
  std::int32_t nonlinearIterations;
  std::int32_t nonlinearConvergenceFailures;
  std::int32_t rootEvaluations;
  std::int32_t jacobianEvaluations;
  float cpuTime;  // processor milliseconds at set-up; seconds used once printed
  std::int32_t rejectedExternalSteps;  // work undone by restoring FMU states
  std::int32_t rejectedInternalSteps;
  std::int32_t rejectedRhsEvaluations;
  std::int32_t rejectedJacobianEvaluations;  // kept at 0
};

struct CSIntegrator {
  SUNContext context;
  N_Vector y;      // nx states; over the instance's X in a live integrator
  void* cvodeMem;  // null in a copy
  SUNMatrix jacobian;
  SUNLinearSolver linearSolver;
  N_Vector absTol;          // per state
  N_Vector relTol;          // per state
  N_Vector errorWeights;    // fetched for the Jacobian increments
  N_Vector jacobianFtemp;   // derivatives at the perturbed states of a group
  N_Vector jacobianYsave;   // unperturbed states of a group
  double inputBaseTime;     // when the input derivatives were given
  double* inputSlopes;      // nu + 1
  double* inputBaseValues;  // nu + 1
  std::int32_t inputDerivativesActive;
  double* savedOutputs;  // ny + 1: the outputs before the last CVODE call
  double savedOutputTime;
  CSStatistics statistics;
  // Which set-up the counters belong to, unique in the process: the counts
  // a state carries are this integrator's own only when they come from the
  // same set-up.
  std::uint64_t run;
  // CVODE is running: a callback that terminates the instance may not
  // release the integrator under it; it marks `releasePending`, and the
  // stepping code releases it once CVODE has returned.
  std::int32_t busy;
  std::int32_t releasePending;
};

// Most internal steps of one integration call.
inline constexpr long MaxInternalSteps = 100000;

// The relative tolerance of co-simulation when the experiment gives none.
inline constexpr double DefaultTolerance = 1e-5;

// Sets up CVODE on the instance's states at its `time` (one dummy state with
// derivative 0 for a model without states: `nx` becomes 1 for good). A
// tolerance that is not a positive finite number means DefaultTolerance. An
// integrator the instance already has is released first. 0 on success, 1 after a logged failure
// with nothing left allocated.
std::int32_t fmiCvodeSetup(ModelInstance& instance, double tolerance);

// Restarts CVODE at the instance's `time` and `X`; with `collect` the
// counters so far are added into the statistics first. 0 or 1.
std::int32_t fmiCvodeReInit(ModelInstance& instance, bool collect);

// Copies the integrator data of `source` into `destination` (an FMU state or
// an instance), allocating the destination's record with `functions` when it
// has none. 0, or 1 when memory ran out (logged through `instance`; a record
// made by this call is released again).
std::int32_t fmiCvodeCopyIntegrator(ModelInstance& instance, ModelInstance& destination,
                                    const ModelInstance& source);

// Releases the integrator of `owner` (the instance itself or a state copy)
// with the memory functions of `instance`; `owner.csIntegrator` becomes null.
void fmiCvodeFreeIntegrator(ModelInstance& instance, ModelInstance& owner);

// The integrator part of fmi2GetFMUstate and fmi2SetFMUstate. A state of an
// instance without an integrator holds none. A restored run in progress
// goes on with the instance's own integrator (set up with the state's
// tolerance when it has none), restarted at the restored time and states;
// an instance restored to before initialisation or after terminate holds
// none. The state's integrator data come with it; a state without them (a
// Model Exchange state, one read from an image) takes the restored point as
// the base of the output derivatives and stops any input extrapolation.
// Restoring books the work of this integrator that the restored run does
// not stand on as rejected. A failed save logs and returns fmi2Error; a
// failed restore also terminates the instance.
fmi2Status fmiCvodeSaveState(ModelInstance& instance, ModelInstance& state);
fmi2Status fmiCvodeRestoreState(ModelInstance& state, ModelInstance& instance);

// Checks a SUNDIALS result: a returned pointer (null fails) or a returned
// flag (negative fails; warnings and root returns pass). 1 after logging the
// failure, else 0.
std::int32_t fmiCvodeCheckFlag(ModelInstance& instance, const void* pointer, const char* function);
std::int32_t fmiCvodeCheckFlag(ModelInstance& instance, int flag, const char* function);

// CVODE's error handler and error-weight function; the user data is the
// instance.
void fmiCvodeErrorHandler(int errorCode, const char* module, const char* function, char* message,
                          void* instance);
int fmiCvodeErrorWeights(N_Vector y, N_Vector ewt, void* instance);

}  // namespace velkor

// What runs while CVODE integrates a co-simulation instance: the integration
// step towards a target time with its special returns, the functions CVODE
// calls back (right-hand side, event indicators, step-stop check,
// difference-quotient Jacobian with column groups), the input extrapolation
// inside a communication step, and the statistics.
//
// The callbacks receive the instance as user data. They evaluate the model at
// CVODE's trial points by pointing the instance's `X` at CVODE's vector and
// setting `time`, and they put both (and the inputs) back before returning.
// No exception leaves them: any failure becomes CVODE's failure code.
#pragma once

#include <cstdint>

#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

#include "fmi/cvode_integrator.hpp"
#include "fmi/instance.hpp"

namespace velkor {

enum class StepResult : std::int32_t {
  Reached = 0,        // X and y hold the solution at the target time
  Failed = 1,         // already logged
  Terminated = 2,     // the model asked to terminate at an event inside the step
  TooManyEvents = 3,  // the communication step's events reached their bound
};

// The events of one communication step: those handled so far, against the
// bound of one step. Every event restarts CVODE, which starts its count of
// internal steps afresh, so its own limit on the work towards one target
// never ends a step whose events do not end. The step puts the same limit
// on its events: at 100 kHz a square-wave probe still passes with steps of
// up to half a second, and a step that reaches the bound has done a second
// or so of work (each event costs some microseconds) before it says so.
struct StepEvents {
  static constexpr std::int64_t Bound = MaxInternalSteps;
  std::int64_t handled = 0;
  double last = 0;  // the time of the last one

  // Counts an event at `time`; false once the bound is passed.
  bool count(double time) {
    last = time;
    return ++handled <= Bound;
  }
};

// Integrates from the instance's `time` to `tout`, handling state events and
// step-stop requests on the way (event update, restart, continue), each
// counted in `events`. When such an event update asks for a time event
// before `tout`, the integration stops there instead; on `Reached`, `tout`
// holds the time reached. A span too short for CVODE to take (below about
// 1.5e-154 s) is crossed by one explicit Euler step.
StepResult integration_step(ModelInstance& instance, double& tout, StepEvents& events);

// While input derivatives are active: every input := its base value plus its
// slope times (t - base time).
void fmiCvodeExtrapolateInputs(ModelInstance& instance, double t);

// The input just set by the host becomes the base of that input's
// extrapolation.
void fmiCvodeSetInputBase(ModelInstance& instance, std::uint64_t index);

// Adds the current CVODE counters to `statistics` (a failing getter adds -1).
void fmiCvodeCollectStatistics(ModelInstance& instance, CSStatistics& statistics);

// Logs the statistics and releases the integrator. Inside a running CVODE
// call only marks the release, which the step carries out after CVODE has
// returned.
void fmiCvodePrintStatistics(ModelInstance& instance);

// Releases the integrator copy of an FMU state.
void fmiCvodeFreeState(ModelInstance& instance, ModelInstance& state);

// Number of column groups of the model's Jacobian (0: no grouping).
std::int32_t fmiCvodeGroupCount();

// The callbacks, as CVODE takes them.
int fmiCvodeRhs(double t, N_Vector y, N_Vector ydot, void* instance);
int fmiCvodeRootFunction(double t, N_Vector y, double* gout, void* instance);
int fmiCvodeStepStop(void* instance);
int fmiCvodeDenseJac(double t, N_Vector y, N_Vector fy, SUNMatrix jacobian, void* instance,
                     N_Vector tmp1, N_Vector tmp2, N_Vector tmp3);

}  // namespace velkor

// The bare loop: CVODE on hand-written equations, set up as the units set
// up their integrator (BDF, Newton with at most 3 iterations and a
// convergence coefficient of 0.1, the dense solver with a Jacobian
// function, relative and absolute tolerance 1e-5 on nominals of 1, at most
// 15 error-test failures and 100000 steps), restarted at every communication
// point. The continuous systems find roots of as many crossing functions as
// the unit has event indicators; the idle state of the sampled units has
// none, though the units' own integrator watches their event indicators.

#include <cmath>
#include <numbers>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "loops.hpp"

namespace bench {

namespace {

constexpr double Tolerance = 1e-5;
constexpr double TwoPi = 2 * std::numbers::pi;

// One channel of a continuous controller with its default parameters: a
// first-order high-pass filter on the objective, an optional first-order
// low-pass filter, demodulation with a sine of the probe's phase, a
// first-order low-pass filter, a one-period mean (read by nothing with the
// defaults) and an integrator of negative gain into a limited set-point.
// States from `offset`: LPF_2, HPF, integrator, then with the low-pass
// filter the mean's integral and LPF.
struct Channel {
  std::size_t offset;
  bool lowPass;
  double amplitude, frequency, gain, hpfGain, hpfCutoff, probePhase;
  double bound;  // set-point limits +-(bound - amplitude)

  double lpfCutoff() const { return frequency; }
  double lpf2Cutoff() const { return 0.1 * frequency; }
  double demodulation(double t) const {
    return 2 / amplitude * std::sin(TwoPi * frequency * t + probePhase);
  }
  double output(double t, const double* x) const {
    const double limit = bound - amplitude;
    const double setPoint = std::fmax(-limit, std::fmin(limit, x[offset + 2]));
    return setPoint + amplitude * std::sin(TwoPi * frequency * t + probePhase);
  }

  void derivatives(double t, const double* state, double u, double* dx) const {
    const double* x = state + offset;
    double* d = dx + offset;
    const double hpfOutput = hpfGain * (u - x[1]);
    const double demodulated = (lowPass ? x[4] : hpfOutput) * demodulation(t);
    d[0] = (demodulated - x[0]) * (TwoPi * lpf2Cutoff());
    d[1] = -TwoPi * hpfCutoff * (x[1] - u);
    d[2] = -gain * x[0];
    if (!lowPass) return;
    d[3] = x[0];
    d[4] = (hpfOutput - x[4]) * (TwoPi * lpfCutoff());
  }

  void jacobian(double t, SUNMatrix j) const {
    const auto at = [&](std::size_t row, std::size_t column) -> double& {
      return SM_ELEMENT_D(j, static_cast<sunindextype>(offset + row),
                          static_cast<sunindextype>(offset + column));
    };
    const double wl2 = TwoPi * lpf2Cutoff();
    at(0, 0) = -wl2;
    at(1, 1) = -TwoPi * hpfCutoff;
    at(2, 0) = -gain;
    if (!lowPass) {
      at(0, 1) = -hpfGain * demodulation(t) * wl2;
      return;
    }
    const double wl = TwoPi * lpfCutoff();
    at(0, 4) = demodulation(t) * wl2;
    at(3, 0) = 1;
    at(4, 1) = -hpfGain * wl;
    at(4, 4) = -wl;
  }

  // Two crossing functions for each of the two limits, as the units give
  // two per relation.
  void indicators(const double* x, double* g) const {
    const double limit = bound - amplitude;
    g[0] = g[1] = x[offset + 2] - limit;
    g[2] = g[3] = x[offset + 2] + limit;
  }
};

constexpr double NoBound = 1e31;
constexpr Channel HollinChannel{0, false, 0.1, 1, 0.1, 1, 0.1, 0, NoBound};
constexpr Channel FennickChannel{0, true, 0.1, 1, 0.1, 2, 1, 0, NoBound};
constexpr Channel ElmswayChannels[] = {{0, true, 0.1, 1, 0.1, 2, 1, 0, NoBound},
                                       {5, true, 0.1, 1, 0.1, 2, 1, std::numbers::pi / 2, NoBound}};

struct System {
  std::span<const Channel> channels;
  std::size_t states;
  int indicators;
};

System systemOf(BareSystem s) {
  switch (s) {
    case BareSystem::Hollin:
      return {{&HollinChannel, 1}, 3, 0};
    case BareSystem::Fennick:
      return {{&FennickChannel, 1}, 5, 4};
    case BareSystem::Elmsway:
      return {ElmswayChannels, 10, 8};
    case BareSystem::IdleState:
      break;
  }
  return {{}, 1, 0};
}

BareLoop& loopOf(void* data) { return *static_cast<BareLoop*>(data); }

int rhs(double t, N_Vector y, N_Vector ydot, void* data) {
  const BareLoop& loop = loopOf(data);
  const System system = systemOf(loop.spec.bare);
  double* dx = N_VGetArrayPointer(ydot);
  if (system.channels.empty()) dx[0] = 0;
  for (const Channel& c : system.channels) c.derivatives(t, N_VGetArrayPointer(y), loop.input, dx);
  return 0;
}

int jacobian(double t, N_Vector, N_Vector, SUNMatrix j, void* data, N_Vector, N_Vector, N_Vector) {
  // CVODE hands the matrix over zeroed.
  for (const Channel& c : systemOf(loopOf(data).spec.bare).channels) c.jacobian(t, j);
  return 0;
}

int roots(double, N_Vector y, double* g, void* data) {
  int at = 0;
  for (const Channel& c : systemOf(loopOf(data).spec.bare).channels) {
    c.indicators(N_VGetArrayPointer(y), g + at);
    at += 4;
  }
  return 0;
}

// The channels' steady state for the objective u: the high-pass filter's
// state at the input, everything else at rest.
void steadyState(const System& system, double u, double* x) {
  for (std::size_t k = 0; k < system.states; ++k) x[k] = 0;
  for (const Channel& c : system.channels) x[c.offset + 1] = u;
}

void outputsAt(const System& system, double t, const double* x, double* y) {
  for (std::size_t k = 0; k < system.channels.size(); ++k) y[k] = system.channels[k].output(t, x);
  // The sampled controllers' output is not modelled: it stays at zero.
}

}  // namespace

BareLoop::BareLoop(const LoopSpec& s) : spec(s) {
  const System system = systemOf(spec.bare);
  const auto size = static_cast<sunindextype>(system.states);
  if (SUNContext_Create(nullptr, &context) != 0) return;
  state = N_VNew_Serial(size, context);
  cvode = CVodeCreate(CV_BDF, context);
  jacobian = SUNDenseMatrix(size, size, context);
  if (!state || !cvode || !jacobian) return;
  solver = SUNLinSol_Dense(state, jacobian, context);
  if (!solver) return;
  input = spec.objective(y);
  steadyState(system, input, N_VGetArrayPointer(state));
  ready = CVodeInit(cvode, rhs, 0, state) == CV_SUCCESS &&
          CVodeSetUserData(cvode, this) == CV_SUCCESS &&
          CVodeSStolerances(cvode, Tolerance, Tolerance) == CV_SUCCESS &&
          CVodeSetNonlinConvCoef(cvode, 0.1) == CV_SUCCESS &&
          CVodeRootInit(cvode, system.indicators, system.indicators > 0 ? roots : nullptr) ==
              CV_SUCCESS &&
          CVodeSetLinearSolver(cvode, solver, jacobian) == CV_SUCCESS &&
          CVodeSetJacFn(cvode, bench::jacobian) == CV_SUCCESS &&
          CVodeSetMaxNumSteps(cvode, 100000) == CV_SUCCESS &&
          CVodeSetMaxNonlinIters(cvode, 3) == CV_SUCCESS &&
          CVodeSetMaxErrTestFails(cvode, 15) == CV_SUCCESS;
}

BareLoop::~BareLoop() {
  if (cvode) CVodeFree(&cvode);
  if (solver) SUNLinSolFree(solver);
  if (jacobian) SUNMatDestroy(jacobian);
  if (state) N_VDestroy(state);
  if (context) SUNContext_Free(&context);
}

bool BareLoop::step() {
  const System system = systemOf(spec.bare);
  double* x = N_VGetArrayPointer(state);
  const double t = static_cast<double>(n) * spec.step;
  outputsAt(system, t, x, y);
  input = spec.objective(y);
  // The one-period mean restarts its integral at every whole period (1 s).
  if (std::floor(t) == t)
    for (const Channel& c : system.channels)
      if (c.lowPass) x[c.offset + 3] = 0;
  const double end = static_cast<double>(n + 1) * spec.step;
  double reached = t;
  while (reached < end) {
    if (CVodeReInit(cvode, reached, state) != CV_SUCCESS ||
        CVodeSetStopTime(cvode, end) != CV_SUCCESS)
      return !(failed = true);
    if (CVode(cvode, end, state, &reached, CV_NORMAL) < 0) return !(failed = true);
  }
  ++n;
  return true;
}

BareStatistics BareLoop::statistics() {
  long steps = 0, rhsEvaluations = 0, jacobianEvaluations = 0, rootEvaluations = 0;
  CVodeGetNumSteps(cvode, &steps);
  CVodeGetNumRhsEvals(cvode, &rhsEvaluations);
  CVodeGetNumJacEvals(cvode, &jacobianEvaluations);
  CVodeGetNumGEvals(cvode, &rootEvaluations);
  return {steps, rhsEvaluations, jacobianEvaluations, rootEvaluations};
}

}  // namespace bench

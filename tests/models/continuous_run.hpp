// Closes the loop around a built continuous-time unit as a host would: at
// each communication point the host reads the outputs, sets the objective
// of them as the input and advances one step. In Model Exchange the host
// integrates itself with classical Runge-Kutta steps on the unit's
// derivatives and handles time events and sign changes of the event
// indicators at the step ends; in Co-Simulation the unit integrates with
// its own solver at the given tolerance. The reference controller runs the
// same loop on its own equations.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../fmi/host.hpp"
#include "continuous_reference.hpp"

namespace continuoustest {

using Objective = double (*)(const std::vector<double>& y);

// Produces trajectories from a unit and from the reference on the same communication grid, so that
// they can be compared row by row. Both start from the objective of all-zero outputs, then record
// the outputs, derive the input from them and hold it over the step. In UnitLoop each unit call
// passes through ok(), whose first failure ends the loop and leaves a shorter trajectory, which
// expectClose rejects by its size. settledError instead measures how near a run came to a known
// target.
inline double singleObjective(const std::vector<double>& y) { return (y[0] - 1) * (y[0] - 1); }
// The minimum of 0 lies at outputs 1 and -0.5; the all-zero start gives 1 + 0.25 = 1.25.
inline double doubleObjective(const std::vector<double>& y) {
  return (y[0] - 1) * (y[0] - 1) + (y[1] + 0.5) * (y[1] + 0.5);
}

struct Setting {
  unsigned parameter;  // DP index
  double value;
};

// The counts must match the unit, since they size the buffers passed to it. The defaults give 40 *
// 16 = 640 steps and 641 rows, and 1/16 is exact in binary, so the communication times carry no
// rounding.
struct LoopSpec {
  std::size_t nx, nz, ny;
  std::vector<Setting> settings;
  Objective objective;
  double step = 1.0 / 16, stopTime = 40;
};

// Outputs at every communication point, after its events.
using Trajectory = std::vector<std::vector<double>>;

// Good for one run, because run() terminates the instance at its end.
class UnitLoop {
 public:
  UnitLoop(testhost::Unit& unit, fmi2Type type, const LoopSpec& spec)
      : unit_(unit),
        spec_(spec),
        instance_(unit, host_, type, testhost::unitGuid(unit)),
        type_(type) {}

  testhost::Host& host() { return host_; }
  testhost::Instance& instance() { return instance_; }

  Trajectory run() {
    Trajectory result;
    fmi2Component c = instance_.c;
    if (!c) {
      ADD_FAILURE() << "no instance\n" << host_.all();
      return result;
    }
    const bool me = type_ == fmi2ModelExchange;
    // The tolerance is only declared for Co-Simulation; in Model Exchange the host does the
    // integrating.
    ok(unit_.fmi2SetupExperiment(c, me ? fmi2False : fmi2True, 1e-9, 0, fmi2False, 0));
    for (const Setting& s : spec_.settings) set(testhost::parameterRef(s.parameter), s.value);
    // No outputs have been read yet, so the first input comes from zeros, exactly as in
    // referenceRun.
    std::vector<double> y(spec_.ny, 0.0);
    set(testhost::inputRef(0), spec_.objective(y));
    ok(unit_.fmi2EnterInitializationMode(c));
    ok(unit_.fmi2ExitInitializationMode(c));
    // A Model Exchange unit leaves initialization in event mode and must finish its events before
    // it can be integrated.
    if (me) settle();
    // Rounding keeps a quotient just below a whole number from losing a step.
    const long steps = std::lround(spec_.stopTime / spec_.step);
    // The extra pass at n == steps records the final outputs and leaves before another step.
    for (long n = 0; n <= steps && !failed_; ++n) {
      const double t = static_cast<double>(n) * spec_.step;
      y = outputs();
      result.push_back(y);
      if (n == steps) break;
      set(testhost::inputRef(0), spec_.objective(y));
      if (me)
        integrate(t, t + spec_.step);
      else
        ok(unit_.fmi2DoStep(c, t, spec_.step, fmi2True));
    }
    if (!failed_) ok(unit_.fmi2Terminate(c));
    EXPECT_EQ(host_.countAtLeast(fmi2Warning), 0u) << host_.all();
    return result;
  }

  bool failed() const { return failed_; }

 private:
  // Anything but fmi2OK counts as a failure, even a warning.
  void ok(fmi2Status status) {
    if (status == fmi2OK) return;
    failed_ = true;
    ADD_FAILURE() << "status " << status << "\n" << host_.all();
  }
  void set(fmi2ValueReference vr, double value) {
    ok(unit_.fmi2SetReal(instance_.c, &vr, 1, &value));
  }
  std::vector<double> outputs() {
    std::vector<fmi2ValueReference> refs;
    for (unsigned k = 0; k < spec_.ny; ++k) refs.push_back(testhost::outputRef(k));
    std::vector<double> y(spec_.ny);
    ok(unit_.fmi2GetReal(instance_.c, refs.data(), refs.size(), y.data()));
    return y;
  }
  // Time and states must be set before the derivatives are read. This leaves the unit at a trial
  // point, so integrate() sets the accepted one afterwards.
  std::vector<double> derivativeAt(double t, const std::vector<double>& x) {
    std::vector<double> dx(spec_.nx);
    ok(unit_.fmi2SetTime(instance_.c, t));
    ok(unit_.fmi2SetContinuousStates(instance_.c, x.data(), x.size()));
    ok(unit_.fmi2GetDerivatives(instance_.c, dx.data(), dx.size()));
    return dx;
  }
  std::vector<double> indicators() {
    std::vector<double> z(spec_.nz);
    if (spec_.nz > 0) ok(unit_.fmi2GetEventIndicators(instance_.c, z.data(), z.size()));
    return z;
  }
  // The indicators are read after the events, so later sign changes are measured against the state
  // the events left behind.
  void settle() {
    info_ = testhost::iterateEvent(instance_);
    ok(unit_.fmi2EnterContinuousTimeMode(instance_.c));
    z_ = indicators();
  }
  void integrate(double t, double end) {
    const double dt = end - t;
    std::vector<double> x(spec_.nx);
    ok(unit_.fmi2GetContinuousStates(instance_.c, x.data(), x.size()));
    // Works on a copy of x, since every stage starts from the same initial states.
    auto shifted = [&](const std::vector<double>& k, double f) {
      std::vector<double> r(x);
      for (std::size_t i = 0; i < r.size(); ++i) r[i] += f * k[i];
      return r;
    };
    const std::vector<double> k1 = derivativeAt(t, x);
    const std::vector<double> k2 = derivativeAt(t + dt / 2, shifted(k1, dt / 2));
    const std::vector<double> k3 = derivativeAt(t + dt / 2, shifted(k2, dt / 2));
    const std::vector<double> k4 = derivativeAt(end, shifted(k3, dt));
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += dt / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    // The last derivative call left the unit at the states of the fourth stage; the weighted
    // result replaces them.
    ok(unit_.fmi2SetTime(instance_.c, end));
    ok(unit_.fmi2SetContinuousStates(instance_.c, x.data(), x.size()));
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    ok(unit_.fmi2CompletedIntegratorStep(instance_.c, fmi2True, &enter, &terminate));
    const std::vector<double> z = indicators();
    bool crossed = false;
    // Zero counts as not positive, so moving from a positive value to exactly 0 is a crossing.
    for (std::size_t k = 0; k < z.size(); ++k) crossed |= (z[k] > 0) != (z_[k] > 0);
    z_ = z;
    // The slack catches an event whose computed time lies a rounding error past the step end. An
    // event inside the step is handled only at its end.
    const bool timeEvent = info_.nextEventTimeDefined && info_.nextEventTime <= end + 1e-9;
    if (timeEvent || crossed || enter) {
      ok(unit_.fmi2EnterEventMode(instance_.c));
      settle();
    }
  }

  testhost::Unit& unit_;
  LoopSpec spec_;
  // Must stay declared before instance_, which is constructed with it and destroyed first.
  testhost::Host host_;
  testhost::Instance instance_;
  fmi2Type type_;
  fmi2EventInfo info_{};
  std::vector<double> z_;
  bool failed_ = false;
};

// The reference run: `substeps` Runge-Kutta steps per communication step.
inline Trajectory referenceRun(const std::vector<ChannelConfig>& channels, const LoopSpec& spec,
                               int substeps, std::vector<long>* limitedOutputs = nullptr) {
  ReferenceController r(channels);
  Trajectory result;
  std::vector<double> y(spec.ny, 0.0);
  r.start(spec.objective(y), 0);
  const long steps = std::lround(spec.stopTime / spec.step);
  // Sine starts and mean ticks have to fall on this grid. A mean tick is matched within 1e-9, and
  // one that is stepped over never fires again, because the next tick is set only when the current
  // one fires.
  const double dt = spec.step / substeps;
  for (long n = 0; n <= steps; ++n) {
    const double t = static_cast<double>(n) * spec.step;
    y = r.outputs(t);
    result.push_back(y);
    if (n == steps) break;
    const double u = spec.objective(y);
    for (int s = 0; s < substeps; ++s) {
      const double ts = t + s * dt;
      r.step(ts, dt, u);
      // Events follow the step that reaches their time, so outputs at a communication point
      // already include them.
      r.events(ts + dt);
    }
  }
  // Appends one count per channel, and the caller's vector is not cleared first.
  if (limitedOutputs)
    for (const ReferenceChannel& ch : r.channels) limitedOutputs->push_back(ch.limitedOutputs);
  return result;
}

inline void expectClose(const Trajectory& actual, const Trajectory& expected, double tolerance) {
  // Equal sizes are required before the loops index both; a failed assertion leaves only this
  // function, not the calling test.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t n = 0; n < actual.size(); ++n)
    for (std::size_t k = 0; k < expected[n].size(); ++k)
      ASSERT_NEAR(actual[n][k], expected[n][k], tolerance) << "output " << k << " at step " << n;
}

inline Trajectory unitRun(testhost::Unit& unit, fmi2Type type, const LoopSpec& spec) {
  UnitLoop loop(unit, type, spec);
  return loop.run();
}

// How far the run went: the largest |output - target| over its last 10 s.
inline double settledError(const Trajectory& t, const LoopSpec& spec,
                           const std::vector<double>& target) {
  // With a step of 1/16 this is 160 rows. The trajectory must have at least that many, or the
  // unsigned subtraction below wraps around.
  const std::size_t last = static_cast<std::size_t>(10 / spec.step);
  double worst = 0;
  for (std::size_t n = t.size() - last; n < t.size(); ++n)
    for (std::size_t k = 0; k < target.size(); ++k)
      worst = std::max(worst, std::fabs(t[n][k] - target[k]));
  return worst;
}

}  // namespace continuoustest

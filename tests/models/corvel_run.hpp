// Closes the loop around the built Corvel unit as a host would: before each
// tick of the fast clock the host measures the objective (y - 1)^2 of the
// output it holds and sets it as the input; in Model Exchange the host
// itself steps from time event to time event, in Co-Simulation it calls
// fmi2DoStep once per tick.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fmi/host.hpp"
#include "corvel_reference.hpp"

namespace corveltest {

inline double objective(double y) { return (y - 1) * (y - 1); }

struct Sample {
  double y;         // output after the tick
  double setPoint;  // set-point after the tick
};

class CorvelRun {
 public:
  CorvelRun(testhost::Unit& unit, fmi2Type type, const Settings& s, double startTime)
      : unit_(unit), type_(type), start_(startTime), period_(s.samplePeriod) {
    c_ = unit.fmi2Instantiate("corvel", type, testhost::unitGuid(unit).c_str(), "",
                              &host_.callbacks, fmi2False, fmi2False);
    if (!c_) return;
    ok(unit.fmi2SetupExperiment(c_, fmi2False, 0, startTime, fmi2False, 0));
    set(refs::parameter(0), s.samplePeriod);
    set(refs::parameter(2), s.probeFrequency);
    set(refs::parameter(3), s.gradientGain);
    set(refs::parameter(4), s.probeAmplitudeFactor);
    set(refs::parameter(7), s.resolution);
    set(refs::parameter(8), s.roundingFactor);
    set(refs::parameter(9), s.stepLimitFactor);
    set(refs::parameter(10), s.updatePeriod);
    set(refs::parameter(11), s.outputBound);
  }
  ~CorvelRun() {
    if (c_) unit_.fmi2FreeInstance(c_);
  }
  CorvelRun(const CorvelRun&) = delete;
  CorvelRun& operator=(const CorvelRun&) = delete;

  bool instantiated() const { return c_ != nullptr; }
  const testhost::Host& host() const { return host_; }

  // `ticks` ticks from the start time, the first one inside initialisation.
  std::vector<Sample> run(long ticks) {
    std::vector<Sample> samples;
    double held = 0;  // the output before initialisation is zero
    set(refs::objective, objective(held));
    ok(unit_.fmi2EnterInitializationMode(c_));
    ok(unit_.fmi2ExitInitializationMode(c_));
    if (type_ == fmi2ModelExchange) settleEvent();
    samples.push_back(read());
    for (long n = 1; n < ticks && !failed_; ++n) {
      held = samples.back().y;
      set(refs::objective, objective(held));
      const double tick = start_ + static_cast<double>(n) * period_;
      if (type_ == fmi2ModelExchange)
        stepToEvent(tick);
      else
        ok(unit_.fmi2DoStep(c_, tick - period_, period_, fmi2True));
      samples.push_back(read());
    }
    ok(unit_.fmi2Terminate(c_));
    EXPECT_EQ(host_.countAtLeast(fmi2Warning), 0u) << host_.all();
    return samples;
  }

 private:
  void ok(fmi2Status status) {
    if (status == fmi2OK) return;
    failed_ = true;
    ADD_FAILURE() << "status " << status << "\n" << host_.all();
  }
  void set(fmi2ValueReference vr, double value) { ok(unit_.fmi2SetReal(c_, &vr, 1, &value)); }

  Sample read() {
    const fmi2ValueReference vrs[] = {refs::output, refs::setPoint};
    double values[2] = {};
    ok(unit_.fmi2GetReal(c_, vrs, 2, values));
    return {values[0], values[1]};
  }

  // Event mode until the event iteration converges, then continuous time.
  void settleEvent() {
    do ok(unit_.fmi2NewDiscreteStates(c_, &info_));
    while (info_.newDiscreteStatesNeeded && !failed_);
    ok(unit_.fmi2EnterContinuousTimeMode(c_));
  }

  // The host's own stepping: the unit announces the next tick as its next
  // time event; the host advances to it and handles it.
  void stepToEvent(double tick) {
    EXPECT_TRUE(info_.nextEventTimeDefined);
    EXPECT_EQ(info_.nextEventTime, tick);
    ok(unit_.fmi2SetTime(c_, info_.nextEventTime));
    fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
    ok(unit_.fmi2CompletedIntegratorStep(c_, fmi2True, &enterEventMode, &terminate));
    ok(unit_.fmi2EnterEventMode(c_));
    settleEvent();
  }

  testhost::Unit& unit_;
  testhost::Host host_;
  fmi2Type type_;
  double start_, period_;
  fmi2Component c_ = nullptr;
  fmi2EventInfo info_{};
  bool failed_ = false;
};

}  // namespace corveltest

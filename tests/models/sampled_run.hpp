// Closes the loop around a built sampled-data unit as a host would: before
// each tick of the fast clock the host measures the objective (y - 1)^2 of
// the output it holds and sets it as the input. In Model Exchange the host
// itself steps from time event to time event (each tick must be one), in
// Co-Simulation it calls fmi2DoStep once per tick, from tick time to tick
// time as the unit's clock counts them (start + n Ts).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../fmi/description_reader.hpp"
#include "../fmi/host.hpp"
#include "sampled_reference.hpp"

namespace sampledtest {

struct RunSpec {
  const char* unit;     // "Dantry"
  double samplePeriod;  // Ts of the fast clock
  std::vector<Setting> settings;
  long startTick = 0;  // the run starts at startTick * Ts

  double startTime() const { return static_cast<double>(startTick) * samplePeriod; }
};

class ClosedLoop {
 public:
  ClosedLoop(testhost::Unit& unit, fmi2Type type, RunSpec spec)
      : unit_(unit),
        type_(type),
        spec_(std::move(spec)),
        description_(descriptiontest::describedUnit(spec_.unit)) {
    c_ = unit.fmi2Instantiate(spec_.unit, type, testhost::unitGuid(unit).c_str(), "",
                              &host_.callbacks, fmi2False, fmi2False);
    if (!c_) return;
    ok(unit.fmi2SetupExperiment(c_, fmi2False, 0, spec_.startTime(), fmi2False, 0));
    for (const Setting& s : spec_.settings) set(reference(s.name), s.value);
  }
  ~ClosedLoop() {
    if (c_) unit_.fmi2FreeInstance(c_);
  }
  ClosedLoop(const ClosedLoop&) = delete;
  ClosedLoop& operator=(const ClosedLoop&) = delete;

  bool instantiated() const { return c_ != nullptr; }
  const testhost::Host& host() const { return host_; }
  fmi2Component component() const { return c_; }

  // `ticks` ticks from the start time, the first one inside initialisation.
  std::vector<Sample> run(long ticks) {
    std::vector<Sample> samples;
    set(testhost::inputRef(0), objective(0));  // the output before initialisation is zero
    ok(unit_.fmi2EnterInitializationMode(c_));
    ok(unit_.fmi2ExitInitializationMode(c_));
    if (type_ == fmi2ModelExchange) settleEvent();
    samples.push_back(read());
    for (long n = 1; n < ticks && !failed_; ++n) {
      set(testhost::inputRef(0), objective(samples.back().y));
      if (type_ == fmi2ModelExchange)
        stepToEvent(tickTime(n));
      else
        ok(unit_.fmi2DoStep(c_, tickTime(n - 1), tickTime(n) - tickTime(n - 1), fmi2True));
      samples.push_back(read());
    }
    ok(unit_.fmi2Terminate(c_));
    EXPECT_EQ(host_.countAtLeast(fmi2Warning), 0u) << host_.all();
    return samples;
  }

 private:
  // The clocks count their ticks from time zero.
  double tickTime(long n) const {
    return static_cast<double>(spec_.startTick + n) * spec_.samplePeriod;
  }
  void ok(fmi2Status status) {
    if (status == fmi2OK) return;
    failed_ = true;
    ADD_FAILURE() << "status " << status << "\n" << host_.all();
  }
  void set(fmi2ValueReference vr, double value) { ok(unit_.fmi2SetReal(c_, &vr, 1, &value)); }
  fmi2ValueReference reference(const std::string& name) {
    const descriptiontest::Described* v = description_.find(name);
    if (v) return v->reference;
    ADD_FAILURE() << spec_.unit << " describes no " << name;
    failed_ = true;
    return 0;
  }

  Sample read() {
    const fmi2ValueReference vrs[] = {reference("y"), reference("setPoint")};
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
  RunSpec spec_;
  descriptiontest::Description description_;
  fmi2Component c_ = nullptr;
  fmi2EventInfo info_{};
  bool failed_ = false;
};

// Samples equal to `tolerance`, tick by tick.
inline void expectSame(const std::vector<Sample>& actual, const std::vector<Sample>& expected,
                       double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t n = 0; n < actual.size(); ++n) {
    ASSERT_NEAR(actual[n].y, expected[n].y, tolerance) << "output at tick " << n;
    ASSERT_NEAR(actual[n].setPoint, expected[n].setPoint, tolerance) << "set-point at tick " << n;
  }
}

// One closed-loop case of a unit: its reference settings, which the run sets
// unless the unit is to run on its own defaults, and its length.
template <class Settings>
struct LoopCase {
  const char* name;
  Settings settings;
  bool defaults;
  long ticks;
};

// The unit's closed loop against the reference's samples.
inline void expectRunMatches(testhost::Unit& unit, fmi2Type type, const RunSpec& spec,
                             const std::vector<Sample>& expected, double tolerance) {
  ClosedLoop run(unit, type, spec);
  ASSERT_TRUE(run.instantiated()) << run.host().all();
  expectSame(run.run(static_cast<long>(expected.size())), expected, tolerance);
}

// The period counters begin at the period the run starts in, so that the
// probe and the demodulation keep switching: a run that starts `startTick`
// ticks late is the run from zero, tick for tick. Returns the late run.
inline std::vector<Sample> expectLateRunEqualsRunFromZero(testhost::Unit& unit, fmi2Type type,
                                                          RunSpec spec, long ticks,
                                                          long startTick) {
  ClosedLoop fromZero(unit, type, spec);
  spec.startTick = startTick;
  ClosedLoop late(unit, type, spec);
  EXPECT_TRUE(fromZero.instantiated() && late.instantiated());
  if (!fromZero.instantiated() || !late.instantiated()) return {};
  const std::vector<Sample> early = fromZero.run(ticks), later = late.run(ticks);
  expectSame(later, early, 0);
  return later;
}

inline std::string interfaceName(const testing::TestParamInfo<fmi2Type>& param) {
  return param.param == fmi2ModelExchange ? "ModelExchange" : "CoSimulation";
}

}  // namespace sampledtest

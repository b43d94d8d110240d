// What the C heap sees of a running co-simulation step: nothing. This
// program counts the calls of malloc, calloc and realloc (the unit, its
// integrator and the C++ runtime use them too) while a test asks it to.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "fixture_references.hpp"
#include "host.hpp"
#include "support/system.hpp"

namespace {

using testhost::Host;
using testhost::reference;
using testhost::Unit;

// A host whose logger keeps its own allocations out of the count.
struct QuietHost : Host {
  QuietHost() { callbacks.logger = &QuietHost::log; }
  __attribute__((format(printf, 5, 6))) static void log(fmi2ComponentEnvironment environment,
                                                        fmi2String instanceName, fmi2Status status,
                                                        fmi2String category, fmi2String message,
                                                        ...) {
    const bool was = testsupport::SetHeapCounting(false);
    std::va_list arguments;
    va_start(arguments, message);
    char text[8192];
    std::vsnprintf(text, sizeof text, message, arguments);
    va_end(arguments);
    static_cast<Host*>(environment)
        ->messages.push_back({instanceName ? instanceName : "", status, category, text});
    testsupport::SetHeapCounting(was);
  }
};

struct Session {
  Unit& u;
  QuietHost host;
  fmi2Component c = nullptr;

  Session(const std::string& name, bool logging) : u(testhost::unitNamed(name)) {
    c = u.fmi2Instantiate("heap", fmi2CoSimulation, testhost::guidOf(name).c_str(), nullptr,
                          &host.callbacks, 0, logging ? 1 : 0);
    if (!c) throw std::runtime_error("instantiation failed");
  }
  ~Session() {
    if (c) u.fmi2FreeInstance(c);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  fmi2Status set(fmi2ValueReference vr, double value) { return u.fmi2SetReal(c, &vr, 1, &value); }
  double get(fmi2ValueReference vr) {
    double value = NAN;
    u.fmi2GetReal(c, &vr, 1, &value);
    return value;
  }
  // The fixture's clock ticks every 0.1, its time event falls at 0.55 and
  // its relation u > 0.5 sees an input that swings across the level.
  void configureFixture() {
    ASSERT_EQ(set(fx::scenario, velkor::fixture::Events), fmi2OK);
    ASSERT_EQ(set(fx::interval, 0.1), fmi2OK);
    ASSERT_EQ(set(fx::eventTime, 0.55), fmi2OK);
    ASSERT_EQ(set(fx::level, 0.5), fmi2OK);
  }
  void setup() { ASSERT_EQ(u.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK); }
};

// After a few steps that warm the runtime up, steps across sample ticks,
// time events, state events and input ramps allocate nothing: not the
// unit, not the driver, not the integrator.
TEST(CoSimulationHeap, ARunningStepAllocatesNothing) {
  for (const char* name : {"Corvel", "Fixture"}) {
    SCOPED_TRACE(name);
    Session s(name, false);
    ASSERT_TRUE(testsupport::CountHeapCalls(reinterpret_cast<void*>(s.u.fmi2DoStep)));
    const bool fixture = std::string(name) == "Fixture";
    if (fixture) s.configureFixture();
    s.setup();
    ASSERT_EQ(s.u.fmi2EnterInitializationMode(s.c), fmi2OK);
    ASSERT_EQ(s.u.fmi2ExitInitializationMode(s.c), fmi2OK);
    const fmi2ValueReference input = fixture ? fx::u : reference(0, 5, 0);
    const fmi2ValueReference output = fixture ? fx::y : reference(1, 4, 2);
    double t = 0;
    // The input swings as 0.5 + sin(7 t), given with its slope, so that the
    // fixture's relation crosses inside the steps.
    auto step = [&] {
      ASSERT_EQ(s.set(input, 0.5 + std::sin(7 * t)), fmi2OK);
      const fmi2Integer order = 1;
      const double slope = 7 * std::cos(7 * t);
      ASSERT_EQ(s.u.fmi2SetRealInputDerivatives(s.c, &input, 1, &order, &slope), fmi2OK);
      ASSERT_EQ(s.u.fmi2DoStep(s.c, t, 0.1, fmi2True), fmi2OK) << s.host.all();
      t += 0.1;
      s.get(output);
    };
    for (int n = 0; n < 5; ++n) step();
    testsupport::StartHeapCount();
    for (int n = 5; n < 200; ++n) step();
    testsupport::StopHeapCount();
    EXPECT_EQ(testsupport::HeapCalls(), 0);

    // The count does see the unit's own heap: a state copy takes its delay
    // storage from there, beside what it takes from the host's allocator.
    fmi2FMUstate state = nullptr;
    testhost::Allocator::reset();
    testsupport::StartHeapCount();
    ASSERT_EQ(s.u.fmi2GetFMUstate(s.c, &state), fmi2OK);
    testsupport::StopHeapCount();
    EXPECT_GT(testsupport::HeapCalls(), testhost::Allocator::calls);
    ASSERT_EQ(s.u.fmi2FreeFMUstate(s.c, &state), fmi2OK);
    if (fixture) {
      EXPECT_GT(s.get(fx::ticks), 150);
      EXPECT_NEAR(s.get(fx::x), std::exp(-t), 1e-4);
    }
    EXPECT_EQ(s.host.countAtLeast(fmi2Warning), 0u) << s.host.all();
  }
}

}  // namespace

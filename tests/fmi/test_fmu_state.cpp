// FMU-state copies through the built units: a state repeats the run from
// where it was taken, moves to any instance of the unit (fresh, running or
// terminated, with or without states) and outlives its source; states taken
// before initialisation, overwriting in place, the integrator statistics of
// undone work, and allocation failures at every point of a copy.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture_references.hpp"
#include "host.hpp"

namespace {

using testhost::Allocator;
using testhost::Host;
using testhost::Unit;

using testhost::reference;

constexpr fmi2ValueReference corvelInput = reference(0, 5, 0);
constexpr fmi2ValueReference corvelOutputs[3] = {reference(1, 4, 0), reference(1, 4, 1),
                                                 reference(1, 4, 2)};

// One co-simulation instance and its host.
struct Session {
  Unit& u;
  Host host;
  fmi2Component c = nullptr;

  explicit Session(const std::string& name, bool logging = false) : u(testhost::unitNamed(name)) {
    c = u.fmi2Instantiate("state", fmi2CoSimulation, testhost::guidOf(name).c_str(), nullptr,
                          &host.callbacks, 0, logging ? 1 : 0);
    if (!c) throw std::runtime_error("instantiation failed");
  }
  ~Session() { free(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void free() {
    if (c) u.fmi2FreeInstance(c);
    c = nullptr;
  }
  fmi2Status set(fmi2ValueReference vr, double value) { return u.fmi2SetReal(c, &vr, 1, &value); }
  double get(fmi2ValueReference vr) {
    double value = NAN;
    EXPECT_EQ(u.fmi2GetReal(c, &vr, 1, &value), fmi2OK) << host.all();
    return value;
  }
  double time() {
    double t = NAN;
    EXPECT_EQ(u.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &t), fmi2OK);
    return t;
  }
  void start() {
    ASSERT_EQ(u.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(u.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK);
  }
  fmi2Status step(double h) { return u.fmi2DoStep(c, time(), h, fmi2False); }
};

// The fixture models for these tests.
//  - events: x' = -x, v' = p1, a clock of 0.125 counting ticks, a time event
//    at 0.8 (y2), relation u > 1 (y) on an input that rises with time;
//  - transport: u carried through a delay buffer at speed p1 (y2).
void configureEvents(Session& s) {
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Events), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 2.0), fmi2OK);
  ASSERT_EQ(s.set(fx::interval, 0.125), fmi2OK);
  ASSERT_EQ(s.set(fx::eventTime, 0.8), fmi2OK);
}
void configureTransport(Session& s) {
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Transport), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 4.0), fmi2OK);
}

// What a run looks like from outside, step by step.
using Trace = std::vector<double>;

void record(Session& s, Trace& trace) {
  for (fmi2ValueReference vr : {fx::x, fx::v, fx::y, fx::y2, fx::ticks}) trace.push_back(s.get(vr));
  trace.push_back(s.time());
}

// Steps of 0.1 with the input u = 2t set before each, from the instance's
// time to `until`.
Trace runFixture(Session& s, double until) {
  Trace trace;
  while (s.time() < until - 0.05) {
    EXPECT_EQ(s.set(fx::u, 2 * s.time()), fmi2OK);
    EXPECT_EQ(s.step(0.1), fmi2OK) << s.host.all();
    record(s, trace);
  }
  return trace;
}

Trace runCorvel(Session& s, int steps) {
  Trace trace;
  for (int n = 0; n < steps; ++n) {
    const double y = s.get(corvelOutputs[2]);
    EXPECT_EQ(s.set(corvelInput, -(y - 3) * (y - 3)), fmi2OK);
    EXPECT_EQ(s.step(0.25), fmi2OK) << s.host.all();
    for (fmi2ValueReference vr : corvelOutputs) trace.push_back(s.get(vr));
  }
  return trace;
}

fmi2FMUstate take(Session& s) {
  fmi2FMUstate state = nullptr;
  EXPECT_EQ(s.u.fmi2GetFMUstate(s.c, &state), fmi2OK) << s.host.all();
  EXPECT_NE(state, nullptr);
  return state;
}

void put(Session& s, fmi2FMUstate state) {
  ASSERT_EQ(s.u.fmi2SetFMUstate(s.c, state), fmi2OK) << s.host.all();
}

void release(Session& s, fmi2FMUstate& state) {
  ASSERT_EQ(s.u.fmi2FreeFMUstate(s.c, &state), fmi2OK);
  EXPECT_EQ(state, nullptr);
}

// Setting a state restarts the integrator where the state was taken; two
// runs from the same state are the same run, clock, time event, relation
// and states included.
TEST(FMUstate, RepeatsTheRunFromWhereItWasTaken) {
  Session s("Fixture");
  configureEvents(s);
  s.start();
  runFixture(s, 0.5);
  fmi2FMUstate state = take(s);
  put(s, state);
  const Trace first = runFixture(s, 1.2);
  put(s, state);
  EXPECT_EQ(s.time(), 0.5);
  const Trace second = runFixture(s, 1.2);
  EXPECT_EQ(first, second);
  // The input changes at every step, and every change restarts the
  // integrator at first order: a dozen restarts at a tolerance of 1e-5.
  EXPECT_NEAR(s.get(fx::x), std::exp(-1.2), 5e-4);
  EXPECT_EQ(s.get(fx::y2), 1.0);  // the time event at 0.8
  EXPECT_EQ(s.get(fx::y), 1.0);   // u = 2t passed 1
  release(s, state);
}

// A state taken from one instance continues in any other instance of the
// unit exactly as in its source, also after the source was freed; the delay
// histories travel with it.
TEST(FMUstate, MovesToAnyInstanceAndOutlivesItsSource) {
  struct Target {
    const char* kind;
    void (*prepare)(Session&);
  };
  const Target targets[] = {
      {"fresh", [](Session&) {}},
      {"running",
       [](Session& t) {
         configureEvents(t);
         t.start();
         runFixture(t, 0.3);
       }},
      {"terminated",
       [](Session& t) {
         configureTransport(t);
         t.start();
         runFixture(t, 0.3);
         ASSERT_EQ(t.u.fmi2Terminate(t.c), fmi2OK);
       }},
  };
  for (const auto make : {configureEvents, configureTransport}) {
    Session source("Fixture");
    make(source);
    source.start();
    runFixture(source, 0.6);
    fmi2FMUstate state = take(source);
    put(source, state);
    const Trace expected = runFixture(source, 1.5);
    // The source goes before any target steps.
    source.free();
    for (const Target& target : targets) {
      SCOPED_TRACE(target.kind);
      Session t("Fixture");
      target.prepare(t);
      put(t, state);
      EXPECT_EQ(t.time(), 0.6);
      EXPECT_EQ(runFixture(t, 1.5), expected);
    }
    // A state belongs to no instance: any instance of the unit releases it.
    Session last("Fixture");
    release(last, state);
  }
}

// A model without states steps on its dummy state; a state of a running
// unit carries on in a fresh, a running and a terminated one, and a state
// taken before initialisation sends a running instance back to the start.
TEST(FMUstate, ModelWithoutStates) {
  Session source("Corvel");
  source.start();
  runCorvel(source, 40);
  fmi2FMUstate running = take(source);
  put(source, running);
  const Trace expected = runCorvel(source, 40);

  for (const bool terminated : {false, true}) {
    SCOPED_TRACE(terminated ? "terminated" : "running");
    Session t("Corvel");
    t.start();
    runCorvel(t, 7);
    if (terminated) {
      ASSERT_EQ(t.u.fmi2Terminate(t.c), fmi2OK);
    }
    put(t, running);
    EXPECT_EQ(runCorvel(t, 40), expected);
  }

  Session fresh("Corvel");
  fmi2FMUstate initial = take(fresh);
  put(fresh, running);
  EXPECT_EQ(runCorvel(fresh, 40), expected);

  Session reference("Corvel");
  reference.start();
  const Trace fromStart = runCorvel(reference, 20);
  put(fresh, initial);
  EXPECT_EQ(fresh.step(0.25), fmi2Warning);
  EXPECT_TRUE(fresh.host.saw("Initialization must be finished", fmi2Warning));
  fresh.start();
  EXPECT_EQ(runCorvel(fresh, 20), fromStart);
  release(fresh, initial);
  release(fresh, running);
}

// fmi2GetFMUstate with a state of its own overwrites it where it is,
// allocating nothing.
TEST(FMUstate, OverwritesAnExistingStateInPlace) {
  Session s("Fixture");
  configureEvents(s);
  s.start();
  runFixture(s, 0.3);
  fmi2FMUstate state = take(s);
  runFixture(s, 0.7);
  const double x = s.get(fx::x);
  const fmi2FMUstate before = state;
  const long live = Allocator::live, calls = Allocator::calls;
  ASSERT_EQ(s.u.fmi2GetFMUstate(s.c, &state), fmi2OK);
  EXPECT_EQ(state, before);
  EXPECT_EQ(Allocator::live, live);
  EXPECT_EQ(Allocator::calls, calls);
  runFixture(s, 1.0);
  put(s, state);
  EXPECT_EQ(s.time(), 0.7);
  EXPECT_EQ(s.get(fx::x), x);
  release(s, state);
}

// A Model Exchange state holds no integrator: a co-simulation instance that
// takes it up refuses to step rather than step without one.
TEST(FMUstate, ModelExchangeStateInACoSimulationInstance) {
  Host host;
  Unit& u = testhost::unitNamed("Fixture");
  fmi2Component me = u.fmi2Instantiate("me", fmi2ModelExchange, testhost::guidOf("Fixture").c_str(),
                                       nullptr, &host.callbacks, 0, 0);
  ASSERT_NE(me, nullptr);
  ASSERT_EQ(u.fmi2SetupExperiment(me, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(u.fmi2EnterInitializationMode(me), fmi2OK);
  ASSERT_EQ(u.fmi2ExitInitializationMode(me), fmi2OK);
  fmi2FMUstate state = nullptr;
  ASSERT_EQ(u.fmi2GetFMUstate(me, &state), fmi2OK);

  Session s("Fixture");
  configureEvents(s);
  s.start();
  runFixture(s, 0.3);
  put(s, state);
  EXPECT_EQ(u.fmi2DoStep(s.c, 0.0, 0.1, fmi2True), fmi2Warning);
  EXPECT_TRUE(s.host.saw("no integrator", fmi2Warning));
  ASSERT_EQ(u.fmi2FreeFMUstate(me, &state), fmi2OK);
  u.fmi2FreeInstance(me);
}

TEST(FMUstate, NullStates) {
  Session s("Fixture", true);
  fmi2FMUstate none = nullptr;
  s.host.messages.clear();
  EXPECT_EQ(s.u.fmi2FreeFMUstate(s.c, nullptr), fmi2OK);
  EXPECT_EQ(s.u.fmi2FreeFMUstate(s.c, &none), fmi2OK);
  EXPECT_TRUE(s.host.messages.empty());
  EXPECT_EQ(s.u.fmi2SetFMUstate(s.c, nullptr), fmi2Warning);
  EXPECT_TRUE(s.host.saw("fmi2SetFMUstate: FMUstate == NULL", fmi2Warning));
  EXPECT_EQ(s.u.fmi2GetFMUstate(s.c, nullptr), fmi2Warning);
}

// A restore books the work it undoes: with one integration call per step,
// three steps taken after the state and undone by setting it are three
// rejected external steps.
TEST(FMUstate, StatisticsCountTheUndoneWork) {
  Session s("Fixture", true);
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Limiter), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 100.0), fmi2OK);  // no event in the run
  s.start();
  for (int n = 0; n < 5; ++n) ASSERT_EQ(s.step(0.1), fmi2OK);
  fmi2FMUstate state = take(s);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(s.step(0.1), fmi2OK);
  put(s, state);
  s.host.messages.clear();
  ASSERT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  EXPECT_TRUE(s.host.saw("Number of external steps                 : 5\n")) << s.host.all();
  std::string rejected;
  for (const auto& m : s.host.messages)
    if (m.text.rfind("Rejected count", 0) == 0) rejected = m.text;
  EXPECT_NE(rejected.find("Number of external steps                 : 3\n"), std::string::npos)
      << rejected;
  EXPECT_EQ(rejected.find("Number of internal steps                 : 0\n"), std::string::npos)
      << rejected;
  release(s, state);
}

// The host's allocator fails at each allocation of a copy in turn: the call
// fails (the instance is terminated), hands out no state, and nothing it
// made stays allocated.
TEST(FMUstate, AllocationFailuresLeakNothing) {
  const long baseline = Allocator::live;
  bool getSucceeded = false;
  for (long n = 1; !getSucceeded && n < 200; ++n) {
    SCOPED_TRACE(n);
    Session s("Fixture");
    configureTransport(s);
    s.start();
    runFixture(s, 0.3);
    fmi2FMUstate state = nullptr;
    Allocator::reset(n);
    const fmi2Status status = s.u.fmi2GetFMUstate(s.c, &state);
    Allocator::reset();
    getSucceeded = status == fmi2OK;
    if (getSucceeded) {
      bool setSucceeded = false;
      for (long k = 1; !setSucceeded && k < 200; ++k) {
        SCOPED_TRACE(k);
        Session fresh("Fixture");
        Allocator::reset(k);
        const fmi2Status set = fresh.u.fmi2SetFMUstate(fresh.c, state);
        Allocator::reset();
        setSucceeded = set == fmi2OK;
        if (!setSucceeded) {
          EXPECT_EQ(set, fmi2Error);
          EXPECT_EQ(fresh.step(0.1), fmi2Warning);  // terminated
        } else {
          EXPECT_EQ(runFixture(fresh, 0.5).size(), 12u);
        }
      }
      EXPECT_TRUE(setSucceeded);
      release(s, state);
    } else {
      EXPECT_EQ(status, fmi2Error);
      EXPECT_EQ(state, nullptr);
      EXPECT_TRUE(s.host.saw("failed", fmi2Error)) << s.host.all();
    }
  }
  EXPECT_TRUE(getSucceeded);
  EXPECT_EQ(Allocator::live, baseline);
}

}  // namespace

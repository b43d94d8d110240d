// FMU-state copies through the built units: a state repeats the run from
// where it was taken, moves to any instance of the unit (fresh, running or
// terminated, with or without states) and outlives its source; states taken
// before initialisation, overwriting in place, the integrator statistics of
// undone work, and allocation failures at every point of a copy.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
    const fmi2Status status = s.step(0.1);
    if (status != fmi2OK) {
      ADD_FAILURE() << "step at " << s.time() << ": " << status << "\n" << s.host.all();
      break;
    }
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
  EXPECT_EQ(fresh.step(0.25), fmi2Error);
  EXPECT_TRUE(fresh.host.saw("Initialization must be finished", fmi2Error));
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

// A Model Exchange instance of the fixture with `parameters` set, left in
// event mode at the exit of its initialisation.
struct Exchange {
  Unit& u = testhost::unitNamed("Fixture");
  Host host;
  fmi2Component c = nullptr;

  explicit Exchange(std::initializer_list<std::pair<fmi2ValueReference, double>> parameters = {}) {
    c = u.fmi2Instantiate("me", fmi2ModelExchange, testhost::guidOf("Fixture").c_str(), nullptr,
                          &host.callbacks, 0, 0);
    if (!c) throw std::runtime_error("instantiation failed");
    for (auto [vr, value] : parameters) EXPECT_EQ(u.fmi2SetReal(c, &vr, 1, &value), fmi2OK);
    EXPECT_EQ(u.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
    EXPECT_EQ(u.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK);
  }
  ~Exchange() { u.fmi2FreeInstance(c); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The event iteration of the exit, then continuous-time mode.
  fmi2EventInfo toContinuousTime() {
    fmi2EventInfo info{};
    EXPECT_EQ(u.fmi2NewDiscreteStates(c, &info), fmi2OK);
    EXPECT_EQ(u.fmi2EnterContinuousTimeMode(c), fmi2OK);
    return info;
  }
  fmi2FMUstate take() {
    fmi2FMUstate state = nullptr;
    EXPECT_EQ(u.fmi2GetFMUstate(c, &state), fmi2OK) << host.all();
    return state;
  }
  std::vector<fmi2Byte> image(fmi2FMUstate state) {
    std::size_t size = 0;
    EXPECT_EQ(u.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
    std::vector<fmi2Byte> bytes(size);
    EXPECT_EQ(u.fmi2SerializeFMUstate(c, state, bytes.data(), size), fmi2OK);
    return bytes;
  }
  void release(fmi2FMUstate& state) { EXPECT_EQ(u.fmi2FreeFMUstate(c, &state), fmi2OK); }
};

// A Model Exchange state holds no integrator data: a co-simulation instance
// that takes it up goes on with an integrator of its own (set up for it in a
// fresh instance), restarted at the restored point, as from the state's
// image; its clock, time event and relation come with it.
TEST(FMUstate, ModelExchangeStateInACoSimulationInstance) {
  Exchange me{{fx::scenario, double(velkor::fixture::Events)},
              {fx::p1, 2.0},
              {fx::interval, 0.125},
              {fx::eventTime, 0.8}};
  me.toContinuousTime();
  fmi2FMUstate state = me.take();
  const std::vector<fmi2Byte> image = me.image(state);

  std::vector<Trace> runs;
  for (const auto& [fromImage, fresh] : {std::pair{false, false}, {false, true}, {true, false}}) {
    SCOPED_TRACE(std::string(fromImage ? "image" : "memory") + (fresh ? ", fresh" : ""));
    Session s("Fixture");
    configureEvents(s);
    if (!fresh) {
      s.start();
      runFixture(s, 0.3);
    }
    fmi2FMUstate read = nullptr;
    if (fromImage) {
      ASSERT_EQ(s.u.fmi2DeSerializeFMUstate(s.c, image.data(), image.size(), &read), fmi2OK);
    }
    put(s, fromImage ? read : state);
    EXPECT_EQ(s.time(), 0.0);
    runs.push_back(runFixture(s, 1.2));
    if (read) release(s, read);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(runs[0].size(), 12u * 6);
  EXPECT_NEAR(runs[0][runs[0].size() - 6], std::exp(-1.2), 5e-4);  // x
  me.release(state);
}

// Co-simulation has no event mode: a Model Exchange state taken inside an
// event iteration is refused, from memory and from an image, and the
// instance goes on as if the call had not been made.
TEST(FMUstate, CoSimulationRefusesAStateTakenInEventMode) {
  Exchange me{{fx::scenario, double(velkor::fixture::Events)}};
  fmi2FMUstate inEvent = me.take();  // right after initialisation: event mode
  fmi2EventInfo info{};
  ASSERT_EQ(me.u.fmi2NewDiscreteStates(me.c, &info), fmi2OK);
  fmi2FMUstate converged = me.take();  // the iteration done, still event mode

  Session undisturbed("Fixture");
  configureEvents(undisturbed);
  undisturbed.start();
  runFixture(undisturbed, 0.3);
  const Trace expected = runFixture(undisturbed, 1.2);
  for (fmi2FMUstate state : {inEvent, converged}) {
    for (const bool fromImage : {false, true}) {
      SCOPED_TRACE(fromImage ? "image" : "memory");
      Session s("Fixture");
      configureEvents(s);
      s.start();
      runFixture(s, 0.3);
      fmi2FMUstate given = state;
      if (fromImage) {
        const std::vector<fmi2Byte> image = me.image(state);
        given = nullptr;
        ASSERT_EQ(s.u.fmi2DeSerializeFMUstate(s.c, image.data(), image.size(), &given), fmi2OK);
      }
      s.host.messages.clear();
      EXPECT_EQ(s.u.fmi2SetFMUstate(s.c, given), fmi2Error);
      EXPECT_TRUE(
          s.host.saw("fmi2SetFMUstate: a state taken in event mode cannot be set into a "
                     "co-simulation instance",
                     fmi2Error))
          << s.host.all();
      EXPECT_EQ(runFixture(s, 1.2), expected);
      if (fromImage) release(s, given);
    }
  }
  me.release(inEvent);
  me.release(converged);
}

// A Model Exchange host that moved the time past pending ticks without
// handling them: a co-simulation instance that takes up the image of its
// state handles the overdue tick where the step starts and integrates over
// the step it was asked for, x' = -x and v' = p1 = 1 from the restored x = 1
// and v = 0 at 0.35, not from the tick left behind. (An image carries no
// change since the last step, which would begin the step with an event
// update that schedules the tick anew.)
TEST(FMUstate, AnOverdueEventOfARestoredStateIsHandledWhereTheStepStarts) {
  Exchange me;
  const fmi2EventInfo info = me.toContinuousTime();
  ASSERT_TRUE(info.nextEventTimeDefined);
  ASSERT_LT(info.nextEventTime, 0.35);
  ASSERT_EQ(me.u.fmi2SetTime(me.c, 0.35), fmi2OK);
  fmi2FMUstate state = me.take();
  const std::vector<fmi2Byte> image = me.image(state);
  me.release(state);

  Session s("Fixture");
  ASSERT_EQ(s.u.fmi2DeSerializeFMUstate(s.c, image.data(), image.size(), &state), fmi2OK);
  put(s, state);
  ASSERT_EQ(s.time(), 0.35);
  ASSERT_EQ(s.step(0.1), fmi2OK) << s.host.all();
  EXPECT_EQ(s.time(), 0.35 + 0.1);  // the host's point plus its step
  EXPECT_NEAR(s.get(fx::x), std::exp(-0.1), 1e-4);
  EXPECT_NEAR(s.get(fx::v), 0.1, 1e-6);
  release(s, state);
}

// A Model Exchange instance reads its derivatives and event indicators from
// what its last evaluation left: after a restore they are those of the
// restored point, x' = -x and v' = p1 at the state's x, and the indicators
// read when the state was taken.
TEST(FMUstate, ModelExchangeReadsTheRestoredPointsDerivativesAndIndicators) {
  Exchange me{{fx::scenario, double(velkor::fixture::Events)}, {fx::p1, 2.0}, {fx::level, 0.5}};
  me.toContinuousTime();
  constexpr std::size_t nz = 2 * velkor::fixture::RelationCount;
  double der[2] = {}, z[nz] = {}, saved[nz] = {};
  ASSERT_EQ(me.u.fmi2GetDerivatives(me.c, der, 2), fmi2OK);
  ASSERT_EQ(me.u.fmi2GetEventIndicators(me.c, saved, nz), fmi2OK);
  fmi2FMUstate state = me.take();

  const double moved[2] = {3.0, 5.0};
  const double input = 2.0;
  ASSERT_EQ(me.u.fmi2SetContinuousStates(me.c, moved, 2), fmi2OK);
  ASSERT_EQ(me.u.fmi2SetReal(me.c, &fx::u, 1, &input), fmi2OK);
  ASSERT_EQ(me.u.fmi2GetDerivatives(me.c, der, 2), fmi2OK);
  EXPECT_EQ(der[0], -3.0);
  ASSERT_EQ(me.u.fmi2GetEventIndicators(me.c, z, nz), fmi2OK);

  ASSERT_EQ(me.u.fmi2SetFMUstate(me.c, state), fmi2OK) << me.host.all();
  ASSERT_EQ(me.u.fmi2GetDerivatives(me.c, der, 2), fmi2OK);
  EXPECT_EQ(der[0], -1.0);
  EXPECT_EQ(der[1], 2.0);
  ASSERT_EQ(me.u.fmi2GetEventIndicators(me.c, z, nz), fmi2OK);
  for (std::size_t k = 0; k < nz; ++k) EXPECT_EQ(z[k], saved[k]) << k;
  me.release(state);
}

TEST(FMUstate, NullStates) {
  Session s("Fixture", true);
  fmi2FMUstate none = nullptr;
  s.host.messages.clear();
  EXPECT_EQ(s.u.fmi2FreeFMUstate(s.c, nullptr), fmi2OK);
  EXPECT_EQ(s.u.fmi2FreeFMUstate(s.c, &none), fmi2OK);
  EXPECT_TRUE(s.host.messages.empty());
  EXPECT_EQ(s.u.fmi2SetFMUstate(s.c, nullptr), fmi2Error);
  EXPECT_TRUE(s.host.saw("fmi2SetFMUstate: FMUstate == NULL", fmi2Error));
  EXPECT_EQ(s.u.fmi2GetFMUstate(s.c, nullptr), fmi2Error);
}

// The external steps of a run without events, one integration call per
// step, as terminate reports them: those the run stands on, and those a
// restore threw away.
std::pair<std::string, std::string> statisticsAtTerminate(Session& s) {
  s.host.messages.clear();
  EXPECT_EQ(s.u.fmi2Terminate(s.c), fmi2OK);
  std::pair<std::string, std::string> blocks;
  for (const auto& m : s.host.messages) {
    if (m.text.rfind("Sundials CVode Statistics", 0) == 0) blocks.first = m.text;
    if (m.text.rfind("Rejected count", 0) == 0) blocks.second = m.text;
  }
  return blocks;
}
// A run of steps of 0.1 without events, logging on.
std::unique_ptr<Session> eventlessRun(int steps) {
  auto s = std::make_unique<Session>("Fixture", true);
  EXPECT_EQ(s->set(fx::scenario, velkor::fixture::Limiter), fmi2OK);
  EXPECT_EQ(s->set(fx::p1, 100.0), fmi2OK);  // no event in the run
  s->start();
  for (int n = 0; n < steps; ++n) EXPECT_EQ(s->step(0.1), fmi2OK);
  return s;
}
std::string externalSteps(int n) {
  return "Number of external steps                 : " + std::to_string(n) + "\n";
}

// A restore books the work it undoes, and takes up again what an earlier
// restore undid when the state comes from there; a state of another
// instance keeps none of the target's work. Every figure is then the steps
// counted by hand.
TEST(FMUstate, StatisticsCountTheUndoneWork) {
  struct Case {
    const char* what;
    int kept, rejected;
    void (*run)(Session&, Session& other);
  };
  const Case cases[] = {
      // 5 steps, state, 3 steps undone.
      {"back to a state", 5, 3,
       [](Session& s, Session&) {
         fmi2FMUstate state = take(s);
         for (int n = 0; n < 3; ++n) ASSERT_EQ(s.step(0.1), fmi2OK);
         put(s, state);
         release(s, state);
       }},
      // 5 steps, state, 2 steps, state, back to the first (2 undone), 1
      // step, on to the second: 2 taken up again, 1 undone, 7 kept; 1 more.
      {"on to a state left behind", 8, 1,
       [](Session& s, Session&) {
         fmi2FMUstate first = take(s);
         for (int n = 0; n < 2; ++n) ASSERT_EQ(s.step(0.1), fmi2OK);
         fmi2FMUstate second = take(s);
         put(s, first);
         ASSERT_EQ(s.step(0.1), fmi2OK);
         put(s, second);
         ASSERT_EQ(s.step(0.1), fmi2OK);
         release(s, first);
         release(s, second);
       }},
      // 5 steps of its own, all undone by the state of an instance 9 steps
      // on; 2 steps from there.
      {"a state of a longer run", 2, 5,
       [](Session& s, Session& other) {
         fmi2FMUstate state = take(other);
         put(s, state);
         for (int n = 0; n < 2; ++n) ASSERT_EQ(s.step(0.1), fmi2OK);
         release(s, state);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = eventlessRun(5);
    auto other = eventlessRun(9);
    c.run(*s, *other);
    const auto [kept, rejected] = statisticsAtTerminate(*s);
    EXPECT_NE(kept.find(externalSteps(c.kept)), std::string::npos) << kept;
    EXPECT_NE(rejected.find(externalSteps(c.rejected)), std::string::npos) << rejected;
    EXPECT_EQ(rejected.find("-"), std::string::npos) << rejected;
  }
}

// A counter of a statistics block, by its line.
long counter(const std::string& block, const std::string& line) {
  const std::size_t at = block.find(line);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << line << "\" in " << block;
    return -1;
  }
  return std::stol(block.substr(block.find(':', at) + 1));
}

// The integrator's work that a restore undoes is that of the steps since
// the state: what a run of 5 steps of 0.1 and 3 of 1 costs beyond the 5
// steps, when the run goes back to a state taken after the 5. The run then
// stands on the work of those 5. (Steps of 1 take several internal steps
// each, so that the internal steps are not counted by the external ones.)
TEST(FMUstate, RejectedWorkIsTheWorkSinceTheState) {
  const char* lines[] = {"Number of internal steps", "Number of f function evaluations"};
  auto longSteps = [](Session& s) {
    for (int n = 0; n < 3; ++n) ASSERT_EQ(s.step(1.0), fmi2OK);
  };
  const std::string five = statisticsAtTerminate(*eventlessRun(5)).first;
  auto longer = eventlessRun(5);
  longSteps(*longer);
  const std::string eight = statisticsAtTerminate(*longer).first;
  auto s = eventlessRun(5);
  fmi2FMUstate state = take(*s);
  longSteps(*s);
  put(*s, state);
  release(*s, state);
  const auto [kept, rejected] = statisticsAtTerminate(*s);
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(counter(kept, line), counter(five, line)) << kept;
    EXPECT_EQ(counter(rejected, line), counter(eight, line) - counter(five, line)) << rejected;
  }
  EXPECT_GT(counter(rejected, lines[0]), 3) << rejected;
}

// A state carries what the step after it stands on: an input ramp set just
// before the state was taken runs again in the step after a restore, and
// the output derivatives are again those of the step that ended at the
// state's time: y2 jumps from 0 to 1 at the time event 0.5, which ends the
// step [0.25, 0.5], so its derivative is 1 / 0.25.
TEST(FMUstate, CarriesTheInputRampAndTheBaseOfTheOutputDerivatives) {
  auto configure = [](Session& s) {
    for (auto [vr, value] : {std::pair{fx::scenario, double(velkor::fixture::Events)},
                             {fx::interval, 100.0},
                             {fx::eventTime, 0.5},
                             {fx::level, 100.0}})
      ASSERT_EQ(s.set(vr, value), fmi2OK);
  };
  const fmi2ValueReference u = fx::u, y2 = fx::y2;
  const fmi2Integer order = 1;
  const double slope = 0.4;
  Session source("Fixture");
  configure(source);
  source.start();
  for (int n = 0; n < 2; ++n) ASSERT_EQ(source.step(0.25), fmi2OK);
  ASSERT_EQ(source.set(fx::u, 0.2), fmi2OK);
  ASSERT_EQ(source.u.fmi2SetRealInputDerivatives(source.c, &u, 1, &order, &slope), fmi2OK);
  fmi2FMUstate state = take(source);
  auto expectStepFromState = [&](Session& s) {
    double d = NAN;
    EXPECT_EQ(s.u.fmi2GetRealOutputDerivatives(s.c, &y2, 1, &order, &d), fmi2OK) << s.host.all();
    EXPECT_DOUBLE_EQ(d, 1 / 0.25);
    ASSERT_EQ(s.step(0.25), fmi2OK) << s.host.all();
    EXPECT_NEAR(s.get(fx::u), 0.2 + slope * 0.25, 1e-12);
  };
  expectStepFromState(source);
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh instance" : "its own instance");
    Session other("Fixture");
    Session& s = fresh ? other : source;
    put(s, state);
    expectStepFromState(s);
  }
  release(source, state);
}

// A state taken before the model asked to terminate continues the run:
// the instance takes up the state's account of the model, not its own.
TEST(FMUstate, RestoresARunThatTheModelEndedSince) {
  Session s("Fixture");
  ASSERT_EQ(s.set(fx::scenario, velkor::fixture::Terminate), fmi2OK);
  ASSERT_EQ(s.set(fx::p1, 10.0), fmi2OK);
  s.start();
  ASSERT_EQ(s.step(0.25), fmi2OK);
  fmi2FMUstate state = take(s);
  // The model asks to terminate at the event update of an empty step.
  ASSERT_EQ(s.set(fx::p1, 0.1), fmi2OK);
  EXPECT_EQ(s.step(0), fmi2Discard);
  put(s, state);
  fmi2Boolean terminated = fmi2True;
  EXPECT_EQ(s.u.fmi2GetBooleanStatus(s.c, fmi2Terminated, &terminated), fmi2OK);
  EXPECT_EQ(terminated, fmi2False);
  EXPECT_EQ(s.step(0.25), fmi2OK) << s.host.all();
  EXPECT_EQ(s.time(), 0.5);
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
          EXPECT_EQ(fresh.step(0.1), fmi2Error);  // terminated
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

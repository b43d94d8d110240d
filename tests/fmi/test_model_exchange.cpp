// Model Exchange calls through Corvel: time events, the event iteration,
// count checks of the array calls, and a host that starts an event with
// fmi2NewDiscreteStates straight from continuous-time mode; through the
// fixture, the stop requests and terminate that fmi2CompletedIntegratorStep
// reports, and how an event of a model with states ends.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::outputRef;
using testhost::Unit;

struct ModelExchange : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  Instance i{unit, host, fmi2ModelExchange, guid};

  fmi2EventInfo initialise() {
    EXPECT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    EXPECT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
    return testhost::iterateEvent(i);
  }
};

// An objective with its optimum at a set-point of 3: the controller's
// output is fed back as the measured input.
double objective(const std::vector<double>& v) { return -(v[2] - 3) * (v[2] - 3); }

// The block clock of Corvel ticks every DP[0] = 0.1 s from 0: each event
// iteration announces the next tick as the next event time.
TEST_F(ModelExchange, EachEventAnnouncesTheNextTick) {
  const fmi2EventInfo first = initialise();
  ASSERT_TRUE(first.nextEventTimeDefined);
  EXPECT_NEAR(first.nextEventTime, 0.1, 1e-12);
  unit.fmi2EnterContinuousTimeMode(i.c);
  double t = 0;
  fmi2EventInfo info = first;
  for (int tick = 1; tick <= 30; ++tick) {
    ASSERT_TRUE(info.nextEventTimeDefined);
    ASSERT_GT(info.nextEventTime, t);
    t = info.nextEventTime;
    EXPECT_NEAR(t, 0.1 * tick, 1e-9);
    ASSERT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
    info = testhost::iterateEvent(i);
    ASSERT_FALSE(info.newDiscreteStatesNeeded);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// firstTrigger tells whether the block clock's last tick lay within half a
// period of its start: after the tick at 0 it is true, from the tick a
// period later on false, also at the events between ticks.
TEST_F(ModelExchange, FirstTriggerHoldsFromTheFirstTickToTheSecond) {
  testhost::RunOptions options;
  options.stopTime = 1;
  options.recorded = {outputRef(1)};
  const std::vector<double> run = testhost::runTimeEvents(i, options);
  ASSERT_GE(run.size(), 2u * 10);
  for (std::size_t n = 0; n + 1 < run.size(); n += 2) {
    const double t = run[n];
    const double lastTick = 0.1 * std::floor(t / 0.1 + 1e-9);
    EXPECT_EQ(run[n + 1], lastTick <= 0.05 ? 1 : 0) << "at t = " << t;
  }
}

// A host may call fmi2NewDiscreteStates in continuous-time mode for a model
// without states; the event it starts is a full new event, so the run equals
// that of a host that enters event mode first.
TEST_F(ModelExchange, NewDiscreteStatesFromContinuousTimeStartsAFullEvent) {
  testhost::RunOptions options;
  options.stopTime = 25;
  options.recorded = {outputRef(0), outputRef(1), outputRef(2), testhost::auxiliaryRef(682)};
  options.feedback = objective;
  const std::vector<double> viaEventMode = testhost::runTimeEvents(i, options);
  Host otherHost;
  Instance direct(unit, otherHost, fmi2ModelExchange, guid);
  options.viaEventMode = false;
  const std::vector<double> straight = testhost::runTimeEvents(direct, options);
  ASSERT_GT(viaEventMode.size(), 200u * 5);
  EXPECT_EQ(viaEventMode, straight);
  EXPECT_EQ(otherHost.countAtLeast(fmi2Warning), 0u) << otherHost.all();
}

TEST_F(ModelExchange, CountMismatchWarnsAndTransfersTheSmallerCount) {
  initialise();
  double z[16];
  for (double& v : z) v = -123;
  EXPECT_EQ(unit.fmi2GetEventIndicators(i.c, z, 3), fmi2Warning);
  EXPECT_TRUE(
      host.saw("fmi2GetEventIndicators: argument ni = 3 is incorrect, should be 14", fmi2Warning))
      << host.all();
  EXPECT_NE(z[2], -123);
  EXPECT_EQ(z[3], -123);
  EXPECT_EQ(unit.fmi2GetEventIndicators(i.c, z, 16), fmi2Warning);
  EXPECT_EQ(z[14], -123);  // the model has 14; nothing written beyond them
  double full[14];
  EXPECT_EQ(unit.fmi2GetEventIndicators(i.c, full, 14), fmi2OK);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(full[k], z[k]);

  double x[2] = {5, 5};
  EXPECT_EQ(unit.fmi2GetContinuousStates(i.c, x, 2), fmi2Warning);
  EXPECT_TRUE(host.saw("fmi2GetContinuousStates: argument nx = 2 is incorrect, should be 0"));
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(unit.fmi2SetContinuousStates(i.c, x, 1), fmi2Warning);
  EXPECT_EQ(unit.fmi2GetDerivatives(i.c, x, 1), fmi2Warning);
  EXPECT_EQ(unit.fmi2GetNominalsOfContinuousStates(i.c, x, 1), fmi2Warning);
  EXPECT_EQ(x[0], 5);
}

TEST_F(ModelExchange, SetTimeInEventModeIsRefusedAndInEventDoneSwitchesForDiscreteModels) {
  initialise();                                    // mode 5 after the converged iteration
  ASSERT_EQ(unit.fmi2SetTime(i.c, 0.05), fmi2OK);  // no states: switches to mode 6
  EXPECT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
  EXPECT_EQ(unit.fmi2SetTime(i.c, 0.07), fmi2Error);
  EXPECT_TRUE(host.saw("fmi2SetTime: not allowed in this state", fmi2Error));
  EXPECT_EQ(i.real(testhost::timeRef), 0.05);
}

TEST_F(ModelExchange, CompletedIntegratorStepNeverAsksForAnEvent) {
  fmi2Boolean enter = 7, terminate = 7;
  EXPECT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate), fmi2OK);
  EXPECT_EQ(enter, fmi2False);
  EXPECT_EQ(terminate, fmi2False);
  initialise();
  unit.fmi2EnterContinuousTimeMode(i.c);
  EXPECT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2False, &enter, &terminate), fmi2OK);
  EXPECT_EQ(enter, fmi2False);
}

// The fixture asks, at its first derivative call from time p1 = 0.5 on, to
// stop after the step: fmi2CompletedIntegratorStep then asks the host for an
// event, and the event clears the request. A terminate of the model inside
// an event iteration shows in every later fmi2CompletedIntegratorStep.
TEST(ModelExchangeFixture, CompletedIntegratorStepReportsStopRequestsAndTerminate) {
  Unit unit{testhost::unitPath("Fixture")};
  const std::string guid = testhost::unitGuid(unit);
  using testhost::parameterRef;
  for (const double scenario :
       {double(velkor::fixture::StepStop), double(velkor::fixture::Terminate)}) {
    SCOPED_TRACE(scenario);
    const bool stops = scenario == double(velkor::fixture::StepStop);
    Host host;
    Instance i{unit, host, fmi2ModelExchange, guid};
    ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::ScenarioNumber), scenario), fmi2OK);
    ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::P1), 0.5), fmi2OK);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
    testhost::iterateEvent(i);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();

    double derivatives[2];
    fmi2Boolean enter = 7, terminate = 7;
    auto completeStepAt = [&](double t) {
      ASSERT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
      ASSERT_EQ(unit.fmi2GetDerivatives(i.c, derivatives, 2), fmi2OK) << host.all();
      ASSERT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate), fmi2OK);
    };
    completeStepAt(0.25);
    EXPECT_EQ(enter, fmi2False);
    EXPECT_EQ(terminate, fmi2False);
    if (stops) {
      completeStepAt(0.5);
      EXPECT_EQ(enter, fmi2True);
    } else {
      // A derivative call would end here: the terminate goes to the event.
      ASSERT_EQ(unit.fmi2SetTime(i.c, 0.6), fmi2OK);
    }
    ASSERT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
    const fmi2EventInfo info = testhost::iterateEvent(i);
    EXPECT_EQ(info.terminateSimulation, stops ? fmi2False : fmi2True) << host.all();
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate), fmi2OK);
      EXPECT_EQ(enter, fmi2False);
      EXPECT_EQ(terminate, stops ? fmi2False : fmi2True);
    }
  }
}

// A model with states leaves an event only through
// fmi2EnterContinuousTimeMode: fmi2SetTime after the converged iteration is
// refused and changes nothing, where a model without states takes it as the
// end of the event. And an iteration that asks for new discrete states must
// be carried on: continuous-time mode is refused until it converges (the
// fixture's relation chatters in the first two iterations of an event after
// p1 = 0.1).
TEST(ModelExchangeFixture, AnEventEndsOnlyWhenItsIterationConvergedAndTheHostLeavesIt) {
  Unit unit{testhost::unitPath("Fixture")};
  Host host;
  Instance i{unit, host, fmi2ModelExchange, testhost::unitGuid(unit)};
  using testhost::parameterRef;
  ASSERT_EQ(
      i.setReal(parameterRef(velkor::fixture::ScenarioNumber), double(velkor::fixture::Chattering)),
      fmi2OK);
  ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::P1), 0.1), fmi2OK);
  ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::FailAt), 3), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_FALSE(testhost::iterateEvent(i).newDiscreteStatesNeeded);

  EXPECT_EQ(unit.fmi2SetTime(i.c, 0.05), fmi2Error);
  EXPECT_TRUE(host.saw(
      "fmi2SetTime: only allowed for discrete models when not in continuous time mode", fmi2Error))
      << host.all();
  EXPECT_EQ(i.real(testhost::timeRef), 0.0);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();

  ASSERT_EQ(unit.fmi2SetTime(i.c, 0.2), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
  fmi2EventInfo info{};
  ASSERT_EQ(unit.fmi2NewDiscreteStates(i.c, &info), fmi2OK) << host.all();
  ASSERT_TRUE(info.newDiscreteStatesNeeded);
  host.messages.clear();
  EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2Error);
  EXPECT_TRUE(
      host.saw("fmi2EnterContinuousTimeMode: may only be called when exited event mode", fmi2Error))
      << host.all();
  EXPECT_FALSE(testhost::iterateEvent(i).newDiscreteStatesNeeded) << host.all();
  EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
}

// A reset of a state at an event reaches the host through the event
// iteration: some call of it reports valuesOfContinuousStatesChanged, and
// the states read afterwards are the reset ones; an event that leaves the
// states reports no change. The scenario schedules no time event, so no
// event iteration may announce one.
TEST(ModelExchangeFixture, EventsReportStateResetsAndNoTimeEventWhenNonePends) {
  Unit unit{testhost::unitPath("Fixture")};
  const std::string guid = testhost::unitGuid(unit);
  using testhost::parameterRef;
  Host host;
  Instance i{unit, host, fmi2ModelExchange, guid};
  ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::ScenarioNumber),
                      double(velkor::fixture::PendingReset)),
            fmi2OK);
  ASSERT_EQ(i.setReal(parameterRef(velkor::fixture::Level), 0.5), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(i.setReal(testhost::inputRef(velkor::fixture::InputU), 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  EXPECT_EQ(testhost::iterateEvent(i).nextEventTimeDefined, fmi2False);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();

  // One event at time t with the states x and the input u set before it:
  // whether any iteration reported changed states, and the states after.
  auto eventAt = [&](double t, double x0, double input, bool& changed) {
    std::vector<double> x(velkor::fixture::StateCount, 0.0);
    x[velkor::fixture::Decaying] = x0;
    EXPECT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
    EXPECT_EQ(unit.fmi2SetContinuousStates(i.c, x.data(), x.size()), fmi2OK);
    EXPECT_EQ(i.setReal(testhost::inputRef(velkor::fixture::InputU), input), fmi2OK);
    EXPECT_EQ(unit.fmi2EnterEventMode(i.c), fmi2OK);
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    changed = false;
    for (int n = 0; n < 50 && info.newDiscreteStatesNeeded; ++n) {
      EXPECT_EQ(unit.fmi2NewDiscreteStates(i.c, &info), fmi2OK) << host.all();
      changed |= info.valuesOfContinuousStatesChanged != fmi2False;
      EXPECT_EQ(info.nextEventTimeDefined, fmi2False);
    }
    EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
    EXPECT_EQ(unit.fmi2GetContinuousStates(i.c, x.data(), x.size()), fmi2OK);
    return x[velkor::fixture::Decaying];
  };
  bool changed = false;
  // u > level becomes true: the state is reset to 0.
  EXPECT_EQ(eventAt(0.2, 1.5, 1, changed), 0);
  EXPECT_TRUE(changed);
  // u > level stays true: the state is left as set.
  EXPECT_EQ(eventAt(0.3, 2.5, 1, changed), 2.5);
  EXPECT_FALSE(changed);
}

TEST_F(ModelExchange, NominalsAreOneAndStatesEmptyForAModelWithoutStates) {
  EXPECT_EQ(unit.fmi2GetNominalsOfContinuousStates(i.c, nullptr, 0), fmi2OK);
  double d[1] = {4};
  initialise();
  EXPECT_EQ(unit.fmi2GetDerivatives(i.c, d, 0), fmi2OK);
  EXPECT_EQ(d[0], 4);
}

}  // namespace

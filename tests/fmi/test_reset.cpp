// fmi2Reset: a run after a reset equals, bit for bit, the run of a fresh
// instance, for both types, after a completed run and after a failed
// initialisation. The clocks must tick again in the second run.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "description_reader.hpp"
#include "fixture/fixture.hpp"
#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;
namespace fx = velkor::fixture;

const std::vector<fmi2ValueReference> fixtureRecorded = {
    testhost::outputRef(fx::RelationOutput), testhost::outputRef(fx::SecondOutput),
    testhost::auxiliaryRef(fx::Ticks), testhost::auxiliaryRef(fx::Evaluations)};

// The fixture with blocks of its own, and the one that keeps its state in the
// process's default block (one instance at a time).
struct ResetCase {
  const char* unit;
  fmi2Type type;
};

void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << c.unit << (c.type == fmi2ModelExchange ? " Model Exchange" : " Co-Simulation");
}

struct FixtureReset : ::testing::TestWithParam<ResetCase> {
  Unit unit{testhost::unitPath(GetParam().unit)};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  fmi2Type type = GetParam().type;

  std::vector<double> run(Instance& i) {
    if (type == fmi2ModelExchange)
      return testhost::runWithStates(i, fx::StateCount, 2 * fx::RelationCount, 1.2, 0.025,
                                     fixtureRecorded);
    return testhost::runCoSimulation(i, 1.2, 0.05, fixtureRecorded);
  }

  // The run of a fresh instance, freed before the test makes its own (the
  // shared-block fixture allows one instance at a time).
  std::vector<double> freshRun() {
    Host freshHost;
    Instance fresh(unit, freshHost, type, guid);
    return run(fresh);
  }
};

TEST_P(FixtureReset, ARunAfterResetEqualsTheFirstRun) {
  const std::vector<double> first = freshRun();
  Instance i(unit, host, type, guid);
  EXPECT_EQ(run(i), first);
  ASSERT_GT(first.size(), 20u) << host.all();
  // The clock ticked (every 0.1 s) in the first run: the last row's count.
  const std::size_t row =
      1 + fixtureRecorded.size() + (type == fmi2ModelExchange ? fx::StateCount : 0);
  EXPECT_GE(first[first.size() - row + 3], 10) << host.all();
  ASSERT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << host.all();
  EXPECT_EQ(run(i), first);

  // Reset straight from a running instance, without terminate first.
  ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << host.all();
  EXPECT_EQ(run(i), first);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

TEST_P(FixtureReset, ARunAfterAFailedInitialisationAndResetEqualsAFreshRun) {
  const std::vector<double> fromFresh = freshRun();
  ASSERT_GT(fromFresh.size(), 20u);
  Instance i(unit, host, type, guid);
  const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                    testhost::parameterRef(fx::P1)};
  const double failing[2] = {fx::ModelErrorAt, 0.0};  // a model error from time 0 on
  ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 2, failing), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << host.all();
  host.messages.clear();
  const std::vector<double> afterReset = run(i);  // the start values are back: scenario 0
  EXPECT_EQ(afterReset, fromFresh);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// A terminal section that fails (a model error from p1 on, with p1 moved
// behind the time the run reached) makes fmi2Terminate an error, and the
// instance is terminated all the same. fmi2Reset, whose terminate failed,
// stops there: it returns that error and leaves the instance terminated,
// from where a second reset starts it over.
TEST_P(FixtureReset, AFailedTerminalSectionIsAnErrorAndResetStopsThere) {
  const std::vector<double> fromFresh = freshRun();
  ASSERT_GT(fromFresh.size(), 20u);
  for (const bool byReset : {false, true}) {
    SCOPED_TRACE(byReset ? "fmi2Reset" : "fmi2Terminate");
    Host running;
    Instance i(unit, running, type, guid);
    ASSERT_EQ(i.setReal(testhost::parameterRef(fx::ScenarioNumber), fx::ModelErrorAt), fmi2OK);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << running.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << running.all();
    if (type == fmi2ModelExchange) {
      testhost::iterateEvent(i);
      ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
      ASSERT_EQ(unit.fmi2SetTime(i.c, 0.5), fmi2OK);
    } else {
      ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 0.5, fmi2True), fmi2OK) << running.all();
    }
    ASSERT_EQ(i.setReal(testhost::parameterRef(fx::P1), 0.25), fmi2OK);
    ASSERT_EQ(running.countAtLeast(fmi2Warning), 0u) << running.all();

    EXPECT_EQ(byReset ? unit.fmi2Reset(i.c) : unit.fmi2Terminate(i.c), fmi2Error);
    EXPECT_TRUE(
        running.saw("fmi2Terminate: calling terminal section of dsblock_ failed", fmi2Error))
        << running.all();
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
    EXPECT_TRUE(running.saw("model cannot be initialized in current state(7)", fmi2Error))
        << running.all();
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2Warning);
    ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << running.all();
    EXPECT_EQ(run(i), fromFresh);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTypesAndBlocks, FixtureReset,
                         ::testing::Values(ResetCase{"Fixture", fmi2ModelExchange},
                                           ResetCase{"Fixture", fmi2CoSimulation},
                                           ResetCase{"FixtureShared", fmi2ModelExchange},
                                           ResetCase{"FixtureShared", fmi2CoSimulation}),
                         [](const ::testing::TestParamInfo<ResetCase>& p) {
                           return std::string(p.param.unit) + "_" + typeName(p.param.type);
                         });

// Corvel under a closed loop: its nine clocks and filters must start over.
double objective(const std::vector<double>& v) { return -(v[2] - 3) * (v[2] - 3); }

TEST(CorvelReset, ClosedLoopRunsRepeatAfterResetForBothTypes) {
  Unit unit{testhost::unitPath("Corvel")};
  const std::string guid = testhost::unitGuid(unit);
  const std::vector<fmi2ValueReference> recorded = {testhost::outputRef(0), testhost::outputRef(1),
                                                    testhost::outputRef(2),
                                                    testhost::auxiliaryRef(682)};
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    Host host;
    Instance i(unit, host, type, guid);
    auto run = [&](Instance& instance) {
      if (type == fmi2CoSimulation)
        return testhost::runCoSimulation(instance, 40, 0.1, recorded, objective);
      testhost::RunOptions options;
      options.stopTime = 40;
      options.recorded = recorded;
      options.feedback = objective;
      return testhost::runTimeEvents(instance, options);
    };
    const std::vector<double> first = run(i);
    ASSERT_GT(first.size(), 400u) << host.all();
    ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << host.all();
    EXPECT_EQ(run(i), first) << "type " << type;
    EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
  }
}

// Every controller in both interfaces: parameters set away from their start
// values, then a reset from each mode (straight after instantiation too).
// The run after it equals a fresh instance's bit for bit: every output (and
// every state) after every step.
TEST(UnitReset, AResetFromEveryModeRunsAsAFreshInstance) {
  enum class From { Instantiated, Initialization, Running, EventMode, Terminated };
  for (const std::string& name : lifecycle::controllers()) {
    SCOPED_TRACE(name);
    Unit& unit = testhost::unitNamed(name);
    const std::string guid = testhost::unitGuid(unit);
    const lifecycle::Shape shape = lifecycle::learnShape(unit, guid);
    std::vector<fmi2ValueReference> outputs;
    for (unsigned k = 0; k < shape.ny; ++k) outputs.push_back(testhost::outputRef(k));
    // Every real parameter a quarter away from its start value.
    std::vector<fmi2ValueReference> parameters;
    std::vector<double> changed;
    for (const auto& v : descriptiontest::describedUnit(name).variables) {
      if (v.causality != "parameter" || v.type != "Real" || v.start.empty()) continue;
      parameters.push_back(v.reference);
      changed.push_back(1.25 * std::stod(v.start) + 0.125);
    }
    ASSERT_FALSE(parameters.empty());
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      SCOPED_TRACE(type == fmi2ModelExchange ? "Model Exchange" : "Co-Simulation");
      auto run = [&](Instance& i) {
        if (type == fmi2CoSimulation) return testhost::runCoSimulation(i, 3, 0.1, outputs);
        return testhost::runWithStates(i, shape.nx, shape.nz, 3, 0.05, outputs);
      };
      std::vector<double> fresh;
      {
        Host host;
        Instance i(unit, host, type, guid);
        fresh = run(i);
      }
      ASSERT_GT(fresh.size(), 30u);
      for (From from : {From::Instantiated, From::Initialization, From::Running, From::EventMode,
                        From::Terminated}) {
        if (from == From::EventMode && type == fmi2CoSimulation) continue;
        SCOPED_TRACE(static_cast<int>(from));
        Host host;
        Instance i(unit, host, type, guid);
        ASSERT_EQ(unit.fmi2SetReal(i.c, parameters.data(), parameters.size(), changed.data()),
                  fmi2OK);
        if (from != From::Instantiated) {
          ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
          unit.fmi2EnterInitializationMode(i.c);
        }
        if (from == From::Running || from == From::EventMode || from == From::Terminated) {
          unit.fmi2ExitInitializationMode(i.c);
          if (type == fmi2CoSimulation) {
            for (int n = 0; n < 5; ++n) unit.fmi2DoStep(i.c, n * 0.1, 0.1, fmi2True);
          } else if (from != From::EventMode) {
            testhost::iterateEvent(i);
            unit.fmi2EnterContinuousTimeMode(i.c);
            unit.fmi2SetTime(i.c, 0.3);
          }
        }
        if (from == From::Terminated) unit.fmi2Terminate(i.c);
        ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << host.all();
        EXPECT_EQ(run(i), fresh) << host.all();
      }
    }
  }
}

}  // namespace

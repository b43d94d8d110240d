// Instantiation, release and experiment set-up, driven through the Corvel
// unit as a host drives it.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixture/fixture.hpp"
#include "host.hpp"
#include "support/system.hpp"

namespace {

using testhost::Allocator;
using testhost::Host;
using testhost::Instance;
using testhost::Unit;

struct Instantiation : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  long liveBefore = Allocator::live;

  void TearDown() override {
    Allocator::reset();
    EXPECT_EQ(Allocator::live, liveBefore) << "host memory leaked";
  }
};

TEST_F(Instantiation, InformationalCalls) {
  EXPECT_STREQ(unit.fmi2GetTypesPlatform(), "default");
  EXPECT_STREQ(unit.fmi2GetVersion(), "2.0");
}

TEST_F(Instantiation, BothTypesInstantiateWithTheUnitsGuid) {
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    Instance i(unit, host, type, guid);
    EXPECT_NE(i.c, nullptr) << host.all();
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

TEST_F(Instantiation, GuidDifferingInItsLastCharacterIsRefused) {
  std::string wrong = guid;
  wrong.back() = wrong.back() == '}' ? ')' : '}';
  Instance i(unit, host, fmi2ModelExchange, wrong, "named");
  EXPECT_EQ(i.c, nullptr);
  ASSERT_EQ(host.messages.size(), 2u) << host.all();
  EXPECT_EQ(host.messages[0].status, fmi2Error);
  EXPECT_EQ(host.messages[0].text, "Invalid GUID: " + wrong + ", expected " + guid);
  EXPECT_EQ(host.messages[0].instance, "named");
  EXPECT_EQ(host.messages[1].status, fmi2Fatal);
  EXPECT_EQ(host.messages[1].text, "Instantiation failed");
  EXPECT_EQ(host.messages[1].instance, "named");
}

TEST_F(Instantiation, NullGuidIsRefusedWithMessages) {
  fmi2Component c =
      unit.fmi2Instantiate("n", fmi2ModelExchange, nullptr, nullptr, &host.callbacks, 0, 0);
  EXPECT_EQ(c, nullptr);
  EXPECT_TRUE(host.saw("Invalid GUID: <NULL>, expected " + guid, fmi2Error)) << host.all();
  EXPECT_TRUE(host.saw("Instantiation failed", fmi2Fatal));
}

// A null instance says why when there is a logger to say it through.
TEST_F(Instantiation, UnknownTypeOrMissingCallbacksGiveNullAndSayWhy) {
  fmi2CallbackFunctions noAllocate = host.callbacks;
  noAllocate.allocateMemory = nullptr;
  fmi2CallbackFunctions noFree = host.callbacks;
  noFree.freeMemory = nullptr;
  struct Case {
    int type;
    const fmi2CallbackFunctions* functions;
    const char* message;
  };
  const Case cases[] = {
      {2, &host.callbacks, "fmi2Instantiate: fmuType 2 is neither"},
      {-1, &host.callbacks, "fmi2Instantiate: fmuType -1 is neither"},
      {fmi2CoSimulation, &noAllocate, "allocateMemory and freeMemory must not be NULL"},
      {fmi2ModelExchange, &noFree, "allocateMemory and freeMemory must not be NULL"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    EXPECT_EQ(unit.fmi2Instantiate("n", static_cast<fmi2Type>(c.type), guid.c_str(), nullptr,
                                   c.functions, 0, 0),
              nullptr);
    ASSERT_EQ(host.messages.size(), 1u) << host.all();
    EXPECT_TRUE(host.saw(c.message, fmi2Error)) << host.all();
    EXPECT_EQ(host.messages[0].instance, "n");
  }
  // Without a callback record there is no one to tell.
  EXPECT_EQ(unit.fmi2Instantiate("n", fmi2ModelExchange, guid.c_str(), nullptr, nullptr, 0, 1),
            nullptr);
}

TEST_F(Instantiation, NoLoggerStillInstantiates) {
  fmi2CallbackFunctions silent = host.callbacks;
  silent.logger = nullptr;
  fmi2Component c = unit.fmi2Instantiate("n", fmi2ModelExchange, "?", nullptr, &silent, 0,
                                         1);  // refused, quietly
  EXPECT_EQ(c, nullptr);
  c = unit.fmi2Instantiate("n", fmi2ModelExchange, guid.c_str(), nullptr, &silent, 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(unit.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
  unit.fmi2FreeInstance(c);
}

// Every allocation of instantiation may fail: the host then gets null, the
// failure message, and all its memory back.
TEST_F(Instantiation, AllocationFailingAtAnyCallLeaksNothing) {
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    Allocator::reset();
    {
      Instance probe(unit, host, type, guid);
      ASSERT_NE(probe.c, nullptr);
    }
    const long needed = Allocator::calls;
    ASSERT_GT(needed, 5);
    for (long n = 1; n <= needed; ++n) {
      host.messages.clear();
      Allocator::reset(n);
      fmi2Component c =
          unit.fmi2Instantiate("n", type, guid.c_str(), nullptr, &host.callbacks, 0, 0);
      Allocator::reset();
      EXPECT_EQ(c, nullptr) << "failing call " << n;
      if (c) unit.fmi2FreeInstance(c);
      EXPECT_EQ(Allocator::live, liveBefore) << "failing call " << n;
      if (n > 1) {
        EXPECT_TRUE(host.saw("Instantiation failed", fmi2Fatal)) << "failing call " << n;
      }
    }
  }
}

// The runtime makes its default image from the C heap when the unit's first
// instance is built. When that fails the host gets null, the failure
// message and all its memory back; the next instantiation succeeds.
TEST_F(Instantiation, AFailingRuntimeHeapAtTheFirstInstanceLeaksNothing) {
  namespace fs = std::filesystem;
  const fs::path copy =
      fs::temp_directory_path() / ("velkor-fresh-" + std::to_string(testsupport::ProcessId()) +
                                   velkor::SharedLibrarySuffix);  // a fresh load
  fs::copy_file(testhost::unitPath("Corvel"), copy, fs::copy_options::overwrite_existing);
  {
    Unit fresh(copy.string());
    fmi2Component c = nullptr;
    {
      const testsupport::LibraryHeapFailure failure(reinterpret_cast<void*>(fresh.fmi2Instantiate));
      if (!failure.active) GTEST_SKIP() << "the unit's heap cannot be made to fail here";
      c = fresh.fmi2Instantiate("n", fmi2ModelExchange, guid.c_str(), nullptr, &host.callbacks, 0,
                                0);
    }
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(Allocator::live, liveBefore);
    EXPECT_TRUE(host.saw("Instantiation failed", fmi2Fatal)) << host.all();
    Instance i(fresh, host, fmi2ModelExchange, guid);
    EXPECT_NE(i.c, nullptr) << host.all();
  }
  fs::remove(copy);
}

TEST_F(Instantiation, InstanceNameIsCutTo1024AndNullBecomesPlaceholder) {
  const std::string longName(2000, 'n');
  {
    Instance i(unit, host, fmi2ModelExchange, guid, longName.c_str(), nullptr, fmi2True);
    ASSERT_NE(i.c, nullptr);
    ASSERT_FALSE(host.messages.empty());
    for (const auto& m : host.messages) EXPECT_EQ(m.instance, std::string(1024, 'n'));
  }
  host.messages.clear();
  Instance unnamed(unit, host, fmi2ModelExchange, guid, nullptr, nullptr, fmi2True);
  ASSERT_NE(unnamed.c, nullptr);
  unit.fmi2SetupExperiment(unnamed.c, 0, 0, 0, 0, 0);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back().instance, "<NULL>");
}

TEST_F(Instantiation, SetupExperimentDropsToleranceForModelExchangeOnly) {
  Instance me(unit, host, fmi2ModelExchange, guid);
  EXPECT_EQ(unit.fmi2SetupExperiment(me.c, fmi2True, 1e-6, 2.5, fmi2False, 0), fmi2OK);
  EXPECT_TRUE(
      host.saw("fmi2SetupExperiment: tolerance control not supported for fmuType "
               "fmi2ModelExchange, setting toleranceDefined to fmi2False",
               fmi2Warning));
  host.messages.clear();
  Instance cs(unit, host, fmi2CoSimulation, guid);
  EXPECT_EQ(unit.fmi2SetupExperiment(cs.c, fmi2True, 1e-6, 2.5, fmi2False, 0), fmi2OK);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// The start time becomes the current time, which a host reads through the
// time reference once the instance is initialised.
TEST_F(Instantiation, StartTimeBecomesTheCurrentTime) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 3.25, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  EXPECT_EQ(i.real(testhost::timeRef), 3.25);
}

TEST_F(Instantiation, FreeingNullOrAnUnterminatedInstanceIsSafe) {
  unit.fmi2FreeInstance(nullptr);
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    Instance i(unit, host, type, guid);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  }
}

// Instances of one unit share nothing that changes: a parameter set in one
// is not seen by the other.
TEST_F(Instantiation, InstancesAreIndependent) {
  Instance a(unit, host, fmi2ModelExchange, guid);
  Instance b(unit, host, fmi2ModelExchange, guid);
  ASSERT_NE(a.c, nullptr);
  ASSERT_NE(b.c, nullptr);
  ASSERT_EQ(a.setReal(testhost::parameterRef(2), 4.0), fmi2OK);
  for (Instance* i : {&a, &b}) {
    ASSERT_EQ(unit.fmi2SetupExperiment(i->c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i->c), fmi2OK) << host.all();
  }
  EXPECT_EQ(a.real(testhost::parameterRef(2)), 4.0);
  EXPECT_EQ(b.real(testhost::parameterRef(2)), 1.0);
}

// FixtureShared is the fixture model keeping its state in the process's
// default block: its instances have no block of their own, so the unit
// allows one at a time. It runs exactly as the fixture with blocks does.
namespace fx = velkor::fixture;

const std::vector<fmi2ValueReference> sharedRecorded = {
    testhost::outputRef(fx::RelationOutput), testhost::outputRef(fx::SecondOutput),
    testhost::auxiliaryRef(fx::Ticks), testhost::auxiliaryRef(fx::Evaluations)};

std::vector<double> fixtureRun(Instance& i, fmi2Type type) {
  if (type == fmi2ModelExchange)
    return testhost::runWithStates(i, fx::StateCount, 2 * fx::RelationCount, 1.2, 0.025,
                                   sharedRecorded);
  return testhost::runCoSimulation(i, 1.2, 0.05, sharedRecorded);
}

struct SharedBlock : ::testing::TestWithParam<fmi2Type> {
  Unit unit{testhost::unitPath("FixtureShared")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  long liveBefore = Allocator::live;

  // The same run on the fixture whose instances own their blocks.
  std::vector<double> ownBlockRun() {
    Unit own(testhost::unitPath("Fixture"));
    Host ownHost;
    Instance i(own, ownHost, GetParam(), testhost::unitGuid(own));
    return fixtureRun(i, GetParam());
  }
  void TearDown() override { EXPECT_EQ(Allocator::live, liveBefore) << "host memory leaked"; }
};

TEST_P(SharedBlock, ASecondInstanceIsRefusedAndFreeingTheFirstAllowsANewOne) {
  const std::vector<double> expected = ownBlockRun();
  ASSERT_GT(expected.size(), 20u);
  Host otherHost;
  {
    Instance first(unit, host, GetParam(), guid, "first");
    ASSERT_NE(first.c, nullptr) << host.all();
    // The refusal goes through the instance that exists, naming the new one
    // (or, for a new one without a name, the existing one).
    for (const char* name : {"second", static_cast<const char*>(nullptr)}) {
      host.messages.clear();
      Instance second(unit, otherHost, GetParam(), guid, name);
      EXPECT_EQ(second.c, nullptr);
      ASSERT_EQ(host.messages.size(), 1u) << host.all();
      EXPECT_EQ(host.messages[0].status, fmi2Fatal);
      EXPECT_EQ(host.messages[0].text,
                "fmi2Instantiate: multiple instances within same process not supported");
      EXPECT_EQ(host.messages[0].instance, name ? name : "first");
    }
    EXPECT_TRUE(otherHost.messages.empty()) << otherHost.all();
    host.messages.clear();
    EXPECT_EQ(fixtureRun(first, GetParam()), expected);
    EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
  }
  // The first one is gone: a new one starts from the default image again.
  Instance next(unit, otherHost, GetParam(), guid, "next");
  ASSERT_NE(next.c, nullptr) << otherHost.all();
  EXPECT_EQ(fixtureRun(next, GetParam()), expected);
  ASSERT_EQ(unit.fmi2Reset(next.c), fmi2OK);
  EXPECT_EQ(fixtureRun(next, GetParam()), expected);
  EXPECT_EQ(otherHost.countAtLeast(fmi2Warning), 0u) << otherHost.all();
}

// An instance whose instantiation failed holds nothing: the next one may go.
TEST_P(SharedBlock, AFailedInstantiationLeavesTheUnitFree) {
  Instance wrong(unit, host, GetParam(), "{not the guid}");
  EXPECT_EQ(wrong.c, nullptr);
  Allocator::reset(1);  // the record itself
  Instance unallocated(unit, host, GetParam(), guid);
  Allocator::reset();
  EXPECT_EQ(unallocated.c, nullptr);
  Instance i(unit, host, GetParam(), guid);
  EXPECT_NE(i.c, nullptr) << host.all();
}

// The model's messages run through the shared block's entry and reach the
// logger of the instance.
TEST_P(SharedBlock, ModelErrorsReachTheInstancesLogger) {
  Instance i(unit, host, GetParam(), guid, "shared");
  const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                    testhost::parameterRef(fx::P1)};
  const double failing[2] = {fx::ModelErrorAt, 0.0};
  ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 2, failing), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  EXPECT_TRUE(host.saw("Fixture: evaluation failed", fmi2Error)) << host.all();
  for (const auto& m : host.messages) EXPECT_EQ(m.instance, "shared");
}

INSTANTIATE_TEST_SUITE_P(BothTypes, SharedBlock,
                         ::testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         [](const ::testing::TestParamInfo<fmi2Type>& p) {
                           return typeName(p.param);
                         });

// Hosts on two threads creating and freeing instances at once: never two
// instances at a time, and every refusal is reported.
TEST(SharedBlockThreads, InstancesOnTwoThreadsNeverOverlap) {
  Unit unit{testhost::unitPath("FixtureShared")};
  const std::string guid = testhost::unitGuid(unit);
  std::atomic<int> living{0}, most{0}, made{0};
  Host hosts[2];
  auto churn = [&](int k) {
    for (int round = 0; round < 300; ++round) {
      fmi2Component c = unit.fmi2Instantiate("churn", fmi2ModelExchange, guid.c_str(), nullptr,
                                             &hosts[k].callbacks, 0, 0);
      if (!c) continue;
      ++made;
      const int now = ++living;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      unit.fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
      --living;
      unit.fmi2FreeInstance(c);
    }
  };
  std::thread first(churn, 0), second(churn, 1);
  first.join();
  second.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(made.load(), 0);
  std::size_t refusals = 0;
  for (const Host& h : hosts) {
    for (const auto& m : h.messages) {
      EXPECT_EQ(m.text, "fmi2Instantiate: multiple instances within same process not supported");
      ++refusals;
    }
  }
  EXPECT_EQ(refusals, 600u - static_cast<std::size_t>(made.load()));
}

}  // namespace

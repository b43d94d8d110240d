// Instantiation, release and experiment set-up, driven through the Corvel
// unit as a host drives it.

#include <gtest/gtest.h>

#include <string>

#include "host.hpp"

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

TEST_F(Instantiation, UnknownTypeOrMissingCallbacksGiveNullWithoutMessage) {
  EXPECT_EQ(unit.fmi2Instantiate("n", static_cast<fmi2Type>(2), guid.c_str(), nullptr,
                                 &host.callbacks, 0, 1),
            nullptr);
  EXPECT_EQ(unit.fmi2Instantiate("n", fmi2ModelExchange, guid.c_str(), nullptr, nullptr, 0, 1),
            nullptr);
  fmi2CallbackFunctions noAllocate = host.callbacks;
  noAllocate.allocateMemory = nullptr;
  EXPECT_EQ(unit.fmi2Instantiate("n", fmi2CoSimulation, guid.c_str(), nullptr, &noAllocate, 0, 1),
            nullptr);
  fmi2CallbackFunctions noFree = host.callbacks;
  noFree.freeMemory = nullptr;
  EXPECT_EQ(unit.fmi2Instantiate("n", fmi2ModelExchange, guid.c_str(), nullptr, &noFree, 0, 1),
            nullptr);
  EXPECT_TRUE(host.messages.empty()) << host.all();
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

}  // namespace

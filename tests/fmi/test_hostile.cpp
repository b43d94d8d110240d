// A hostile host: null components, null arrays, null texts and refused
// serialisation. Each gets a status other than fmi2OK, a message where there
// is a logger to take it, and no change. Log categories the unit does not
// have are not read at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;

struct Hostile : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
};

// Every function that takes a component refuses a null one.
TEST_F(Hostile, NullComponentIsRefusedByEveryCall) {
  Unit& u = unit;
  fmi2Component n = nullptr;
  fmi2ValueReference vr = 0;
  double real = 0;
  int integer = 0;
  fmi2String text = nullptr;
  fmi2FMUstate state = nullptr;
  std::size_t size = 0;
  fmi2Byte bytes[4];
  fmi2EventInfo info{};
  fmi2Status status = fmi2OK;
  const std::vector<fmi2Status> results = {
      u.fmi2SetDebugLogging(n, 1, 0, nullptr),
      u.fmi2SetupExperiment(n, 0, 0, 0, 0, 0),
      u.fmi2EnterInitializationMode(n),
      u.fmi2ExitInitializationMode(n),
      u.fmi2Terminate(n),
      u.fmi2Reset(n),
      u.fmi2GetReal(n, &vr, 1, &real),
      u.fmi2GetInteger(n, &vr, 1, &integer),
      u.fmi2GetBoolean(n, &vr, 1, &integer),
      u.fmi2GetString(n, &vr, 1, &text),
      u.fmi2SetReal(n, &vr, 1, &real),
      u.fmi2SetInteger(n, &vr, 1, &integer),
      u.fmi2SetBoolean(n, &vr, 1, &integer),
      u.fmi2SetString(n, &vr, 1, &text),
      u.fmi2GetFMUstate(n, &state),
      u.fmi2SetFMUstate(n, state),
      u.fmi2FreeFMUstate(n, &state),
      u.fmi2SerializedFMUstateSize(n, state, &size),
      u.fmi2SerializeFMUstate(n, state, bytes, sizeof bytes),
      u.fmi2DeSerializeFMUstate(n, bytes, sizeof bytes, &state),
      u.fmi2GetDirectionalDerivative(n, &vr, 1, &vr, 1, &real, &real),
      u.fmi2EnterEventMode(n),
      u.fmi2NewDiscreteStates(n, &info),
      u.fmi2EnterContinuousTimeMode(n),
      u.fmi2CompletedIntegratorStep(n, 1, &integer, &integer),
      u.fmi2SetTime(n, 1),
      u.fmi2SetContinuousStates(n, &real, 1),
      u.fmi2GetDerivatives(n, &real, 1),
      u.fmi2GetEventIndicators(n, &real, 1),
      u.fmi2GetContinuousStates(n, &real, 1),
      u.fmi2GetNominalsOfContinuousStates(n, &real, 1),
      u.fmi2SetRealInputDerivatives(n, &vr, 1, &integer, &real),
      u.fmi2GetRealOutputDerivatives(n, &vr, 1, &integer, &real),
      u.fmi2DoStep(n, 0, 1, 1),
      u.fmi2CancelStep(n),
      u.fmi2GetStatus(n, fmi2DoStepStatus, &status),
      u.fmi2GetRealStatus(n, fmi2LastSuccessfulTime, &real),
      u.fmi2GetIntegerStatus(n, fmi2DoStepStatus, &integer),
      u.fmi2GetBooleanStatus(n, fmi2Terminated, &integer),
      u.fmi2GetStringStatus(n, fmi2PendingStatus, &text),
  };
  for (std::size_t k = 0; k < results.size(); ++k) EXPECT_EQ(results[k], fmi2Error) << "call " << k;
  u.fmi2FreeInstance(nullptr);
}

// Null arrays with elements to transfer, and null results: a message and
// fmi2Error; the instance is unchanged and runs on.
TEST_F(Hostile, NullArraysAreRefusedWithoutChange) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
  const fmi2ValueReference u0 = testhost::inputRef(0);
  const double values[1] = {5};
  const int integers[1] = {5};
  const std::vector<std::pair<const char*, fmi2Status>> calls = {
      {"SetReal vr", unit.fmi2SetReal(i.c, nullptr, 1, values)},
      {"SetReal values", unit.fmi2SetReal(i.c, &u0, 1, nullptr)},
      {"SetInteger", unit.fmi2SetInteger(i.c, &u0, 1, nullptr)},
      {"SetBoolean", unit.fmi2SetBoolean(i.c, nullptr, 1, integers)},
      {"SetString", unit.fmi2SetString(i.c, &u0, 1, nullptr)},
      {"GetReal", unit.fmi2GetReal(i.c, &u0, 1, nullptr)},
      {"GetInteger", unit.fmi2GetInteger(i.c, nullptr, 1, nullptr)},
      {"GetBoolean", unit.fmi2GetBoolean(i.c, &u0, 1, nullptr)},
      {"GetString", unit.fmi2GetString(i.c, &u0, 1, nullptr)},
      {"GetEventIndicators", unit.fmi2GetEventIndicators(i.c, nullptr, 14)},
      {"GetDirectionalDerivative",
       unit.fmi2GetDirectionalDerivative(i.c, nullptr, 1, &u0, 1, values, nullptr)},
      {"NewDiscreteStates", unit.fmi2NewDiscreteStates(i.c, nullptr)},
      {"CompletedIntegratorStep", unit.fmi2CompletedIntegratorStep(i.c, 1, nullptr, nullptr)},
      {"SetDebugLogging", unit.fmi2SetDebugLogging(i.c, 1, 2, nullptr)},
  };
  for (const auto& [name, status] : calls) EXPECT_EQ(status, fmi2Error) << name;
  EXPECT_EQ(host.countAtLeast(fmi2Error), calls.size()) << host.all();
  EXPECT_EQ(i.real(u0), 0.0);
  // Still in event mode, as before the refusals.
  EXPECT_FALSE(testhost::iterateEvent(i).newDiscreteStatesNeeded);
  EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
}

// Empty requests with null arrays are no fault: nothing is transferred.
TEST_F(Hostile, EmptyRequestsMayPassNullArrays) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  EXPECT_EQ(unit.fmi2GetReal(i.c, nullptr, 0, nullptr), fmi2OK);
  EXPECT_EQ(unit.fmi2SetReal(i.c, nullptr, 0, nullptr), fmi2OK);
  EXPECT_EQ(unit.fmi2SetString(i.c, nullptr, 0, nullptr), fmi2OK);
  EXPECT_EQ(unit.fmi2GetContinuousStates(i.c, nullptr, 0), fmi2OK);
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, nullptr, 0, nullptr, 0, nullptr, nullptr),
            fmi2OK);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// The unit has no log categories of its own: a list of them, even one
// holding a null text, is not read, and the switch takes effect.
TEST_F(Hostile, LogCategoriesAreIgnored) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  const fmi2String categories[] = {"logEverything", nullptr};
  EXPECT_EQ(unit.fmi2SetDebugLogging(i.c, fmi2True, 2, categories), fmi2OK);
  EXPECT_TRUE(host.messages.empty()) << host.all();
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  EXPECT_TRUE(host.saw("fmi2SetupExperiment: startTime is set to 0", fmi2OK)) << host.all();
  host.messages.clear();
  EXPECT_EQ(unit.fmi2SetDebugLogging(i.c, fmi2False, 1, categories), fmi2OK);
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  EXPECT_TRUE(host.messages.empty()) << host.all();
}

// Serialisation refuses a null state and bytes that are no image, and hands
// out no state.
TEST_F(Hostile, SerialisationIsRefused) {
  Instance i(unit, host, fmi2CoSimulation, guid);
  std::size_t size = 99;
  fmi2Byte bytes[8] = {};
  fmi2FMUstate state = nullptr;
  EXPECT_EQ(unit.fmi2SerializedFMUstateSize(i.c, nullptr, &size), fmi2Error);
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(unit.fmi2SerializeFMUstate(i.c, nullptr, bytes, sizeof bytes), fmi2Error);
  EXPECT_EQ(unit.fmi2DeSerializeFMUstate(i.c, bytes, sizeof bytes, &state), fmi2Error);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 3u) << host.all();
  EXPECT_TRUE(host.saw("fmi2SerializeFMUstate: FMUstate == NULL", fmi2Error));
  EXPECT_TRUE(host.saw("fmi2DeSerializeFMUstate: parcel_load failed", fmi2Error));
}

}  // namespace

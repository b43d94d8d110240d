// Messages to the host: the logging switch, texts that the host's printf
// formatting must print unchanged, length limits, runtime messages with
// their '#' marks, and the pending text that prefixes the next message.

#include <gtest/gtest.h>

#include <string>

#include "core/thread_state.hpp"
#include "fmi/logging.hpp"
#include "host.hpp"
#include "modelica/utility.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;

struct Logging : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
};

TEST_F(Logging, WithLoggingOffOnlyWarningsAndWorseReachTheHost) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  EXPECT_EQ(i.setReal(testhost::inputRef(0), 1.0), fmi2OK);
  EXPECT_TRUE(host.messages.empty()) << host.all();
  EXPECT_EQ(i.setReal(testhost::reference(0, 14, 0), 1.0), fmi2Error);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].status, fmi2Error);
  EXPECT_EQ(host.messages[0].instance, "test");
  EXPECT_EQ(host.messages[0].category, "");
}

TEST_F(Logging, WithLoggingOnProgressIsReported) {
  Instance i(unit, host, fmi2ModelExchange, guid, "on", nullptr, fmi2True);
  EXPECT_TRUE(host.saw("fmi2Instantiate completed", fmi2OK)) << host.all();
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 1.5, 0, 0), fmi2OK);
  EXPECT_TRUE(host.saw("fmi2SetupExperiment: startTime is set to 1.5", fmi2OK));
  ASSERT_EQ(unit.fmi2SetDebugLogging(i.c, fmi2False, 0, nullptr), fmi2OK);
  host.messages.clear();
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
  EXPECT_TRUE(host.messages.empty()) << host.all();
}

// The host applies printf formatting to every text: a '%' that the unit
// sends must come out as itself, "%d" and "%s" included.
TEST_F(Logging, PercentSignsReachTheHostUnchanged) {
  const std::string hostile = "100%d%s%%n%";
  Instance i(unit, host, fmi2ModelExchange, hostile);
  ASSERT_EQ(i.c, nullptr);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0].text, "Invalid GUID: " + hostile + ", expected " + guid);
}

// A text is cut at 1023 characters before the host sees it, also when it
// is made of '%' signs.
TEST_F(Logging, LongTextsAreCutAt1023Characters) {
  for (char filler : {'g', '%'}) {
    host.messages.clear();
    const std::string longGuid(2000, filler);
    Instance i(unit, host, fmi2ModelExchange, longGuid);
    ASSERT_FALSE(host.messages.empty());
    const std::string expected = ("Invalid GUID: " + longGuid).substr(0, 1023);
    EXPECT_EQ(host.messages[0].text, expected) << filler;
  }
}

TEST_F(Logging, LongInstanceNamesReachTheHostCut) {
  const std::string name(1500, 'x');
  Instance i(unit, host, fmi2ModelExchange, guid, name.c_str(), nullptr, fmi2True);
  unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  ASSERT_GE(host.messages.size(), 2u);
  for (const auto& m : host.messages) EXPECT_EQ(m.instance, std::string(1024, 'x'));
}

// A model error's report reaches the logger of the instance whose call
// failed, not that of another instance of the unit.
TEST_F(Logging, ModelMessagesGoToTheInstanceWhoseCallRuns) {
  Host other;
  Instance quiet(unit, other, fmi2ModelExchange, guid, "quiet");
  Instance failing(unit, host, fmi2ModelExchange, guid, "failing");
  ASSERT_EQ(failing.setReal(testhost::parameterRef(11), 0.0), fmi2OK);  // crossed bounds
  unit.fmi2SetupExperiment(failing.c, 0, 0, 0, 0, 0);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(failing.c), fmi2Error);
  EXPECT_TRUE(host.saw("Limits must be consistent")) << host.all();
  for (const auto& m : host.messages) EXPECT_EQ(m.instance, "failing");
  EXPECT_TRUE(other.messages.empty()) << other.all();
}

// The runtime's route, on an instance record of the layer itself.
struct RuntimeRoute : ::testing::Test {
  Host host;
  velkor::ModelInstance instance{};
  char name[8] = "route";

  void SetUp() override {
    instance.functions = &host.callbacks;
    instance.instanceName = name;
    instance.pendingEnd = instance.pendingMessage;
    instance.loggingOn = 1;
  }
};

TEST_F(RuntimeRoute, KindsMapToStatusesAndHashesAreDoubled) {
  using velkor::MessageKind;
  velkor::fmiForwardRuntimeMessage(instance, "a#b", true, MessageKind::Information);
  velkor::fmiForwardRuntimeMessage(instance, "w 50%", true, MessageKind::Warning);
  velkor::fmiForwardRuntimeMessage(instance, "e", true, MessageKind::Error);
  ASSERT_EQ(host.messages.size(), 3u);
  EXPECT_EQ(host.messages[0].status, fmi2OK);
  EXPECT_EQ(host.messages[0].text, "a##b");
  EXPECT_EQ(host.messages[1].status, fmi2Warning);
  EXPECT_EQ(host.messages[1].text, "w 50%");
  EXPECT_EQ(host.messages[2].status, fmi2Error);
  EXPECT_EQ(host.messages[0].instance, "route");
  instance.loggingOn = 0;
  velkor::fmiForwardRuntimeMessage(instance, "dropped", true, MessageKind::Information);
  EXPECT_EQ(host.messages.size(), 3u);
}

TEST_F(RuntimeRoute, DeferredTextPrefixesTheNextMessage) {
  velkor::fmiForwardRuntimeMessage(instance, "deferred %s; ", false,
                                   velkor::MessageKind::Information);
  EXPECT_TRUE(host.messages.empty());
  velkor::fmiLog(instance, fmi2OK, "%s", "fmi2Terminate");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "deferred %s; fmi2Terminate");
  velkor::fmiLog(instance, fmi2OK, "next");
  EXPECT_EQ(host.messages[1].text, "next");  // the pending text went with the first
}

TEST_F(RuntimeRoute, PendingTextThatWouldOverflowIsDiscarded) {
  velkor::fmiAppendPendingMessage(instance, fmi2OK, "%s", std::string(200, 'a').c_str());
  velkor::fmiAppendPendingMessage(instance, fmi2OK, "%s", std::string(55, 'b').c_str());
  velkor::fmiLog(instance, fmi2OK, "!");
  EXPECT_EQ(host.messages.at(0).text, std::string(200, 'a') + std::string(55, 'b') + "!");
  velkor::fmiAppendPendingMessage(instance, fmi2OK, "%s", std::string(200, 'a').c_str());
  velkor::fmiAppendPendingMessage(instance, fmi2OK, "%s", std::string(56, 'b').c_str());
  velkor::fmiLog(instance, fmi2OK, "!");
  EXPECT_EQ(host.messages.at(1).text, "!");
}

// Messages of external functions wait in the pending text of the instance
// whose call runs and go out in front of its next log message; one that does
// not fit into the room left empties the pending text and is lost with it.
TEST_F(RuntimeRoute, ExternalFunctionMessagesWaitForTheNextLogMessage) {
  auto during = [this](auto&& call) {
    velkor::ScopedMessageRoute route(velkor::fmiMessageRoute(instance));
    call();
  };
  during([] {
    ModelicaMessage(std::string(100, 'a').c_str());
    ModelicaFormatMessage("%s", std::string(100, 'b').c_str());
  });
  EXPECT_TRUE(host.messages.empty());
  velkor::fmiLog(instance, fmi2OK, "!");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, std::string(100, 'a') + std::string(100, 'b') + "!");

  during([] {
    ModelicaWarning("w");
    ModelicaMessage(std::string(300, 'c').c_str());
  });
  velkor::fmiLog(instance, fmi2OK, "?");
  EXPECT_EQ(host.messages.at(1).text, "?");

  instance.loggingOn = 0;
  during([] { ModelicaMessage("quiet"); });
  instance.loggingOn = 1;
  velkor::fmiLog(instance, fmi2OK, ".");
  EXPECT_EQ(host.messages.at(2).text, ".");
}

TEST_F(RuntimeRoute, HashesDoubledAtTheLimitKeepTheTerminator) {
  const std::string hashes(4000, '#');
  velkor::fmiForwardRuntimeMessage(instance, hashes.c_str(), true, velkor::MessageKind::Warning);
  ASSERT_EQ(host.messages.size(), 1u);
  // 4095 characters fit the runtime buffer; the logger text keeps 1023.
  EXPECT_EQ(host.messages[0].text, std::string(1023, '#'));
}

}  // namespace

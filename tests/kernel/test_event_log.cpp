// The event log file. The log is process-wide and is written out when the
// process ends, so each case runs its simulation in a child process and
// reads the file afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "kernel/event_log.hpp"
#include "kernel/relations.hpp"

namespace velkor::testing {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The running test's own folder, made empty. A death test's child finds the
// same folder as its parent, also where the child is a new run of the
// program (Windows has no fork) that goes through the test from its start.
fs::path freshFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder =
      fs::temp_directory_path() / (std::string("velkor-eventlog-") + test->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::vector<std::string> linesOf(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An instance whose relation u > level becomes true at an event; returns
// the event's QiErr.
std::int32_t relationBecomesTrue(std::int32_t runSettings) {
  Instance m(Events);
  m.dp[Interval] = 10;
  m.initialise();
  m.iuser[RunSettings] = runSettings;
  m.u[InputU] = 2;
  return m.call(DemandEvent, 0.05);
}

// The child: two instances whose relation changes under tracing, then the
// texts of the other handlers, one of them with a line break.
[[noreturn]] void writeTracedLog(const fs::path& folder) {
  fs::current_path(folder);
  relationBecomesTrue(TraceEvents);
  relationBecomesTrue(TraceEvents);
  Instance m(Events);
  m.iuser[RunSettings] = TraceEvents | TraceInitialEvents;
  SetCurrentInstance(m.block);
  std::int32_t state = 0, changed = 0, evaluated = 0;
  double eps = 0, signedDefault = 0, z[2];
  EvaluateRelation("a\n> 0", "a", &state, &eps, &signedDefault, 1e-10, 5, z, 1, 1, 0,
                   TraceEvents | TraceInitialEvents, &changed, 0, 0, &evaluated, 1e-4, 0, 0, 1, 1);
  double stored = 0, slot = 0;
  EvaluateRoundingEvent("integer(\nz)", std::floor, 3.2, &stored, &slot, 1e-10, 0, 1, 0, 0,
                        TraceEvents, &changed, 0, 1e-4, 0, 2);
  std::exit(0);
}

class EventLog : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(EventLog, RelationChangesOfTwoInstancesGoToOneFile) {
  const fs::path folder = freshFolder();
  EXPECT_EXIT(writeTracedLog(folder), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(
      linesOf(folder / "eventlog.txt"),
      (std::vector<std::string>{
          "Event iteration details;;;;Event summary;;;Triggering expression;;Bifurcation "
          "warning",
          "Iteration;Event type;Expression;Result;Time;Type(s) logged in dslog;Iteration "
          "failed;Expression;Crossing;Expression;Crossing;Residual",
          "", "0;4;u > level;true", "0;4;u > level;true", "0;4;a> 0;true", "0;4;integer(z);3"}));
  fs::remove_all(folder);
}

TEST_F(EventLog, NoFileWithoutTracing) {
  const fs::path folder = freshFolder();
  EXPECT_EXIT(
      {
        fs::current_path(folder);
        std::exit(relationBecomesTrue(0) == QiErrEventRelationChanged ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(folder / "eventlog.txt"));
  fs::remove_all(folder);
}

// A file that cannot be created (here a folder stands in its way, which
// no one may open for writing) turns the log off; simulation goes on.
TEST_F(EventLog, UnwritableFileLeavesTheSimulationRunning) {
  const fs::path folder = freshFolder();
  fs::create_directory(folder / "eventlog.txt");
  EXPECT_EXIT(
      {
        fs::current_path(folder);
        const bool first = relationBecomesTrue(TraceEvents) == QiErrEventRelationChanged;
        const bool second = relationBecomesTrue(TraceEvents) == QiErrEventRelationChanged;
        std::exit(first && second ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_directory(folder / "eventlog.txt"));
  fs::remove_all(folder);
}

// The entries that no handler writes: summaries with their cause lists, the
// failed-iteration flag, a suppressed summary, the iteration column and the
// detail lines of time events, input time events and state selection.
[[noreturn]] void writeSummaries(const fs::path& folder) {
  fs::current_path(folder);
  Instance m(Events);
  m.iuser[RunSettings] = TraceEvents;
  SetCurrentInstance(m.block);
  EventLogWrite(EventLogInitialization, 0.0, 0, nullptr, 1, 0.0);
  EventLogWrite(EventLogInitialization, 0.0, 0, nullptr, 0, 0.0);
  EventLogWrite(EventLogDetail, 0.0, EventKindTime, nullptr, TimeDetailReached, 0.5);
  EventLogWrite(EventLogDetail, 0.0, EventKindTime, "when\nx", TimeDetailText, 0.0);
  EventLogWrite(EventLogDetail, 0.0, EventKindTime, nullptr, TimeDetailAhead, 2.5);
  EventLogWrite(EventLogDetail, 0.0, EventKindTime, nullptr, 7, 0.0);
  EventLogWrite(EventLogDetail, 0.0, EventKindInputTime, nullptr, 0, 0.0);
  EventLogWrite(EventLogDetail, 0.0, EventKindRelation, "y", RelationDetailZero, 0.0);
  EventLogWrite(EventLogDetail, 0.0, EventKindStateSelect, "s", 0, 0.0);
  EventLogWrite(5, 0.0, 0, nullptr, 0, 0.0);  // the iteration column from now on
  EventLogWrite(EventLogDetail, 0.0, EventKindRelation, "y", RelationDetailTrue, 0.0);
  EventLogWrite(EventLogIterationFailed, 0.0, 0, nullptr, 0, 0.0);
  EventLogWrite(EventLogSummary, 0.1, EventKindTime | EventKindInputTime, nullptr, 0, 0.0);
  // Nothing was written since that summary: the suppressed one is skipped.
  EventLogWrite(EventLogSuppressSummary, 0.0, 0, nullptr, 0, 0.0);
  EventLogWrite(EventLogTermination, 2.0, 0, nullptr, 0, 0.0);
  EventLogWrite(EventLogTermination, 3.0, EventKindStateSelect, nullptr, 0, 0.0);
  std::exit(0);
}

TEST_F(EventLog, SummariesListTheirCausesAndResetTheColumns) {
  const fs::path folder = freshFolder();
  EXPECT_EXIT(writeSummaries(folder), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> expected = {
      // Two initialisation summaries; neither has a cause to list.
      ";;;;0;Initialization;0", "", ";;;;0;Initialization (off);0", "",
      // The detail lines, texts without their line breaks.
      "0;1;time >= 0.5;", "0;1;whenx;", "0;1;time < 2.5;", "0;1;Time event;",
      "0;2;Input time event;", "0;4;y; == 0", ";8;State select;s", "5;4;y;true",
      // An event summary of a failed iteration with its two time causes; the
      // columns start over after it.
      ";;;;0.1;3;1", ";;;;;;;Time event;", ";;;;;;;Input time event;", "",
      // The suppressed termination summary is missing; a state-selection one
      // pairs its cause with the warning that it is not supported.
      ";;;;3;Termination;0", ";;;;;;;Step event;;Not supported;;", ""};
  const std::vector<std::string> lines = linesOf(folder / "eventlog.txt");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), expected);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velkor::testing

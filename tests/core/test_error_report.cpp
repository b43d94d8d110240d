// Model-error reports, warnings, asserts, terminate and the division guards,
// with the texts captured as the host's logger would receive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/model_error.hpp"
#include "core/runtime_context.hpp"
#include "core/scratch.hpp"
#include "core/work_arrays.hpp"
#include "message_capture.hpp"

using namespace velkor;
using velkor::testing::MessageCapture;
using Texts = std::vector<std::string>;

namespace {

// A block with its own work arrays, current on this thread, with two nested
// generated functions on the stack of function names.
class Report : public ::testing::Test {
 protected:
  // Value-initialised, so the error flag starts at 0; the tests that look at the flag rely on it.
  InstanceModelData block{};
  std::int32_t iuser[IuserSize] = {};
  double duser[DuserSize] = {};
  FunctionFrame outer{"Outer.function", nullptr};
  // The frames are linked from the callee to its caller, which is why the reports list
  // Inner.function before Outer.function.
  FunctionFrame inner{"Inner.function", &outer};

  void SetUp() override {
    block.time = 0.5;
    block.iuser = iuser;
    block.duser = duser;
    SetCurrentInstance(&block);
    GetThreadState()->functionStack = &inner;
  }
  // The thread's state and the context slots outlive the fixture, while the block, the frames and
  // any registered array do not; pointers left there would dangle into the next test.
  void TearDown() override {
    SetCurrentInstance(nullptr);
    GetThreadState()->functionStack = nullptr;
    SetContextUserArrays(nullptr, nullptr);
  }
  FunctionFrame* stack() { return GetThreadState()->functionStack; }
};

}  // namespace

TEST_F(Report, WarningPrintsTheStackAndCarriesOn) {
  MessageCapture capture;
  // At level 1 the report returns 0.0 instead of throwing, but it still empties the stack of
  // function names, as the last check shows.
  EXPECT_EQ(ReportModelError("look here", 1), 0.0);
  EXPECT_EQ(capture.texts(),
            (Texts{"Warning: The following was detected at time: 0.5", "look here",
                   "The stack of functions is:", "Inner.function", "Outer.function"}));
  for (const auto& m : capture.messages) EXPECT_EQ(m.kind, MessageKind::Warning);
  EXPECT_EQ(block.errorFlag, 0);
  EXPECT_EQ(stack(), nullptr);
}

TEST_F(Report, ErrorPrintsTheStackSetsTheFlagAndUnwinds) {
  MessageCapture capture;
  // At level 2 the flag is set and the stack emptied before the exception reaches the caller. The
  // frames themselves are still alive here, so it is the report that drops them, not their end of
  // life.
  EXPECT_THROW(ReportModelError("broken", 2), ModelError);
  EXPECT_EQ(capture.texts(),
            (Texts{"Error: The following error was detected at time: 0.5", "broken",
                   "The stack of functions is:", "Inner.function", "Outer.function"}));
  for (const auto& m : capture.messages) EXPECT_EQ(m.kind, MessageKind::Error);
  EXPECT_EQ(block.errorFlag, 1);
  EXPECT_EQ(stack(), nullptr);
}

TEST_F(Report, TimeIsPrintedWithSixteenDigits) {
  // Two thirds tells the precision apart: six digits would print 0.666667, and seventeen would end
  // in 63.
  block.time = 2.0 / 3.0;
  // With no function on the stack the report leaves out the stack's heading and names, and only
  // two messages remain.
  GetThreadState()->functionStack = nullptr;
  MessageCapture capture;
  EXPECT_THROW(RuntimeError("x"), ModelError);
  EXPECT_EQ(capture.texts(),
            (Texts{"Error: The following error was detected at time: 0.6666666666666666", "x"}));
}

TEST_F(Report, SuppressedMessagesStillUnwindAndEmptyTheStack) {
  // The setting silences the texts alone; flag, exception and stack must behave as in a report
  // that is printed.
  iuser[RunSettings] = SuppressMessages;
  MessageCapture capture;
  EXPECT_THROW(RuntimeError("quiet"), ModelError);
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(block.errorFlag, 1);
  EXPECT_EQ(stack(), nullptr);
}

TEST_F(Report, BlockWithoutWorkArraysFallsBackOnTheContextSlots) {
  GetThreadState()->functionStack = nullptr;
  std::int32_t registered[IuserSize] = {};
  registered[RunSettings] = SuppressMessages;
  // Only the integer array is registered, since that is the one holding the run settings.
  SetContextUserArrays(nullptr, registered);
  {
    // The block's own arrays win over the slots.
    MessageCapture capture;
    EXPECT_THROW(RuntimeError("own arrays"), ModelError);
    // The block's own settings are all zero and suppress nothing, so both the heading and the text
    // arrive.
    EXPECT_EQ(capture.messages.size(), 2u);
  }
  // Without an array of its own the block takes the settings from the registered one, and the
  // report falls silent.
  block.iuser = nullptr;
  {
    MessageCapture capture;
    EXPECT_THROW(RuntimeError("slots"), ModelError);
    EXPECT_TRUE(capture.messages.empty());
  }
}

TEST_F(Report, WithoutACurrentBlockTheReportStillUnwinds) {
  SetCurrentInstance(nullptr);
  GetThreadState()->functionStack = nullptr;
  // With no current block the time reads as 0 and there is no flag to point to, so the error below
  // must get by without either.
  EXPECT_EQ(CurrentTime(), 0.0);
  EXPECT_EQ(TerminalFlag(), nullptr);
  MessageCapture capture;
  EXPECT_THROW(RuntimeError("orphan"), ModelError);
  EXPECT_EQ(capture.texts(),
            (Texts{"Error: The following error was detected at time: 0", "orphan"}));
}

TEST_F(Report, DivisionGuards) {
  GetThreadState()->functionStack = nullptr;
  struct Case {
    // A lambda without captures converts to a plain function pointer, so each case can hold its
    // own call.
    double (*raise)();
    const char* text;
  };
  // The expression texts are printed as given and the operands as values; the last case shows that
  // a negative zero keeps its sign and still counts as zero.
  const Case cases[] = {
      {[] { return ReportDivisionByZero("a", 1, "b", 0); },
       "\nModel error - division by zero: (a) / (b) = (1) / (0)\n"},
      {[] { return ReportReciprocalOfZero("x", 0); },
       "\nModel error - division by zero: (1.0) / (x) = (1) / (0)\n"},
      {[] { return ReportDivisionByZero("p.k*2", -2.5, "q - q", -0.0); },
       "\nModel error - division by zero: (p.k*2) / (q - q) = (-2.5) / (-0)\n"},
  };
  for (const Case& c : cases) {
    MessageCapture capture;
    EXPECT_THROW(c.raise(), ModelError);
    // Fatal, because the next line reads the second message; the first is the heading with the
    // time.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, c.text);
  }
}

TEST_F(Report, ModelAssertWarnsOnceAndFailsAtErrorLevel) {
  GetThreadState()->functionStack = nullptr;
  std::int32_t once = 0;
  {
    MessageCapture capture;
    // A condition that holds prints nothing and must leave `once` at 0, or the first real failure
    // after it would be swallowed.
    ModelAssert(1, "x>0", "never", 1, &once);
    ModelAssert(0, "x>0", "x too small", 1, &once);
    ModelAssert(0, "x>0", "x too small", 1, &once);
    // Of the two failing calls only the first is heard: it sets `once` to 1, and the second finds
    // it set.
    EXPECT_EQ(capture.texts(), (Texts{"Warning: The following was detected at time: 0.5",
                                      "  x too small\n  Failed condition: x>0\n"}));
    EXPECT_EQ(once, 1);
  }
  {
    // Without a flag nothing remembers the first warning, so two failures give two messages each,
    // 4 in all.
    MessageCapture capture;
    ModelAssert(0, "y>0", "each time", 1, nullptr);
    ModelAssert(0, "y>0", "each time", 1, nullptr);
    EXPECT_EQ(capture.messages.size(), 4u);
  }
  MessageCapture capture;
  EXPECT_THROW(ModelAssert(0, "z>0", "fatal", 2, nullptr), ModelError);
  EXPECT_EQ(capture.texts(), (Texts{"Error: The following error was detected at time: 0.5",
                                    "  fatal\n  Failed condition: z>0\n"}));
}

TEST_F(Report, LogVariableChangeAndPrintValue) {
  MessageCapture capture;
  // The time printed is the argument, 2.5, not the block's 0.5.
  EXPECT_EQ(LogVariableChange("n", 3, 2.5), 1.0);
  EXPECT_EQ(LogVariableChange("m", 1.0 / 3.0, 1e-7), 1.0);
  EXPECT_EQ(PrintValue("v", 0.1), 0);
  EXPECT_EQ(capture.texts(), (Texts{"  Variable n = 3 at time 2.5",
                                    "  Variable m = 0.333333 at time 1e-07", "v 0.1"}));
}

TEST_F(Report, TerminateOncePerBlockAndStopRequest) {
  MessageCapture capture;
  TerminateSimulation("done here");
  // The repeated call must print nothing more. Neither call throws: the request to end is left in
  // the block's flag.
  TerminateSimulation("done here");
  EXPECT_EQ(capture.texts(), (Texts{"Simulation successfully terminated", "done here"}));
  EXPECT_EQ(block.errorFlag, ErrorFlagTerminate);
  // A stop request replaces the terminate mark that is already in the flag.
  MarkStopRequested();
  EXPECT_EQ(block.errorFlag, ErrorFlagStopRequested);
}

TEST_F(Report, ReportValueAndDeferredMessages) {
  MessageCapture capture;
  ReportValue(1, "w", 1.5);
  // Level 2 only selects the error kind here; unlike ReportModelError, this call returns to its
  // caller.
  ReportMessage(2, "e");
  ReportMessageDeferred("later");
  ASSERT_EQ(capture.messages.size(), 3u);
  EXPECT_EQ(capture.messages[0].text, "w 1.5");
  EXPECT_EQ(capture.messages[0].kind, MessageKind::Warning);
  EXPECT_EQ(capture.messages[1].kind, MessageKind::Error);
  EXPECT_TRUE(capture.messages[2].deferred);
  EXPECT_EQ(capture.messages[2].text, "later");
}

TEST_F(Report, ResetMarksAndStackReleasesScratchAndStack) {
  RuntimeThreadState* s = GetThreadState();
  double* first = AllocReals(10);
  s->stateWord = 7;
  ResetMarksAndStack();
  EXPECT_EQ(s->functionStack, nullptr);
  EXPECT_EQ(s->stateWord, 0);
  // Getting the first address again shows that the ten values were given back. The old pointer is
  // only compared, never read through.
  EXPECT_EQ(AllocReals(1), first);
}

TEST_F(Report, PrintMatrixIsColumnMajorWithTheLeadingDimension) {
  // Rows 2, columns 3, leading dimension 3 (one unused slot per column).
  const double a[] = {1, 4, -1, 2, 5, -1, 3, 6, -1};
  MessageCapture capture;
  // The element in row r and column c, counted from 0, is at r + 3c: row 1, column 2 is a[7],
  // which is 6. A -1 in the output would mean that the unused slots were read.
  PrintMatrix("A", a, 2, 3, 3);
  EXPECT_EQ(capture.texts(), (Texts{"A = {", "", "{1, 2, 3}, ", "{4, 5, 6}", "", "};"}));
}

TEST_F(Report, PrintMatrixBreaksLongRows) {
  // Each value prints as -1.23456E-100, 13 characters, so forty need 520 even without separators
  // and cannot share one message below the limit of 300.
  std::vector<double> row(40, -1.23456e-100);
  MessageCapture capture;
  PrintMatrix(std::string(250, 'n').c_str(), row.data(), 1, 40, 1);
  ASSERT_GT(capture.messages.size(), 5u);
  EXPECT_EQ(capture.messages[0].text, std::string(200, 'n') + " = {");
  for (const auto& m : capture.messages) EXPECT_LT(m.text.size(), 300u);
  std::string joined;
  // Leaves out the two messages before the values and the two after them. Adding 2 to k avoids an
  // unsigned subtraction.
  for (std::size_t k = 2; k + 2 < capture.messages.size(); ++k) joined += capture.messages[k].text;
  std::size_t count = 0;
  for (std::size_t at = joined.find("E-100"); at != std::string::npos;
       at = joined.find("E-100", at + 1))
    ++count;
  // Counted over the joined texts, so that a value lost or repeated where a row is broken would
  // show.
  EXPECT_EQ(count, 40u);
}

TEST(FillPointerColumn, FillsTheNextColumnAndPadsWithNull) {
  int a = 0, b = 0;
  const void* source[] = {&a, &b};
  const void* table[8] = {};
  // With four entries to a column, column 1 starts at table[4]. The two pointers go there and to
  // table[5], the column number moves on to 2, and column 0 is left alone.
  std::int32_t column = 1;
  EXPECT_EQ(FillPointerColumn(table, 4, 3, &column, source, 2), 3);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(table[4], &a);
  EXPECT_EQ(table[5], &b);
  EXPECT_EQ(table[6], nullptr);
  EXPECT_EQ(table[0], nullptr);
}

TEST(ElapsedTime, ModeZeroStartsAndOtherModesMeasureSeconds) {
  // A start value the clock does not give, so that the check below shows mode 0 has overwritten
  // it.
  double start = -1;
  const double now = ElapsedTime(&start, 0);
  EXPECT_EQ(start, now);
  EXPECT_GE(now, 0.0);
  // Being volatile, the sum must really be carried out, so that measurable time passes before the
  // second reading.
  volatile double sink = 0;
  for (int k = 0; k < 20000000; ++k) sink = sink + 1e-9 * k;
  const double seconds = ElapsedTime(&start, 1);
  EXPECT_GT(seconds, 0.0);
  EXPECT_LT(seconds, 60.0);

  SetElapsedTimeHook([](double* s, std::int32_t mode) { return mode + (s ? *s : 0) + 0.25; });
  double given = 2;
  // The hook gets both arguments unchanged and its result is returned as it is: 3 + 2 + 0.25 =
  // 5.25.
  EXPECT_EQ(ElapsedTime(&given, 3), 5.25);
  // The hook would otherwise stay in force after this test.
  SetElapsedTimeHook(nullptr);

  const double first = ElapsedSinceFirstCall();
  EXPECT_GE(first, 0.0);
  const double later = ElapsedSinceFirstCall();
  EXPECT_GE(later, 0.0);
  EXPECT_LT(later, 60.0);
}

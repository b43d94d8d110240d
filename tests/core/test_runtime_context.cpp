// The runtime context: the console sink in its configurations, the header
// and counted-text forms, and the run-settings rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/model_data.hpp"
#include "core/runtime_context.hpp"
#include "core/work_arrays.hpp"
#include "message_capture.hpp"

using namespace velkor;
using velkor::testing::MessageCapture;
using Texts = std::vector<std::string>;

namespace {

// Reads back what has been written to an open stream. The flush and the rewind must come before
// the first read, since a stream cannot go straight from writing to reading. The character is held
// as an int so that EOF stays distinct from the byte 0xFF.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
  return out;
}

// Puts the sink's settings back as the units have them.
class Sink : public ::testing::Test {
 protected:
  RuntimeContext& c = TheRuntimeContext();
  std::FILE* file = std::tmpfile();
  // The context outlives the test, so a setting left behind would reach the next one. The streams
  // are taken out of it before the file is closed, so it does not hold a closed file.
  void TearDown() override {
    c.infoStream = nullptr;
    c.errorStream = nullptr;
    c.prefixMode = 0;
    c.quietFlag = 0;
    c.messageCallback = nullptr;
    c.sourceName = "?????";
    std::fclose(file);
  }
};

std::vector<std::pair<int, std::string>> calls;
// Calls collect in a variable shared by the tests, so each test that uses it clears it first.
void record(std::int32_t level, const char* text) { calls.emplace_back(level, text); }

}  // namespace

TEST_F(Sink, DefaultContextWritesNothingAnywhere) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (int level : {0, 1, 2, 3}) MessageOut(level, "text\n");
  MessageWithHeader(1, "text");
  MessageWithHeader(2, "text");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Sink, ErrorStreamGetsErrorsEchoedToStandardError) {
  c.errorStream = file;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  MessageOut(2, "bad\n");
  // Level 0 has no stream here, as only the error stream is set, so it shows up neither in the
  // file nor on the console.
  MessageOut(0, "info\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad\n");
  EXPECT_EQ(contents(file), "bad\n");
}

TEST_F(Sink, PrefixModeStartsEveryLine) {
  c.infoStream = file;
  c.prefixMode = 1;
  ::testing::internal::CaptureStdout();
  MessageOut(0, "A\nB\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no echo in prefix mode
  // One text with two lines gets two prefixes, and the final line end does not start a third. The
  // question marks are the source name in its default setting.
  EXPECT_EQ(contents(file), "????? | A\n????? | B\n");
}

TEST_F(Sink, QuietFlagAndCallback) {
  c.infoStream = file;
  c.quietFlag = 1;
  MessageOut(0, "hidden");
  EXPECT_EQ(contents(file), "");
  calls.clear();
  // The quiet flag is still set at this point: it holds back the stream but not the callback.
  c.messageCallback = record;
  MessageOut(0, "to callback");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, "to callback");
}

TEST_F(Sink, HeadersNameTheSource) {
  calls.clear();
  c.messageCallback = record;
  c.sourceName = "Unit";
  MessageWithHeader(1, "careful");
  MessageWithHeader(2, "broken");
  MessageWithHeader(0, "note");
  // A warning or an error arrives as three calls, the header, the text and a line end, each with
  // the level of the message. Level 0 has neither header nor line end and stays a single call.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "\n... Warning message from Unit\n"},
      {1, "careful"},
      {1, "\n"},
      {2, "\n... Error message from Unit\n"},
      {2, "broken"},
      {2, "\n"},
      {0, "note"}};
  EXPECT_EQ(calls, expected);
}

TEST_F(Sink, CountedTextsAreTrimmedAndCut) {
  MessageCapture capture;
  const std::string long300(300, 'x');
  // The count says how many characters belong to the text. Trailing blanks within it are dropped,
  // though a text of blanks alone keeps one. Long texts are cut to 198 characters, or to 183 when
  // a number follows.
  CountedMessage(0, long300.c_str(), 300);
  CountedMessage(0, "abc     ", 8);
  CountedMessage(0, "abcdef", 4);
  CountedMessage(0, "    ", 4);
  const double value = 0.25;
  const std::int32_t number = -17;
  CountedMessageReal(0, "r  ", &value, 3);
  CountedMessageInteger(0, long300.c_str(), &number, 300);
  CountedInfoInteger("i", &number, 1);
  EXPECT_EQ(capture.texts(), (Texts{std::string(198, 'x'), "abc", "abcd", " ", "r 0.25",
                                    std::string(183, 'x') + " -17", "i -17"}));

  // With a callback set, the text and its line end arrive as two separate calls.
  calls.clear();
  c.messageCallback = record;
  CountedMessage(2, "err  ", 5);
  const std::vector<std::pair<int, std::string>> expected = {{2, "err"}, {2, "\n"}};
  EXPECT_EQ(calls, expected);
}

TEST(RunSettings, TheRunningBlockWinsOverTheLatestInstantiation) {
  std::int32_t older[IuserSize] = {}, newer[IuserSize] = {};
  double olderD[DuserSize] = {}, newerD[DuserSize] = {};
  InstanceModelData block{};
  block.iuser = older;
  block.duser = olderD;
  SetContextUserArrays(newerD, newer);  // a later instantiation
  SetCurrentInstance(&block);
  EXPECT_EQ(RunningIuser(), older);
  EXPECT_EQ(RunningDuser(), olderD);
  // A running block without arrays of its own falls back to the context's, as does having no
  // running block at all.
  block.iuser = nullptr;
  block.duser = nullptr;
  EXPECT_EQ(RunningIuser(), newer);
  EXPECT_EQ(RunningDuser(), newerD);
  SetCurrentInstance(nullptr);
  EXPECT_EQ(RunningIuser(), newer);

  // Freeing another instance leaves the slots; freeing theirs clears them.
  ClearContextUserArrays(olderD, older);
  EXPECT_EQ(ContextIuser(), newer);
  // The slots are cleared only when the arrays handed in are the ones they hold, so the call for
  // the older pair above changed nothing.
  ClearContextUserArrays(newerD, newer);
  EXPECT_EQ(ContextIuser(), nullptr);
  EXPECT_EQ(ContextDuser(), nullptr);
  EXPECT_EQ(RunningIuser(), nullptr);
}

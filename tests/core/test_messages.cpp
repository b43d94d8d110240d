// Runtime messages and assertions as the host would see them through the
// thread's message route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/model_error.hpp"
#include "message_capture.hpp"

using namespace velkor;
using velkor::testing::MessageCapture;
using Texts = std::vector<std::string>;

namespace {

// A block of its own so that the report has a time to print.
struct CurrentBlock {
  InstanceModelData block{};
  // The thread is given the address of the member itself, so the object has to stay where it was
  // built. The destructor sets null rather than the previous block, so two of these do not nest.
  explicit CurrentBlock(double time) {
    block.time = time;
    SetCurrentInstance(&block);
  }
  ~CurrentBlock() { SetCurrentInstance(nullptr); }
};

}  // namespace

TEST(RuntimeAssert, TrueConditionSaysNothing) {
  MessageCapture capture;
  RuntimeAssert(1, "n>0", "Bad size");
  EXPECT_TRUE(capture.messages.empty());
}

TEST(RuntimeAssert, FalseConditionReportsTwoLinesAndUnwinds) {
  CurrentBlock current(0.5);
  MessageCapture capture;
  EXPECT_THROW(RuntimeAssert(0, "n>0", "Bad size"), ModelError);
  // The head line carries the time of the current block, here 0.5, and has no line end of its own.
  // Text and condition come together in the second message, each indented by two blanks.
  EXPECT_EQ(capture.texts(), (Texts{"Error: The following error was detected at time: 0.5",
                                    "  Bad size\n  Failed condition: n>0\n"}));
  for (const auto& m : capture.messages) EXPECT_EQ(m.kind, MessageKind::Error);
  EXPECT_EQ(current.block.errorFlag, 1);
}

// Text and condition are cut separately: 500 and 450 characters both come out as 400, and the
// fixed words around them do not count towards the limit. Only the second message is compared, as
// no block is set here to give the head line a time.
TEST(RuntimeAssert, LongTextsAreCutTo400Characters) {
  MessageCapture capture;
  const std::string message(500, 'm');
  const std::string condition(450, 'c');
  EXPECT_THROW(RuntimeAssert(0, condition.c_str(), message.c_str()), ModelError);
  ASSERT_EQ(capture.messages.size(), 2u);
  EXPECT_EQ(capture.messages[1].text,
            "  " + std::string(400, 'm') + "\n  Failed condition: " + std::string(400, 'c') + "\n");
}

TEST(RuntimeError, NullTextStillReportsAndUnwinds) {
  MessageCapture capture;
  EXPECT_THROW(RuntimeError(nullptr), ModelError);
  EXPECT_EQ(capture.messages.size(), 2u);
}

TEST(ElementIndex, RowMajorOffsetsAndBounds) {
  const std::int32_t sizes[] = {2, 3};
  struct Case {
    std::int32_t i, j, offset;
  };
  // The subscripts are 1-based and the last one runs fastest: (2, 1) in a 2 x 3 array gives
  // (2-1)*3 + (1-1) = 3.
  for (const Case c : {Case{1, 1, 0}, Case{1, 3, 2}, Case{2, 1, 3}, Case{2, 3, 5}}) {
    EXPECT_EQ(ElementIndex(2, sizes, c.i, c.j), c.offset) << c.i << "," << c.j;
  }
  const std::int32_t cube[] = {4, 5, 6};
  // Each further dimension multiplies what came before: ((3-1)*5 + (2-1))*6 + (6-1) = 71. With no
  // dimensions at all the offset is 0, the single element of a scalar.
  EXPECT_EQ(ElementIndex(3, cube, 3, 2, 6), (2 * 5 + 1) * 6 + 5);
  EXPECT_EQ(ElementIndex(0, sizes), 0);

  // The first two cases break the column bound and the last two the row bound, yet the report
  // names the same condition for both. A new capture per round keeps the count at two messages.
  for (const Case bad : {Case{1, 0, 0}, Case{1, 4, 0}, Case{0, 1, 0}, Case{3, 1, 0}}) {
    MessageCapture capture;
    EXPECT_THROW(ElementIndex(2, sizes, bad.i, bad.j), ModelError);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text,
              "  Index out of bounds\n  Failed condition: (j>=1)&&(j<=dim)\n");
  }
  // The form with the subscripts in an array, as the array runtime holds them.
  const std::int32_t subscripts[] = {2, 2};
  // Subscripts (2, 2) give 1*3 + 1 = 4, by the same rule as the variadic form.
  EXPECT_EQ(ElementIndex(2, sizes, subscripts), 4);
}

TEST(RuntimeMessages, InformationLines) {
  MessageCapture capture;
  RuntimeMessage("plain");
  RuntimeMessageReal("x", 1.0 / 3.0);
  RuntimeMessageReal("x", 0.1);
  RuntimeMessageReal("big", 1e300);
  RuntimeMessageInteger("count", -42);
  PrintMatrixElement("A", 2, 3, 0.25);
  // Reals appear with no more digits than they need, so 0.1 stays short while a third takes
  // sixteen digits. Exponents have a capital E and a sign.
  EXPECT_EQ(capture.texts(), (Texts{"plain", "x 0.3333333333333333", "x 0.1", "big 1E+300",
                                    "count -42", "  A[2, 3] = 0.25"}));
  for (const auto& m : capture.messages) EXPECT_EQ(m.kind, MessageKind::Information);
}

TEST(RuntimeMessages, InformationTextsAreCutTo160Characters) {
  MessageCapture capture;
  const std::string name(300, 'n');
  RuntimeMessageInteger(name.c_str(), 7);
  RuntimeMessageReal(name.c_str(), 2.0);
  // The limit holds for the name alone; the value is appended after the cut, so the first line has
  // 162 characters.
  EXPECT_EQ(capture.texts(), (Texts{std::string(160, 'n') + " 7", std::string(160, 'n') + " 2"}));
}

TEST(RuntimeMessages, PrintRealVectorFitsItsLine) {
  MessageCapture capture;
  const double values[] = {1, 0.5, -2e-7};
  PrintRealVector("v", values, 3);
  PrintRealVector("e", values, 0);
  // Each value prints as 13 characters plus a separator of two, so 400 of them would need about
  // 6000, far beyond one line.
  std::vector<double> many(400, -1.23456789e-100);
  PrintRealVector("w", many.data(), static_cast<std::int32_t>(many.size()));
  ASSERT_EQ(capture.messages.size(), 3u);
  EXPECT_EQ(capture.messages[0].text, "v = {1, 0.5, -2E-07}");
  EXPECT_EQ(capture.messages[1].text, "e = {}");
  const std::string& cut = capture.messages[2].text;
  EXPECT_LE(cut.size(), 1999u);
  // The lower bound shows that the line is filled almost to its limit before the list is broken
  // off with an ellipsis and the closing brace.
  EXPECT_GT(cut.size(), 1900u);
  EXPECT_EQ(cut.substr(cut.size() - 6), ", ...}");
  EXPECT_EQ(cut.rfind("w = {-1.23457E-100, -1.23457E-100", 0), 0u);
}

TEST(RuntimeMessages, LoggingOffDropsInformationButNotErrors) {
  MessageCapture capture(/*dropInformation=*/true);
  RuntimeMessage("dropped");
  RuntimeMessageReal("dropped", 1);
  PrintMatrixElement("dropped", 1, 1, 1);
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_THROW(RuntimeError("kept"), ModelError);
  EXPECT_EQ(capture.messages.size(), 2u);
}

TEST(RuntimeMessages, WithoutARouteNothingIsDelivered) {
  RuntimeMessage("nowhere");
  EXPECT_THROW(RuntimeError("nowhere"), ModelError);
  // The capture is opened only after both calls, so its empty list shows that undelivered messages
  // are not kept for a later route.
  MessageCapture capture;
  EXPECT_TRUE(capture.messages.empty());
}

TEST(RuntimeMessages, NestedRoutesRestoreTheOuterOne) {
  MessageCapture outer;
  {
    MessageCapture inner;
    RuntimeMessage("to inner");
    EXPECT_EQ(inner.texts(), Texts{"to inner"});
  }
  RuntimeMessage("to outer");
  // Comparing the whole list also shows that the inner message did not reach the outer capture as
  // well.
  EXPECT_EQ(outer.texts(), Texts{"to outer"});
}

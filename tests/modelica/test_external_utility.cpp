// The utility interface: messages and warnings take the deferred route,
// errors are model errors, result strings come from the simple-string area.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/scratch.hpp"
#include "external_support.hpp"
#include "modelica/utility.hpp"

using namespace velkor;
using namespace velkor::testing;

namespace {

// GCC does not accept this attribute behind the declarator of a definition, hence the separate
// declaration. It has the compiler check the arguments from the second on against the format in
// the first.
void formatMessageVia(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatMessageVia(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ModelicaVFormatMessage(format, arguments);
  va_end(arguments);
}

[[noreturn]] void formatErrorVia(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatErrorVia(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ModelicaVFormatError(format, arguments);
}

class Utility : public ExternalTest {};

}  // namespace

TEST_F(Utility, MessagesAndWarningsAreDeferredInformation) {
  Recorder recorder;
  ModelicaMessage("plain");
  ModelicaFormatMessage("value %d of %s", 3, "x");
  formatMessageVia("%s-%d", "listed", 7);
  ModelicaWarning("x");
  ModelicaFormatWarning("%d left", 2);
  // Messages pass unchanged, while a warning gains a prefix and a line break: "%d left" with 2
  // becomes "Warning: 2 left\n". The order is that of the calls.
  const std::vector<std::string> expected = {"plain", "value 3 of x", "listed-7", "Warning: x\n",
                                             "Warning: 2 left\n"};
  EXPECT_EQ(recorder.deferred(), expected);
  // None of them is passed on at once, and none carries a warning status.
  EXPECT_EQ(recorder.messages.size(), expected.size());
  for (const Message& m : recorder.messages) EXPECT_EQ(m.kind, MessageKind::Information);
}

TEST_F(Utility, FormattedTextsAreCutTo3999Characters) {
  Recorder recorder;
  // The prefix "Warning: " takes 9 of the 3999 characters, so 3990 of these 5000 are left in the
  // warning.
  const std::string long5000(5000, 'm');
  ModelicaFormatMessage("%s", long5000.c_str());
  ModelicaFormatWarning("%s", long5000.c_str());
  ASSERT_EQ(recorder.deferred().size(), 2u);
  EXPECT_EQ(recorder.deferred()[0], std::string(3999, 'm'));
  // The warning is cut as a whole: prefix, text and no room for the break.
  EXPECT_EQ(recorder.deferred()[1], "Warning: " + std::string(3990, 'm'));

  EXPECT_EQ(ErrorOf([&] { ModelicaFormatError("%s", long5000.c_str()); }), std::string(3999, 'm'));
}

TEST_F(Utility, NothingIsPassedWithLoggingOffOrWithoutRoute) {
  {
    // The block ends this recorder's life before the calls below, which must find no route.
    Recorder quiet(/*dropInformation=*/true);
    ModelicaMessage("a");
    ModelicaFormatMessage("%s", "b");
    ModelicaWarning("c");
    EXPECT_TRUE(quiet.messages.empty());
  }
  // No route installed: dropped, no crash.
  ModelicaMessage("a");
  ModelicaWarning("b");
}

TEST_F(Utility, ErrorsRaiseModelErrorsWithTheirText) {
  EXPECT_EQ(ErrorOf([] { ModelicaError("broken"); }), "broken");
  EXPECT_EQ(ErrorOf([] { ModelicaFormatError("bad %s at %d", "value", 4); }), "bad value at 4");
  EXPECT_EQ(ErrorOf([] { formatErrorVia("%s/%s", "p", "q"); }), "p/q");
  // With logging off the error still reaches the host.
  Recorder quiet(true);
  EXPECT_THROW(ModelicaError("still reported"), ModelError);
  // An assertion rather than an expectation, because index 1 is read next.
  ASSERT_GE(quiet.errors().size(), 2u);
  EXPECT_EQ(quiet.errors()[1], "still reported");
}

TEST_F(Utility, AllocatedStringsAreEmptyAndTakeTheirRoom) {
  char* before = GetStringMark();
  char* empty = ModelicaAllocateString(0);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(GetStringMark(), empty + 1);
  char* five = ModelicaAllocateStringWithErrorReturn(5);
  ASSERT_NE(five, nullptr);
  EXPECT_STREQ(five, "");
  // The empty string took one character for its terminator, the second 5 + 1 = 6.
  EXPECT_EQ(GetStringMark(), before + 1 + 6);
}

TEST_F(Utility, NoRoomIsNullOrTheRoomError) {
  const RuntimeThreadState* state = GetThreadState();
  ModelicaAllocateString(100);
  // Taken after the allocation above, so it counts from the mark that the next request will start
  // at.
  const auto left = static_cast<size_t>(state->Endsimplestring - state->stringmark);
  char* mark = GetStringMark();
  // The area's last character is never handed out: len + 1 must stay below
  // what is left.
  EXPECT_EQ(ModelicaAllocateStringWithErrorReturn(left - 1), nullptr);
  // Here len + 1 wraps round to 0, so a plain sum would seem to fit. The request must still be
  // refused.
  EXPECT_EQ(ModelicaAllocateStringWithErrorReturn(size_t(-1)), nullptr);
  EXPECT_EQ(GetStringMark(), mark);
  EXPECT_EQ(ErrorOf([&] { ModelicaAllocateString(left - 1); }),
            "  Room to allocate string\n  Failed condition: stringmark+len+1<Endsimplestring\n");
  EXPECT_EQ(ErrorOf([&] { ModelicaAllocateString(size_t(1) << 40); }),
            "  Room to allocate string\n  Failed condition: stringmark+len+1<Endsimplestring\n");
  // With left - 2 the string and its terminator end one character before Endsimplestring, the
  // longest request that passes. It also fits only if no refused request above has moved the mark.
  EXPECT_NE(ModelicaAllocateStringWithErrorReturn(left - 2), nullptr);
}

TEST_F(Utility, FirstCallOfAThreadCreatesItsBuffers) {
  bool hadBuffers = true;
  char* text = nullptr;
  std::thread fresh([&] {
    // Has to come before the allocation, which creates the buffers. A null state counts as having
    // none.
    const RuntimeThreadState* state = FindThreadState();
    hadBuffers = state && state->EndRealbuffer;
    text = ModelicaAllocateStringWithErrorReturn(10);
  });
  // Both results are written by the thread, so they may be read only after the join. hadBuffers
  // starts as true, so the check below cannot pass unless the thread has set it.
  fresh.join();
  EXPECT_FALSE(hadBuffers);
  EXPECT_NE(text, nullptr);
}

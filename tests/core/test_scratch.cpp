// Scratch buffers: allocator bounds, marks, the simple-string area, the
// static buffers, and records on several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/model_error.hpp"
#include "core/scratch.hpp"
#include "message_capture.hpp"
#include "support/system.hpp"

using namespace velkor;
using velkor::testing::MessageCapture;

namespace {

// Every test starts on fresh buffers.
class Scratch : public ::testing::Test {
 protected:
  // The buffers belong to the thread and would carry their positions from one test into the next,
  // so they are released on both sides of a test.
  void SetUp() override { FreeArrayMemory(); }
  void TearDown() override { FreeArrayMemory(); }
};

// One buffer of the four: its size, an allocator and its out-of-memory texts.
struct BufferCase {
  const char* name;
  std::int32_t size;
  bool (*allocate)(std::int32_t n);  // true when the request succeeded
  const char* condition;
  const char* firstLine;
};

// Gives allocators with different return types one common signature, so that they fit into a
// table. Only a ModelError counts as a refusal; another exception would still end the test.
template <auto Allocator>
bool tryAllocate(std::int32_t n) {
  try {
    Allocator(n);
    return true;
  } catch (const ModelError&) {
    return false;
  }
}

const BufferCase bufferCases[] = {
    {"Real", RealBufferSize, tryAllocate<AllocReals>, "currentMark.place.Realbuffer<EndRealbuffer",
     "Out of memory for reals"},
    {"Integer", IntegerBufferSize, tryAllocate<AllocIntegers>,
     "currentMark.place.Integerbuffer<EndIntegerbuffer", "Out of memory for integers"},
    {"Size", SizeBufferSize, tryAllocate<AllocSizes>, "currentMark.place.Sizebuffer<EndSizebuffer",
     "Out of memory for array dimensions"},
    {"String", StringBufferSize, tryAllocate<AllocStrings>,
     "currentMark.place.Stringbuffer<EndStringbuffer", "Out of memory for strings"},
};

}  // namespace

TEST_F(Scratch, AtMostSizeMinusOneElementsFitAtOnce) {
  for (const BufferCase& c : bufferCases) {
    SCOPED_TRACE(c.name);
    FreeArrayMemory();
    // After a request the position must lie strictly below the end. Size - 1 elements leave it one
    // short of the end, which passes; one more element would put it on the end itself, and that
    // request is refused.
    EXPECT_TRUE(c.allocate(c.size - 1));
    // Opened after the request that fits, so the two messages belong to the refused one.
    MessageCapture capture;
    EXPECT_FALSE(c.allocate(1));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].kind, MessageKind::Error);
    const std::string& report = capture.messages[1].text;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(report.rfind(std::string("  ") + c.firstLine + "\n", 0), 0u) << report;
    EXPECT_NE(report.find(std::string("\n  Failed condition: ") + c.condition + "\n"),
              std::string::npos)
        << report;

    // Fresh buffers before each of the next two requests make sure that the refusal comes from the
    // count itself and not from what was taken before.
    FreeArrayMemory();
    EXPECT_FALSE(c.allocate(c.size));
    FreeArrayMemory();
    // A negative count would pass a check against the end alone, as it moves the position
    // backwards, so it needs its own refusal.
    EXPECT_FALSE(c.allocate(-1));
  }
}

TEST_F(Scratch, RealMessageNamesTheToolSetting) {
  MessageCapture capture;
  // The table above checks only the first line and the condition of each buffer; here the whole
  // text is fixed, including the advice that stands between them.
  EXPECT_THROW(AllocReals(RealBufferSize), ModelError);
  ASSERT_EQ(capture.messages.size(), 2u);
  EXPECT_EQ(capture.messages[1].text,
            "  Out of memory for reals\nIt could due to too large matrices, infinite recursion, "
            "or uninitialized variables.\nYou can change the memory size by setting the variable "
            "Advanced.RealBufferSize.\n  Failed condition: "
            "currentMark.place.Realbuffer<EndRealbuffer\n");
}

TEST_F(Scratch, FailedRequestLeavesThePositionAndZeroRequestsMoveNothing) {
  double* a = AllocReals(10);
  EXPECT_THROW(AllocReals(RealBufferSize), ModelError);
  // A request for nothing returns the current position, so b and the next real allocation c share
  // one address. Both being a + 10 also shows that the refused request took no space.
  double* b = AllocReals(0);
  double* c = AllocReals(1);
  EXPECT_EQ(b, a + 10);
  EXPECT_EQ(c, a + 10);
}

TEST_F(Scratch, FirstPushMarkCreatesBuffersAtTheirStarts) {
  // The first mark of a thread without buffers has to create them, since a mark consists of
  // positions in them.
  Mark m = PushMark();
  RuntimeThreadState* s = GetThreadState();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->EndRealbuffer, nullptr);
  const MarkPlace& start = s->startMark.place;
  // For the outermost mark, the position it records and the one before it are both the start of
  // each buffer.
  for (const MarkPlace* p : {&m.place, &m.previous}) {
    EXPECT_EQ(p->Realbuffer, start.Realbuffer);
    EXPECT_EQ(p->Integerbuffer, start.Integerbuffer);
    EXPECT_EQ(p->Sizebuffer, start.Sizebuffer);
    EXPECT_EQ(p->Stringbuffer, start.Stringbuffer);
  }
  EXPECT_EQ(s->EndRealbuffer - start.Realbuffer, RealBufferSize);
  EXPECT_EQ(s->EndIntegerbuffer - start.Integerbuffer, IntegerBufferSize);
  EXPECT_EQ(s->EndSizebuffer - start.Sizebuffer, SizeBufferSize);
  EXPECT_EQ(s->EndStringbuffer - start.Stringbuffer, StringBufferSize);
  EXPECT_EQ(s->Endsimplestring - s->startsimplestring, SimpleStringAreaSize);
  EXPECT_EQ(s->stringmark, s->startsimplestring);
}

TEST_F(Scratch, FunctionBodyProtocolKeepsOutputsAndReleasesTemporaries) {
  double* before = AllocReals(3);  // the caller's own temporaries
  Mark m = PushMark();
  double* output = AllocReals(10);
  // Moves the mark past the ten outputs. Without this step PopMark would return to where the mark
  // was set and release the outputs along with the temporaries.
  UpdateMark(&m);
  AllocReals(5);  // temporaries
  PopMark(m);
  // Counted from the caller's first element: 3 of its own, outputs at 3 to 12, temporaries at 13
  // to 17. After the pop the next free element is 13, directly behind the outputs, and the
  // caller's three are untouched.
  EXPECT_EQ(AllocReals(1), output + 10);
  EXPECT_EQ(output, before + 3);
}

TEST_F(Scratch, ReleaseToPreviousMarkReusesTheReleasedAddress) {
  PushMark();
  std::int32_t* first = AllocIntegers(7);
  ReleaseToPreviousMark();
  EXPECT_EQ(AllocIntegers(7), first);
  // A second release works without a new PushMark, because the first one went back to the mark
  // without closing it.
  ReleaseToPreviousMark();  // the mark stays open
  EXPECT_EQ(AllocIntegers(2), first);
}

TEST_F(Scratch, ResetMarksReturnsEveryPositionToItsStart) {
  AllocReals(4);
  AllocIntegers(4);
  PushMark();
  AllocSizes(4);
  AllocStrings(4);
  RuntimeThreadState* s = GetThreadState();
  // Moves the simple-string position by hand, so that the reset has something to undo there too.
  s->stringmark += 20;
  ResetMarks();
  const MarkPlace& start = s->startMark.place;
  EXPECT_EQ(s->currentMark.place.Realbuffer, start.Realbuffer);
  EXPECT_EQ(s->currentMark.place.Integerbuffer, start.Integerbuffer);
  EXPECT_EQ(s->currentMark.place.Sizebuffer, start.Sizebuffer);
  EXPECT_EQ(s->currentMark.place.Stringbuffer, start.Stringbuffer);
  // The mark opened above was not popped; the reset drops it as well, so the previous position is
  // the start again.
  EXPECT_EQ(s->currentMark.previous.Realbuffer, start.Realbuffer);
  EXPECT_EQ(s->stringmark, s->startsimplestring);
}

TEST_F(Scratch, FreeArrayMemoryThenAllocationStartsFreshBuffers) {
  AllocIntegers(100);
  FreeArrayMemory();
  RuntimeThreadState* s = GetThreadState();
  // Null ends and positions are what tells the next allocation that it has to create the buffers
  // anew.
  EXPECT_EQ(s->EndRealbuffer, nullptr);
  EXPECT_EQ(s->currentMark.place.Integerbuffer, nullptr);
  std::int32_t* p = AllocIntegers(3);
  EXPECT_EQ(p, s->startMark.place.Integerbuffer);
}

TEST_F(Scratch, MarkFromFreedBuffersReleasesEverythingInsteadOfDangling) {
  Mark stale = PushMark();
  AllocReals(5);
  FreeArrayMemory();
  double* fresh = AllocReals(8);
  // The mark holds positions in buffers that no longer exist, so they cannot be restored. The pop
  // goes back to the start of the new buffers instead, and the next allocation gets the address of
  // fresh again.
  PopMark(stale);
  EXPECT_EQ(AllocReals(1), fresh);
}

TEST_F(Scratch, ReleaseStringsKeepCopiesTheKeptStringDown) {
  char* buf = GetStringMark();
  ASSERT_NE(buf, nullptr);
  // Two strings laid out as the string functions lay them out.
  std::memcpy(buf, "first", 6);
  std::memcpy(buf + 6, "kept", 5);
  // "first" takes bytes 0 to 5 and "kept" bytes 6 to 10, both with their zero byte, so the next
  // free byte is 11.
  SetStringMark(buf + 11);
  // Releases down to buf but saves the string at buf + 6 by moving it there. It needs five bytes
  // with its zero byte, so the mark ends at buf + 5. The old address must not be used afterwards,
  // only the returned one.
  char* kept = ReleaseStringsKeep(buf + 6, buf);
  EXPECT_EQ(kept, buf);
  EXPECT_STREQ(kept, "kept");
  EXPECT_EQ(GetStringMark(), buf + 5);

  // A string outside the released range stays where it is.
  static char literal[] = "literal";
  SetStringMark(buf + 11);
  // With nothing to move, the mark simply drops to the given position, and the string comes back
  // at its own address.
  EXPECT_EQ(ReleaseStringsKeep(literal, buf + 2), literal);
  EXPECT_EQ(GetStringMark(), buf + 2);

  // A position outside the area is refused.
  SetStringMark(literal);
  EXPECT_EQ(GetStringMark(), buf + 2);
}

TEST_F(Scratch, StaticBuffersOnlyGrowAndKeepTheSameBound) {
  // One test for the whole static family: their positions never come back.
  EXPECT_NE(AllocRealsNon(RealBufferNonSize - 2), nullptr);
  // Takes the element with index size - 2, the last that can be had; the next request would reach
  // the end. The sums hold only while nothing else in the process has used this buffer.
  double* last = AllocRealsNon(1);
  EXPECT_NE(last, nullptr);
  {
    MessageCapture capture;
    EXPECT_THROW(AllocRealsNon(1), ModelError);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_NE(capture.messages[1].text.find(
                  "Failed condition: currentMarkNon.place.Realbuffer<EndRealbufferNon\n"),
              std::string::npos);
  }
  // The refused request leaves the position alone, so the small one after it still succeeds.
  EXPECT_THROW(AllocIntegersNon(IntegerBufferNonSize), ModelError);
  std::int32_t* i = AllocIntegersNon(2);
  EXPECT_EQ(AllocIntegersNon(0), i + 2);
  EXPECT_NE(AllocSizesNon(SizeBufferNonSize - 1), nullptr);
  EXPECT_THROW(AllocSizesNon(1), ModelError);
  EXPECT_NE(AllocStringsNon(3), nullptr);

  char* text = AllocStaticString(9);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(InStaticStringArea(text));
  // Nine characters take ten bytes, one of them for the zero byte.
  EXPECT_EQ(AllocStaticString(0), text + 10);
  // Unlike the other allocators, this one answers an impossible size with null and raises no model
  // error, so callers have to check the result.
  EXPECT_EQ(AllocStaticString(StaticStringAreaSize), nullptr);
  EXPECT_EQ(AllocStaticString(-1), nullptr);
  EXPECT_FALSE(InStaticStringArea("elsewhere"));
}

// A heap that refuses memory: a thread gets no record (and its next look-up
// tries again), a thread with a record gets no buffers; allocations are then
// model errors and a mark holds nothing, and memory coming back cures both.
TEST(ScratchHeap, RefusedMemoryLeavesNoRecordAndNoBuffersBehind) {
  bool active = false;
  // A new thread has no record yet, which the first check needs; on the test's own thread one may
  // already exist.
  std::thread([&active] {
    {
      // Every allocation made from this program's own code fails meanwhile.
      const testsupport::LibraryHeapFailure failure(reinterpret_cast<void*>(&AllocReals));
      // Copied out because a return inside the thread ends only the thread; the skip itself has to
      // be issued by the test body after the join.
      active = failure.active;
      if (!active) return;
      EXPECT_EQ(GetThreadState(), nullptr);
      EXPECT_EQ(FindThreadState(), nullptr);
    }
    // The failure ended with its scope, so the same thread now gets its record, and the next scope
    // can refuse the buffers alone.
    ASSERT_NE(GetThreadState(), nullptr);
    {
      const testsupport::LibraryHeapFailure failure(reinterpret_cast<void*>(&AllocReals));
      EXPECT_THROW(AllocReals(1), ModelError);
      EXPECT_EQ(GetThreadState()->EndRealbuffer, nullptr);
      // The mark is still returned without an error, with null positions.
      EXPECT_EQ(PushMark().place.Realbuffer, nullptr);
    }
    EXPECT_NE(AllocReals(1), nullptr);
    EXPECT_NE(GetThreadState()->EndRealbuffer, nullptr);
    FreeArrayMemory();
  }).join();
  if (!active) GTEST_SKIP() << "the heap cannot be made to fail here";
}

TEST(ScratchThreads, EachThreadHasItsOwnRecordAndBuffers) {
  constexpr int Threads = 8;
  std::vector<RuntimeThreadState*> records(Threads);
  std::vector<double*> starts(Threads);
  // Integers rather than bools: a vector of bool packs its elements into shared words, and threads
  // writing neighbouring elements would then disturb each other.
  std::vector<int> intact(Threads, 0);
  // All threads stay alive until every one has its record, so that no record
  // of a finished thread can be reused for another.
  std::latch allThere(Threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t) {
    pool.emplace_back([&, t] {
      records[t] = GetThreadState();
      double* mine = AllocReals(1000);
      starts[t] = mine;
      // The values differ between threads, thread 2 writing 2000 to 2999, so a write into another
      // thread's buffer would be noticed.
      for (int k = 0; k < 1000; ++k) mine[k] = t * 1000 + k;
      Mark m = PushMark();
      AllocReals(50);
      PopMark(m);
      allThere.arrive_and_wait();
      // Checked only after all threads have passed the latch, when each has finished its writes.
      // The popped mark gave back the 50 temporaries, so the next element follows the first 1000
      // directly.
      bool ok = AllocReals(1) == mine + 1000;
      for (int k = 0; k < 1000; ++k) ok = ok && mine[k] == t * 1000 + k;
      intact[t] = ok;
    });
  }
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < Threads; ++t) {
    EXPECT_TRUE(intact[t]) << t;
    // Comparing with lower numbers only covers each pair once.
    for (int u = 0; u < t; ++u) {
      EXPECT_NE(records[t], records[u]);
      EXPECT_NE(starts[t], starts[u]);
    }
  }
}

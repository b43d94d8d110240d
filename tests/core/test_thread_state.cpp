// The per-thread record: creation, routes, the current block, and the
// library's attach and detach.
#include <gtest/gtest.h>

#include <thread>

#include "core/model_data.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"

using namespace velkor;

TEST(ThreadState, RecordIsCreatedZeroFilledAndKept) {
  std::thread([] {
    EXPECT_EQ(FindThreadState(), nullptr);
    RuntimeThreadState* s = GetThreadState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FindThreadState(), s);
    EXPECT_EQ(GetThreadState(), s);
    EXPECT_EQ(s->functionStack, nullptr);
    EXPECT_EQ(s->stateWord, 0);
    EXPECT_EQ(s->baseFrame.previous, nullptr);
    EXPECT_EQ(s->EndRealbuffer, nullptr);  // buffers only on first use
    EXPECT_EQ(s->currentInstance, nullptr);
    EXPECT_EQ(s->messageRoute.deliver, nullptr);
  }).join();
}

TEST(ThreadState, CurrentInstanceIsPerThread) {
  InstanceModelData mine{}, theirs{};
  SetCurrentInstance(&mine);
  std::thread([&] {
    EXPECT_EQ(CurrentInstance(), nullptr);
    SetCurrentInstance(&theirs);
    EXPECT_EQ(CurrentInstance(), &theirs);
  }).join();
  EXPECT_EQ(CurrentInstance(), &mine);
  SetCurrentInstance(nullptr);
}

TEST(ThreadState, DetachReleasesTheCallingThreadsRecordAndAttachWorksAgain) {
  // Run on a thread of its own so that the main thread's record is not
  // touched by the other tests' expectations.
  std::thread([] {
    ASSERT_TRUE(ThreadStateAttach());
    EXPECT_TRUE(ThreadStateAttach());  // repeating is harmless
    AllocReals(10);
    ASSERT_NE(FindThreadState(), nullptr);
    ThreadStateDetach();
    EXPECT_EQ(FindThreadState(), nullptr);
    ThreadStateDetach();  // a second detach finds nothing to do
    ASSERT_TRUE(ThreadStateAttach());
    EXPECT_EQ(FindThreadState(), nullptr);
    RuntimeThreadState* fresh = GetThreadState();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->EndRealbuffer, nullptr);
  }).join();
}

// The per-thread record: creation, routes, the current block, and the
// library's attach and detach.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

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

// The remembered sine must be std::sin itself in every bit, whatever the
// thread asked before: repeats, alternating arguments, more arguments than
// slots, signed zeros (equal as values, with sines of their own sign) and a
// NaN. A fresh thread without a record computes it too.
TEST(ThreadState, RememberedSineIsTheSineBitForBit) {
  std::thread([] {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(FindThreadState(), nullptr);
    EXPECT_EQ(bits(RememberedSine(0.5)), bits(std::sin(0.5)));
    ASSERT_NE(GetThreadState(), nullptr);  // now the memo is there, zero-filled

    std::vector<double> arguments = {0.0, -0.0, 0.0, -0.0, 1e-300, -1e-300, 3.0, 1e22, -1e22};
    for (int k = 0; k < 40; ++k) arguments.push_back(0.1 * k + 1e-9);  // more than the slots
    for (int k = 39; k >= 0; --k) arguments.push_back(0.1 * k + 1e-9);
    for (int k = 0; k < 20; ++k) {
      // Two sources at nearly the same time point, in turn: neighbours in
      // the last bits must not be taken for each other.
      const double t = 2.0 + 0.25 * (k / 4);
      arguments.push_back(t);
      arguments.push_back(std::nextafter(t, 3.0));
    }
    for (double a : arguments) {
      EXPECT_EQ(bits(RememberedSine(a)), bits(std::sin(a))) << a;
    }
    EXPECT_TRUE(std::isnan(RememberedSine(std::nan(""))));
    EXPECT_EQ(bits(RememberedSine(0.7)), bits(std::sin(0.7)));  // after the NaN
  }).join();
}

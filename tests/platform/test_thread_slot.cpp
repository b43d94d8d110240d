// The thread slot: one value per thread, the destructor at thread end, and
// no destructor once the slot is deleted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/thread_slot.hpp"

using namespace velkor;

namespace {
std::atomic<int> destroyed{0};
std::atomic<void*> lastDestroyed{nullptr};
void countDestroy(void* value) {
  lastDestroyed = value;
  ++destroyed;
}
}  // namespace

TEST(ThreadSlot, ValuesArePerThreadAndDestroyedAtThreadEnd) {
  ThreadSlot slot;
  ASSERT_TRUE(CreateThreadSlot(slot, countDestroy));
  destroyed = 0;
  int mine = 0, theirs = 0;
  ASSERT_TRUE(SetThreadSlotValue(slot, &mine));
  std::thread([&] {
    EXPECT_EQ(ThreadSlotValue(slot), nullptr);
    EXPECT_TRUE(SetThreadSlotValue(slot, &theirs));
    EXPECT_EQ(ThreadSlotValue(slot), &theirs);
  }).join();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(lastDestroyed, &theirs);
  EXPECT_EQ(ThreadSlotValue(slot), &mine);

  // A thread that never stored a value costs no destructor call.
  std::thread([&] { EXPECT_EQ(ThreadSlotValue(slot), nullptr); }).join();
  EXPECT_EQ(destroyed, 1);

  SetThreadSlotValue(slot, nullptr);
  DeleteThreadSlot(slot);
}

TEST(ThreadSlot, DeletedSlotRunsNoDestructorAndRefusesValues) {
  ThreadSlot slot;
  ASSERT_TRUE(CreateThreadSlot(slot, countDestroy));
  destroyed = 0;
  int value = 0;
  std::atomic<bool> stored{false}, deleted{false};
  std::thread late([&] {
    SetThreadSlotValue(slot, &value);
    stored = true;
    while (!deleted) std::this_thread::yield();
  });
  while (!stored) std::this_thread::yield();
  DeleteThreadSlot(slot);
  deleted = true;
  late.join();
  EXPECT_EQ(destroyed, 0);
  EXPECT_FALSE(slot.created);
  EXPECT_EQ(ThreadSlotValue(slot), nullptr);
  EXPECT_FALSE(SetThreadSlotValue(slot, &value));
}

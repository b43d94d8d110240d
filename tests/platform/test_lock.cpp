// The lock keeps threads out of each other's critical sections.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/lock.hpp"

using namespace velkor;

TEST(Lock, CriticalSectionsDoNotInterleave) {
  Lock lock;
  // A non-atomic read-modify-write with a pause in between: without the lock
  // increments would be lost.
  long counter = 0;
  constexpr int Threads = 8, Rounds = 2000;
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t)
    pool.emplace_back([&] {
      for (int k = 0; k < Rounds; ++k) {
        LockHold hold(lock);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(counter, long{Threads} * Rounds);
}

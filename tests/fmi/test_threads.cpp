// Instances on many threads: eight threads each running their own instances
// of every unit at the same time, and one instance handed from thread to
// thread call by call. Every run gives the single-threaded record bit for
// bit, and the host gets back every block it gave. The thread sanitizer
// build runs these tests too.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using testhost::Host;
using testhost::Unit;

constexpr int ThreadCount = 8;
constexpr double StopTime = 6;

// The host's allocator for hosts on many threads: calloc with an atomic
// count of live blocks.
std::atomic<long> liveBlocks{0};
void* allocate(std::size_t count, std::size_t size) {
  void* block = std::calloc(count, size);
  if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}
void release(void* block) {
  if (!block) return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

struct ThreadedHost : Host {
  ThreadedHost() {
    callbacks.allocateMemory = &allocate;
    callbacks.freeMemory = &release;
  }
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every unit loaded once, with its shape and the single-threaded record of
// its life cycle in both interfaces.
struct Subject {
  std::string name;
  std::unique_ptr<Unit> unit;
  std::string guid;
  lifecycle::Shape shape;
  std::vector<double> record[2];  // by fmi2Type
};

class Threads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const std::string& name : lifecycle::controllers()) {
      Subject s;
      s.name = name;
      s.unit = std::make_unique<Unit>(testhost::unitPath(name));
      s.guid = testhost::unitGuid(*s.unit);
      s.shape = lifecycle::learnShape(*s.unit, s.guid);
      for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        ThreadedHost host;
        const lifecycle::Outcome o =
            lifecycle::runWhole(*s.unit, s.guid, s.shape, host, type, StopTime);
        if (!o.failedCall.empty())
          ADD_FAILURE() << name << ": " << o.failedCall << " failed\n" << host.all();
        if (o.record.size() < 20) ADD_FAILURE() << name << ": a record of " << o.record.size();
        s.record[type] = o.record;
      }
      subjects().push_back(std::move(s));
    }
  }
  static void TearDownTestSuite() { subjects().clear(); }
  static std::vector<Subject>& subjects() {
    static std::vector<Subject> all;
    return all;
  }
};

// Eight threads at once, each with instances of its own: every thread runs
// every unit in both interfaces, each starting at another unit, so that
// different units and instances of the same unit run side by side.
TEST_F(Threads, EightThreadsWithTheirOwnInstancesGiveTheSingleThreadedRecords) {
  const std::vector<Subject>& all = subjects();
  const long liveBefore = liveBlocks.load();
  std::vector<std::vector<std::string>> mismatches(ThreadCount);
  std::vector<std::thread> threads;
  for (int k = 0; k < ThreadCount; ++k) {
    threads.emplace_back([&, k] {
      for (std::size_t n = 0; n < 2 * all.size(); ++n) {
        const Subject& s = all[(k + n) % all.size()];
        const auto type = static_cast<fmi2Type>((k + n / all.size()) % 2);
        ThreadedHost host;
        const lifecycle::Outcome o =
            lifecycle::runWhole(*s.unit, s.guid, s.shape, host, type, StopTime);
        if (!o.failedCall.empty() || !sameBits(o.record, s.record[type]))
          mismatches[k].push_back(s.name + (type == fmi2CoSimulation ? " CS " : " ME ") +
                                  o.failedCall);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < ThreadCount; ++k)
    for (const std::string& m : mismatches[k]) ADD_FAILURE() << "thread " << k << ": " << m;
  EXPECT_EQ(liveBlocks.load(), liveBefore);
}

// Passes the calls of one life cycle round eight threads: call n runs on
// thread n mod 8, each after the one before it has returned.
class Baton {
 public:
  explicit Baton(lifecycle::Run& run) : run_(run) {}
  void relay() {
    std::vector<std::thread> threads;
    for (int k = 0; k < ThreadCount; ++k) threads.emplace_back([this, k] { runner(k); });
    for (std::thread& t : threads) t.join();
  }
  int handovers = 0;

 private:
  void runner(int k) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      turn_.wait(hold, [&] { return done_ || next_ % ThreadCount == k; });
      if (done_) return;
      done_ = !run_.next();
      ++next_;
      ++handovers;
      turn_.notify_all();
    }
  }
  lifecycle::Run& run_;
  std::mutex lock_;
  std::condition_variable turn_;
  int next_ = 0;
  bool done_ = false;
};

TEST_F(Threads, OneInstanceHandedFromThreadToThreadGivesTheSingleThreadedRecord) {
  for (const Subject& s : subjects()) {
    for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      SCOPED_TRACE(s.name + (type == fmi2CoSimulation ? " co-simulation" : " model exchange"));
      ThreadedHost host;
      lifecycle::Run run(*s.unit, s.guid, s.shape, host, type, StopTime);
      Baton baton(run);
      baton.relay();
      EXPECT_EQ(run.outcome.failedCall, "") << host.all();
      EXPECT_GT(baton.handovers, 2 * ThreadCount);
      EXPECT_TRUE(sameBits(run.outcome.record, s.record[type]));
    }
  }
}

}  // namespace

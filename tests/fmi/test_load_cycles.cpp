// A thousand cycles of loading a unit, running a short life cycle (every
// other one on a thread that ends before the unit is unloaded) and unloading
// it, across all seven units: the process ends them with the descriptors
// and mappings it had, and neither its heaps nor its resident memory grow
// with the cycles. Read from the process's own records where the system keeps them;
// elsewhere the test skips.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "host.hpp"
#include "lifecycle.hpp"
#include "support/system.hpp"

namespace {

using testhost::Host;
using testhost::Unit;

// A sanitizer keeps freed memory back and maps its shadow of every library
// for good, on purpose: under one only descriptors and blocks are compared
// (its own leak check sees the rest).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerKeepsMemory = true;
#else
constexpr bool SanitizerKeepsMemory = false;
#endif

constexpr int Cycles = 1000;
constexpr int WarmUpCycles = 100;
// The system makes a few handles once for the whole process at a time of
// its own choosing (a lock's wait event when the lock is first contended),
// which may fall after the warm-up; a leak of one per cycle is 900.
constexpr long OneOffDescriptors = 3;
// Blocks that the program itself makes once at a time of its own (a
// stream's buffer, a test's record); a leak of one block per cycle is 900.
constexpr long OneOffHeapBlocks = 30;
// Bytes likewise: 900 cycles that each left 64 bytes behind would show.
constexpr long OneOffHeapBytes = 900 * 64;

using Footprint = testsupport::ProcessFootprint;

Footprint measure() { return testsupport::MeasureProcess(); }

// One cycle: load, learn the unit, run, unload.
void cycle(int n) {
  const std::vector<std::string>& names = lifecycle::controllers();
  const std::string path = testhost::unitPath(names[n % names.size()]);
  {
    Unit unit(path);
    const std::string guid = testhost::unitGuid(unit);
    const lifecycle::Shape shape = lifecycle::learnShape(unit, guid);
    const fmi2Type type = (n / names.size()) % 2 ? fmi2CoSimulation : fmi2ModelExchange;
    auto run = [&] {
      Host host;
      const lifecycle::Outcome o = lifecycle::runWhole(unit, guid, shape, host, type, 1);
      EXPECT_EQ(o.failedCall, "") << path << "\n" << host.all();
    };
    if (n % 2) {
      std::thread worker(run);
      worker.join();
    } else {
      run();
    }
  }
  EXPECT_FALSE(testsupport::LibraryIsLoaded(path)) << path << " stayed loaded";
}

TEST(LoadCycles, AThousandCyclesDoNotGrowTheProcess) {
  if (measure().mappings < 0) GTEST_SKIP() << "the system keeps no records of the process";
  testhost::Allocator::live = 0;
  const Footprint start = measure();
  for (int n = 0; n < WarmUpCycles; ++n) cycle(n);
  const Footprint before = measure();
  for (int n = WarmUpCycles; n < Cycles; ++n) cycle(n);
  const Footprint after = measure();
  auto print = [](const char* when, const Footprint& f) {
    std::printf(
        "%s: resident %ld KiB, %ld descriptors, %ld mappings, %ld free thread keys, "
        "%ld heap blocks, %ld heap bytes\n",
        when, f.residentKiB, f.descriptors, f.mappings, f.freeThreadKeys, f.heapBlocks,
        f.heapBytes);
  };
  print("at the start", start);
  print("after the warm-up", before);
  print("at the end", after);
  EXPECT_LE(after.descriptors - before.descriptors, OneOffDescriptors);
  // Each load that kept a key would exhaust them within about a thousand
  // loads, and the next load would end the process.
  EXPECT_EQ(after.freeThreadKeys, before.freeThreadKeys);
  EXPECT_EQ(testhost::Allocator::live, 0);
  if (SanitizerKeepsMemory) return;
  EXPECT_EQ(after.mappings, before.mappings);
  if (after.heapBlocks >= 0) {
    EXPECT_LT(after.heapBlocks - before.heapBlocks, OneOffHeapBlocks);
  }
  if (after.heapBytes >= 0) {
    EXPECT_LT(after.heapBytes - before.heapBytes, OneOffHeapBytes);
  }
  // 900 cycles that each left a kilobyte behind would show.
  EXPECT_LT(after.residentKiB - before.residentKiB, 900);
}

}  // namespace

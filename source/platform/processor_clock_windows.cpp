// Processor time from the process's user and kernel times: 64-bit counts of
// 100 ns, so the reading neither wraps nor needs a carry. (The C library's
// clock() would give the time since the process started, not its
// processor time.)
#include <windows.h>

#include "platform/processor_clock.hpp"

namespace velkor {

namespace {
constexpr double TicksPerMillisecond = 10000.0;  // 100 ns ticks

double ticksOf(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks);
}
}  // namespace

double cpuClock() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return -1.0;
  return (ticksOf(kernel) + ticksOf(user)) / TicksPerMillisecond;
}

}  // namespace velkor

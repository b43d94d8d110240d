// Processor time from the process CPU-time clock: a 64-bit reading in
// nanoseconds, so it neither wraps nor needs a carry.
#include <time.h>

#include "platform/processor_clock.hpp"

namespace velkor {

double cpuClock() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return -1.0;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace velkor

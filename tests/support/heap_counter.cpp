// The heap counter's count, the same on every system; the system's file
// routes the C library's allocation calls of the program and the unit
// through CountHeapCall.
#include "support/heap_count.hpp"
#include "support/system.hpp"

namespace testsupport {

namespace {
// Plain values, not atomics: the counting tests run on one thread.
bool counting = false;
long calls = 0;
}  // namespace

void CountHeapCall() {
  if (counting) ++calls;
}

void StartHeapCount() {
  calls = 0;
  counting = true;
}

void StopHeapCount() { counting = false; }

bool SetHeapCounting(bool on) {
  const bool was = counting;
  counting = on;
  return was;
}

long HeapCalls() { return calls; }

}  // namespace testsupport

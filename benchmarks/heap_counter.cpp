// The allocation functions of the C library, counted, and the process's
// memory figures.

#include "heap_counter.hpp"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

extern "C" {
// glibc's own entry points, to which the replacements below forward; calling malloc from there
// would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> calls{0};

// Runs inside malloc itself, so it must not allocate. Relaxed order is enough for a plain tally.
void count() {
  if (counting.load(std::memory_order_relaxed)) calls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  count();
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count_, std::size_t size) {
  count();
  return __libc_calloc(count_, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
  count();
  return __libc_realloc(block, size);
}

namespace bench {

void StartHeapCount() {
  // Zeroed before counting is switched on, so that a call counted from another thread is not wiped
  // out.
  calls = 0;
  counting = true;
}

long StopHeapCount() {
  counting = false;
  return calls.load();
}

std::size_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps directly are missing from uordblks; hblkhd adds them.
  return info.uordblks + info.hblkhd;
}

std::size_t ResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long pages = 0, resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &pages, &resident);
  std::fclose(file);
  if (read != 2) return 0;
  // statm counts in pages: 300 resident pages of 4096 bytes give 1,228,800.
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace bench

// The heap counter on POSIX: this program's malloc and realloc, and the
// calloc of the heap failure, are the ones the dynamic loader binds for every
// library of the process, so the unit, its integrator and the C++ runtime
// are all counted.
#include <cstddef>

#include "support/heap_count.hpp"
#include "support/system.hpp"

// Under a sanitizer the allocator is the sanitizer's own: nothing of ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_COUNT_UNAVAILABLE 1
#endif

#ifndef HEAP_COUNT_UNAVAILABLE
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

extern "C" __attribute__((visibility("default"))) void* malloc(std::size_t size) {
  testsupport::CountHeapCall();
  return __libc_malloc(size);
}
extern "C" __attribute__((visibility("default"))) void* realloc(void* block, std::size_t size) {
  testsupport::CountHeapCall();
  return __libc_realloc(block, size);
}
#endif

namespace testsupport {

#ifndef HEAP_COUNT_UNAVAILABLE
bool CountHeapCalls(void*) { return true; }
#else
bool CountHeapCalls(void*) { return false; }
#endif

}  // namespace testsupport

// The heap failure of one library on POSIX: this definition of calloc is
// the one the dynamic loader binds for every library of the program, and it
// fails for callers inside the chosen library. It is also the calloc that
// the heap counter counts (the counter defines malloc and realloc).
#include <dlfcn.h>

#include <atomic>
#include <cstddef>

#include "support/heap_count.hpp"
#include "support/system.hpp"

// Under a sanitizer the allocator is the sanitizer's own: no calloc of ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_FAILURE_UNAVAILABLE 1
#endif

#ifndef HEAP_FAILURE_UNAVAILABLE
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
namespace {
std::atomic<void*> failingLibrary{nullptr};
}
extern "C" __attribute__((visibility("default"))) void* calloc(std::size_t count,
                                                               std::size_t size) {
  testsupport::CountHeapCall();
  if (void* library = failingLibrary.load(std::memory_order_relaxed)) {
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fbase == library)
      return nullptr;
  }
  return __libc_calloc(count, size);
}
#endif

namespace testsupport {

LibraryHeapFailure::LibraryHeapFailure(void* addressInLibrary) {
#ifndef HEAP_FAILURE_UNAVAILABLE
  Dl_info loaded{};
  if (dladdr(addressInLibrary, &loaded) == 0) return;
  library_ = loaded.dli_fbase;
  failingLibrary = library_;
  active = true;
#else
  (void)addressInLibrary;
#endif
}

LibraryHeapFailure::~LibraryHeapFailure() {
#ifndef HEAP_FAILURE_UNAVAILABLE
  if (active) failingLibrary = nullptr;
#endif
}

}  // namespace testsupport

// Flushes on POSIX: this definition of msync is the one the linker binds for
// the program's own code; it counts, fails on request, and otherwise
// forwards to the C library's.
#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>

#include "support/system.hpp"

namespace {
std::atomic<bool> failing{false};
std::atomic<int> calls{0};
}  // namespace

extern "C" int msync(void* address, size_t length, int flags) {
  ++calls;
  if (failing) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(void*, size_t, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "msync"));
  return real(address, length, flags);
}

namespace testsupport {

bool InterceptFlushes() { return true; }
void FailFlushes(bool fail) { failing = fail; }
void FailFileFlushes(bool fail) { failing = fail; }
int FlushCount() { return calls; }
void ResetFlushCount() { calls = 0; }

}  // namespace testsupport

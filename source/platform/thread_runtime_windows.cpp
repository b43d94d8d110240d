// The runtime's POSIX-threads layer is linked into the library. It releases
// a thread's record from its thread-local-storage callback when the thread
// ends, and at unload it releases nothing: not the unloading thread's
// record (a duplicated thread handle and an event), nor its own
// thread-storage index. The unloading thread's record is released here by
// running that callback for it as though the thread ended; the callback
// then clears the runtime's index in this thread, which is how the index is
// found, and it is freed.
#include <windows.h>

#include "platform/thread_runtime.hpp"

// The runtime's callback, an entry of the image's thread-local-storage
// callbacks under the name the runtime gives it.
extern "C" const PIMAGE_TLS_CALLBACK __xl_f;  // NOLINT(bugprone-reserved-identifier)

namespace velkor {

namespace {

// Every index a thread can hold: the fixed ones and the expansion slots.
constexpr DWORD IndexLimit = TLS_MINIMUM_AVAILABLE + 1024;

}  // namespace

void ReleaseThreadRuntime() {
  // The thread's values before and after: the runtime's index is the one
  // that its callback clears. Reading an index that is not allocated
  // yields null, so it is never taken for the runtime's. Should more than
  // one have been cleared meanwhile (another thread freeing an index of
  // its own), none is freed: an index left behind costs less than one
  // taken from its owner.
  void* held[IndexLimit];
  for (DWORD index = 0; index < IndexLimit; ++index) held[index] = TlsGetValue(index);
  __xl_f(nullptr, DLL_THREAD_DETACH, nullptr);
  DWORD cleared = IndexLimit;
  int count = 0;
  for (DWORD index = 0; index < IndexLimit; ++index) {
    if (!held[index] || TlsGetValue(index)) continue;
    cleared = index;
    ++count;
  }
  if (count == 1) TlsFree(cleared);
  SetLastError(ERROR_SUCCESS);
}

}  // namespace velkor

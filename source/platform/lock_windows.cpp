// The lock on a Windows slim reader/writer lock, taken exclusively, kept in
// the lock's own storage; all zeros is the lock's initial state.
#include <windows.h>

#include "platform/lock.hpp"

namespace velkor {

namespace {
SRWLOCK* slimLockIn(unsigned char* storage) { return reinterpret_cast<SRWLOCK*>(storage); }
}  // namespace

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) == alignof(void*));

void Lock::acquire() { AcquireSRWLockExclusive(slimLockIn(storage_)); }

void Lock::release() { ReleaseSRWLockExclusive(slimLockIn(storage_)); }

}  // namespace velkor

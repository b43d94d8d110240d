// The lock on a Windows critical section kept in the lock's own storage.
#include <windows.h>

#include <new>

#include "platform/lock.hpp"

namespace velkor {

namespace {
CRITICAL_SECTION* sectionIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

Lock::Lock() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(storage_));
  static_assert(alignof(CRITICAL_SECTION) <= 16);
  // Since Windows Vista the initialisation cannot fail.
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

Lock::~Lock() { DeleteCriticalSection(sectionIn(storage_)); }

void Lock::acquire() { EnterCriticalSection(sectionIn(storage_)); }

void Lock::release() { LeaveCriticalSection(sectionIn(storage_)); }

}  // namespace velkor

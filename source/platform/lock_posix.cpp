// The lock on a POSIX mutex kept in the lock's own storage.
#include <pthread.h>

#include <new>

#include "platform/lock.hpp"

namespace velkor {

namespace {
pthread_mutex_t* mutexIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}
}  // namespace

Lock::Lock() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(storage_));
  static_assert(alignof(pthread_mutex_t) <= 16);
  // A default mutex cannot fail to initialise on the systems we build for;
  // the static initialiser form needs no call at all.
  new (storage_) pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER);
}

Lock::~Lock() { pthread_mutex_destroy(mutexIn(storage_)); }

void Lock::acquire() { pthread_mutex_lock(mutexIn(storage_)); }

void Lock::release() { pthread_mutex_unlock(mutexIn(storage_)); }

}  // namespace velkor

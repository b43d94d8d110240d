// The thread slot on a POSIX key: unlike a thread_local object with a
// destructor, a key does not keep the library from being unloaded, and
// deleting it at unload keeps the system from calling into unloaded code.
#include <pthread.h>

#include "platform/thread_slot.hpp"

namespace velkor {

static_assert(sizeof(pthread_key_t) <= sizeof(std::uint64_t));

bool CreateThreadSlot(ThreadSlot& slot, void (*destroy)(void* value)) {
  if (slot.created) return true;
  pthread_key_t key;
  if (pthread_key_create(&key, destroy) != 0) return false;
  slot.key = static_cast<std::uint64_t>(key);
  slot.created = true;
  return true;
}

void DeleteThreadSlot(ThreadSlot& slot) {
  if (!slot.created) return;
  pthread_key_delete(static_cast<pthread_key_t>(slot.key));
  slot.created = false;
  slot.key = 0;
}

void* ThreadSlotValue(const ThreadSlot& slot) {
  if (!slot.created) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(slot.key));
}

bool SetThreadSlotValue(const ThreadSlot& slot, void* value) {
  if (!slot.created) return false;
  return pthread_setspecific(static_cast<pthread_key_t>(slot.key), value) == 0;
}

}  // namespace velkor

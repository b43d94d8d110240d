// One thread-local slot per process: each thread sees its own pointer, and a
// thread that ends with a non-null value has the slot's destructor run on it.
//
// The slot is created when the library is attached and deleted when it is
// detached; after deletion no destructor runs any more, so nothing of the
// library is called once it is gone. Creation and deletion must not race with
// use of the slot.
#pragma once

#include <cstdint>

namespace velkor {

struct ThreadSlot {
  std::uint64_t key = 0;  // the system's handle of the slot
  bool created = false;
};

// Creates the slot with `destroy` run on a thread's non-null value when that
// thread ends (the value is cleared first). False when the system has no slot
// left; the slot then stays uncreated.
bool CreateThreadSlot(ThreadSlot& slot, void (*destroy)(void* value));

// Deletes the slot; values still held by other threads are not destroyed.
void DeleteThreadSlot(ThreadSlot& slot);

// The calling thread's value; null when none was set or the slot is absent.
void* ThreadSlotValue(const ThreadSlot& slot);

// Stores the calling thread's value; false when the slot is absent or the
// system refuses.
bool SetThreadSlotValue(const ThreadSlot& slot, void* value);

}  // namespace velkor

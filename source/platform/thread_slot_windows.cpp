// The thread slot on a Windows thread-local-storage index. Windows runs no
// destructor on a thread's value by itself, so every slot is registered
// here with its destructor, and the image's thread-local-storage callback
// (which the system calls for a program and for a DLL alike, when each
// thread ends) runs them. Deleting a slot takes it off the register, so
// that nothing of the library runs at a thread's end once it is gone.
//
// The register is guarded by a slim lock, which needs neither creation nor
// deletion and so is usable in every phase of the library's life. In a DLL
// the system serialises thread ends with unloading (the loader's own lock);
// in a program a slot must not be deleted while a thread that holds a value
// in it ends (the interface asks as much).
#include <windows.h>

#include "platform/thread_slot.hpp"

namespace velkor {

namespace {

constexpr int SlotLimit = 16;

struct RegisteredSlot {
  DWORD index;
  void (*destroy)(void* value);  // null: the entry is free
};

RegisteredSlot registered[SlotLimit] = {};
SRWLOCK registerLock = SRWLOCK_INIT;

struct Ending {
  void* value;
  void (*destroy)(void* value);
};

// A thread ends: clear each of its values first, then destroy them with the
// register unlocked, since a destructor may create or delete slots.
void endThread() {
  Ending endings[SlotLimit];
  int count = 0;
  AcquireSRWLockShared(&registerLock);
  for (const RegisteredSlot& slot : registered) {
    if (!slot.destroy) continue;
    void* value = TlsGetValue(slot.index);
    if (!value) continue;
    TlsSetValue(slot.index, nullptr);
    endings[count++] = Ending{value, slot.destroy};
  }
  ReleaseSRWLockShared(&registerLock);
  for (int k = 0; k < count; ++k) endings[k].destroy(endings[k].value);
}

void NTAPI onImageEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) endThread();
}

}  // namespace

// The callback's entry among the image's thread-local-storage callbacks;
// kept even though nothing refers to it.
extern "C" {
[[gnu::section(".CRT$XLV"), gnu::used]] const PIMAGE_TLS_CALLBACK velkorThreadEndCallback =
    onImageEvent;
}

bool CreateThreadSlot(ThreadSlot& slot, void (*destroy)(void* value)) {
  if (slot.created) return true;
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  bool listed = !destroy;  // a slot without destructor needs no entry
  AcquireSRWLockExclusive(&registerLock);
  for (RegisteredSlot& entry : registered) {
    if (listed) break;
    if (entry.destroy) continue;
    entry = RegisteredSlot{index, destroy};
    listed = true;
  }
  ReleaseSRWLockExclusive(&registerLock);
  if (!listed) {
    TlsFree(index);
    return false;
  }
  slot.key = index;
  slot.created = true;
  return true;
}

void DeleteThreadSlot(ThreadSlot& slot) {
  if (!slot.created) return;
  const DWORD index = static_cast<DWORD>(slot.key);
  AcquireSRWLockExclusive(&registerLock);
  for (RegisteredSlot& entry : registered)
    if (entry.destroy && entry.index == index) entry = RegisteredSlot{};
  ReleaseSRWLockExclusive(&registerLock);
  TlsFree(index);
  slot.created = false;
  slot.key = 0;
}

void* ThreadSlotValue(const ThreadSlot& slot) {
  if (!slot.created) return nullptr;
  return TlsGetValue(static_cast<DWORD>(slot.key));
}

bool SetThreadSlotValue(const ThreadSlot& slot, void* value) {
  if (!slot.created) return false;
  return TlsSetValue(static_cast<DWORD>(slot.key), value) != 0;
}

}  // namespace velkor

// The per-thread record: found through the process's thread slot, created
// zero-filled from the C heap on a thread's first use, released with its
// buffers when the thread ends or the library is detached.
#include "core/thread_state.hpp"

#include <atomic>
#include <cstdlib>

#include "core/scratch.hpp"
#include "platform/lock.hpp"
#include "platform/thread_slot.hpp"

namespace velkor {

namespace {

ThreadSlot slot;
std::atomic<bool> slotReady{false};

// Guards creation and deletion of the slot. A function-local static, so that
// it exists before its first use whatever the order of static initialisers.
Lock& slotLock() {
  static Lock lock;
  return lock;
}

// Run by the system on a thread's record when the thread ends.
void releaseAtThreadEnd(void* value) {
  ReleaseThreadState(static_cast<RuntimeThreadState*>(value));
}

bool ensureSlot() {
  if (slotReady.load(std::memory_order_acquire)) return true;
  LockHold hold(slotLock());
  if (!slot.created && !CreateThreadSlot(slot, releaseAtThreadEnd)) return false;
  slotReady.store(true, std::memory_order_release);
  return true;
}

}  // namespace

bool ThreadStateAttach() { return ensureSlot(); }

void ThreadStateDetach() {
  LockHold hold(slotLock());
  if (!slot.created) return;
  auto* state = static_cast<RuntimeThreadState*>(ThreadSlotValue(slot));
  SetThreadSlotValue(slot, nullptr);
  ReleaseThreadState(state);
  DeleteThreadSlot(slot);
  slotReady.store(false, std::memory_order_release);
}

RuntimeThreadState* GetThreadState() {
  if (!ensureSlot()) return nullptr;
  if (auto* state = static_cast<RuntimeThreadState*>(ThreadSlotValue(slot))) return state;
  auto* state = static_cast<RuntimeThreadState*>(std::calloc(1, sizeof(RuntimeThreadState)));
  if (!state) return nullptr;
  if (!SetThreadSlotValue(slot, state)) {
    std::free(state);  // unreachable in practice; never keep a record nobody can find
    return nullptr;
  }
  return state;
}

RuntimeThreadState* FindThreadState() {
  if (!slotReady.load(std::memory_order_acquire)) return nullptr;
  return static_cast<RuntimeThreadState*>(ThreadSlotValue(slot));
}

void ReleaseThreadState(RuntimeThreadState* state) {
  if (!state) return;
  FreeThreadBuffers(state);
  std::free(state);
}

void SetCurrentInstance(InstanceModelData* block) {
  if (auto* state = GetThreadState()) state->currentInstance = block;
}

InstanceModelData* CurrentInstance() {
  auto* state = FindThreadState();
  return state ? state->currentInstance : nullptr;
}

ScopedMessageRoute::ScopedMessageRoute(MessageRoute route) {
  auto* state = GetThreadState();
  if (!state) return;
  saved_ = state->messageRoute;
  state->messageRoute = route;
  installed_ = true;
}

ScopedMessageRoute::~ScopedMessageRoute() {
  if (!installed_) return;
  // The record outlives the scope: only detach releases it, and detach does
  // not run while a model call is on the stack.
  if (auto* state = FindThreadState()) state->messageRoute = saved_;
}

}  // namespace velkor

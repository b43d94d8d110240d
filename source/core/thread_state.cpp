// The per-thread record: found through the process's thread slot, created
// zero-filled from the C heap on a thread's first use, released with its
// buffers when the thread ends or the library is detached. Every record is
// also on a list, so that detaching releases the records of threads that are
// still running too: once the library is gone nothing else could.
#include "core/thread_state.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "core/scratch.hpp"
#include "platform/lock.hpp"
#include "platform/thread_slot.hpp"

namespace velkor {

namespace {

ThreadSlot slot;
std::atomic<bool> slotReady{false};

// A record with its links on the list of live records.
struct ListedState {
  RuntimeThreadState state;
  ListedState* previous;
  ListedState* next;
};
static_assert(std::is_standard_layout_v<ListedState>);

ListedState* liveStates = nullptr;  // guarded by slotLock()

// Guards creation and deletion of the slot. A function-local static, so that
// it exists before its first use whatever the order of static initialisers.
Lock& slotLock() {
  static Lock lock;
  return lock;
}

ListedState* listed(RuntimeThreadState* state) { return reinterpret_cast<ListedState*>(state); }

void unlist(ListedState* entry) {
  if (entry->previous) entry->previous->next = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  if (liveStates == entry) liveStates = entry->next;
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

// A thread's first use: the slot if it is not there yet, then a fresh record.
// Kept out of line, so that the look-up below stays small enough to inline.
[[gnu::noinline, gnu::cold]] RuntimeThreadState* createThreadState() {
  if (!ensureSlot()) return nullptr;
  if (auto* state = static_cast<RuntimeThreadState*>(ThreadSlotValue(slot))) return state;
  auto* entry = static_cast<ListedState*>(std::calloc(1, sizeof(ListedState)));
  if (!entry) return nullptr;
  if (!SetThreadSlotValue(slot, &entry->state)) {
    std::free(entry);  // unreachable in practice; never keep a record nobody can find
    return nullptr;
  }
  LockHold hold(slotLock());
  entry->next = liveStates;
  if (liveStates) liveStates->previous = entry;
  liveStates = entry;
  return &entry->state;
}

}  // namespace

bool ThreadStateAttach() { return ensureSlot(); }

void ThreadStateDetach() {
  ListedState* states = nullptr;
  {
    LockHold hold(slotLock());
    if (!slot.created) return;
    SetThreadSlotValue(slot, nullptr);
    DeleteThreadSlot(slot);
    slotReady.store(false, std::memory_order_release);
    states = liveStates;
    liveStates = nullptr;
  }
  // The slot is gone, so no thread end reaches these records any more.
  while (states) {
    ListedState* next = states->next;
    FreeThreadBuffers(&states->state);
    std::free(states);
    states = next;
  }
}

// Every model call looks the record up several times, so the common case (a
// slot that exists and holds this thread's record) is kept to the two reads
// that it needs; everything else is the first use.
RuntimeThreadState* GetThreadState() {
  if (slotReady.load(std::memory_order_acquire)) {
    if (auto* state = static_cast<RuntimeThreadState*>(ThreadSlotValue(slot))) return state;
  }
  return createThreadState();
}

RuntimeThreadState* FindThreadState() {
  if (!slotReady.load(std::memory_order_acquire)) return nullptr;
  return static_cast<RuntimeThreadState*>(ThreadSlotValue(slot));
}

void ReleaseThreadState(RuntimeThreadState* state) {
  if (!state) return;
  {
    LockHold hold(slotLock());
    unlist(listed(state));
  }
  FreeThreadBuffers(state);
  std::free(listed(state));
}

void SetCurrentInstance(InstanceModelData* block) {
  if (auto* state = GetThreadState()) state->currentInstance = block;
}

InstanceModelData* CurrentInstance() {
  auto* state = FindThreadState();
  return state ? state->currentInstance : nullptr;
}

double RememberedSine(double argument) { return RememberedSine(nullptr, argument); }

double RememberedSine(RuntimeThreadState* state, double argument) {
  if (!state) state = FindThreadState();
  if (!state) return std::sin(argument);
  // The bits, not the value: -0 and +0 compare equal but have sines of
  // their own sign, and a NaN is equal to nothing.
  const auto bits = std::bit_cast<std::uint64_t>(argument);
  // Fibonacci hashing: the top bits of the product mix every bit of the
  // argument, also the low ones in which nearby time points differ.
  static_assert(std::has_single_bit(SineMemoSlots));
  constexpr int SlotBits = std::countr_zero(SineMemoSlots);
  const auto entry = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - SlotBits));
  SineMemo& memo = state->sines;
  if (memo.argument[entry] == bits) return memo.value[entry];
  const double value = std::sin(argument);
  memo.argument[entry] = bits;
  memo.value[entry] = value;
  return value;
}

ScopedMessageRoute::ScopedMessageRoute(MessageRoute route) {
  auto* state = GetThreadState();
  if (!state) return;
  saved_ = state->messageRoute;
  state->messageRoute = route;
  state_ = state;
}

ScopedMessageRoute::~ScopedMessageRoute() {
  // The record outlives the scope: only detach releases it, and detach does
  // not run while a model call is on the stack. So the record found at the
  // start is still the thread's own.
  if (state_) state_->messageRoute = saved_;
}

}  // namespace velkor

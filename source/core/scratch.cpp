// Scratch memory: bump allocation over per-thread buffers from the C heap
// and over the process-wide static buffers, and the marks that release it.
#include "core/scratch.hpp"

#include <cstdlib>
#include <cstring>

#include "core/messages.hpp"
#include "platform/lock.hpp"

namespace velkor {

namespace {

// These four texts serve the per-thread and the static allocators alike; only the condition text
// passed beside them, with or without "Non", shows which family ran out.
constexpr const char* RealsMessage =
    "Out of memory for reals\nIt could due to too large matrices, infinite recursion, or "
    "uninitialized variables.\nYou can change the memory size by setting the variable "
    "Advanced.RealBufferSize.";
constexpr const char* IntegersMessage =
    "Out of memory for integers\nIt could due to too large matrices, infinite recursion, or "
    "uninitialized variables.\nYou can increase the size of 'Integerbuffer' in "
    "velkor/source/matrixop.";
constexpr const char* SizesMessage =
    "Out of memory for array dimensions\nIt could due to too many matrices, infinite recursion, "
    "or uninitialized variables.\nYou can increase the size of 'Sizebuffer' in "
    "velkor/source/matrixop.";
constexpr const char* StringsMessage =
    "Out of memory for strings\nIt could due to too large matrices, infinite recursion, or "
    "uninitialized variables.\nYou can increase the size of 'Stringbuffer' in "
    "velkor/source/matrixop.";

// The static "Non" buffers: part of the unit's static data, never released.
struct StaticBuffers {
  double reals[RealBufferNonSize];
  std::int32_t integers[IntegerBufferNonSize];
  std::int32_t sizes[SizeBufferNonSize];
  char* strings[StringBufferNonSize];
  char text[StaticStringAreaSize];
};
// Positions in here only grow, so an element is handed out at most once in the life of the
// process.
StaticBuffers non;
// Only the four positions are kept, with no previous place beside them: the static family has no
// marks to push or pop.
MarkPlace currentMarkNon{non.reals, non.integers, non.sizes, non.strings};
char* startstringmarkNon = non.text;

// The static positions are process-wide; nothing calls them on a working
// path, so a lock costs nothing that matters and keeps two threads apart.
Lock& nonLock() {
  static Lock lock;
  return lock;
}

// Hands out n elements at `position` unless that would reach `end`.
template <class T>
T* bump(T*& position, T* end, std::int32_t n, const char* conditionText, const char* message) {
  // The request is compared with the room left, so no pointer past the buffer is formed even for a
  // huge n. With 500000 fresh elements, n = 499999 passes and n = 500000 fails. A zero request
  // passes and returns the current position, which the next request returns again.
  if (position == nullptr || end == nullptr || n < 0 || n >= end - position)
    RuntimeAssertFailed(conditionText, message);
  T* old = position;
  // The position is a reference into the caller's mark, so this advances the mark itself. It is
  // reached only after the check, as a failed one leaves by an exception.
  position += n;
  return old;
}

// The calling thread's record with its buffers, or null.
RuntimeThreadState* withBuffers() {
  // The allocators turn a null result into a model error, while the mark and string operations
  // return quietly.
  RuntimeThreadState* state = GetThreadState();
  if (!state) return nullptr;
  if (!state->EndRealbuffer && !AllocThreadBuffers()) return nullptr;
  return state;
}

template <class T>
bool within(const T* p, const T* start, const T* end) {
  // The end counts as inside because these are positions, not elements. The bump positions stay
  // below it, but SetStringMark may put the string position exactly there.
  return p != nullptr && start <= p && p <= end;
}

// A mark belongs to the current buffers (not to freed ones, not taken
// before the buffers existed).
bool markFits(const RuntimeThreadState& s, const MarkPlace& p) {
  const MarkPlace& start = s.startMark.place;
  // All four positions must fit, since PopMark takes over the whole mark at once.
  return within(p.Realbuffer, start.Realbuffer, s.EndRealbuffer) &&
         within(p.Integerbuffer, start.Integerbuffer, s.EndIntegerbuffer) &&
         within(p.Sizebuffer, start.Sizebuffer, s.EndSizebuffer) &&
         within(p.Stringbuffer, start.Stringbuffer, s.EndStringbuffer);
}

}  // namespace

bool AllocThreadBuffers() {
  RuntimeThreadState* state = GetThreadState();
  if (!state) return false;
  // EndRealbuffer stands for all five buffers: they are set together and cleared together, so
  // testing this one pointer is enough.
  if (state->EndRealbuffer) return true;
  // The zero fill holds for first use only. After a release the same elements are handed out again
  // with their old contents.
  auto* reals = static_cast<double*>(std::calloc(RealBufferSize, sizeof(double)));
  auto* integers = static_cast<std::int32_t*>(std::calloc(IntegerBufferSize, sizeof(std::int32_t)));
  auto* sizes = static_cast<std::int32_t*>(std::calloc(SizeBufferSize, sizeof(std::int32_t)));
  auto* strings = static_cast<char**>(std::calloc(StringBufferSize, sizeof(char*)));
  auto* text = static_cast<char*>(std::calloc(SimpleStringAreaSize, 1));
  // The record is untouched until all five requests have succeeded, so a failure leaves it as it
  // was and a later call can try again. Freeing the null ones among them does nothing.
  if (!reals || !integers || !sizes || !strings || !text) {
    std::free(reals);
    std::free(integers);
    std::free(sizes);
    std::free(strings);
    std::free(text);
    return false;
  }
  const MarkPlace starts{reals, integers, sizes, strings};
  // startMark keeps the addresses the heap returned, while currentMark moves with each allocation.
  // FreeThreadBuffers and ResetMarksOf depend on startMark staying put.
  state->startMark = Mark{starts, starts};
  state->currentMark = Mark{starts, starts};
  state->startsimplestring = text;
  state->stringmark = text;
  state->Endsimplestring = text + SimpleStringAreaSize;
  state->EndRealbuffer = reals + RealBufferSize;
  state->EndIntegerbuffer = integers + IntegerBufferSize;
  state->EndSizebuffer = sizes + SizeBufferSize;
  state->EndStringbuffer = strings + StringBufferSize;
  return true;
}

void FreeThreadBuffers(RuntimeThreadState* state) {
  // A second call finds EndRealbuffer null and returns, so nothing is freed twice.
  if (!state || !state->EndRealbuffer) return;
  std::free(state->startMark.place.Realbuffer);
  std::free(state->startMark.place.Integerbuffer);
  std::free(state->startMark.place.Sizebuffer);
  std::free(state->startMark.place.Stringbuffer);
  std::free(state->startsimplestring);
  state->startMark = Mark{};
  state->currentMark = Mark{};
  state->stringmark = nullptr;
  state->startsimplestring = nullptr;
  state->Endsimplestring = nullptr;
  // With this null, the thread's next mark or allocation builds new buffers.
  state->EndRealbuffer = nullptr;
  state->EndIntegerbuffer = nullptr;
  state->EndSizebuffer = nullptr;
  state->EndStringbuffer = nullptr;
}

void FreeCurrentThreadBuffers() { FreeThreadBuffers(FindThreadState()); }

void FreeArrayMemory() { FreeCurrentThreadBuffers(); }

double* AllocReals(std::int32_t n) {
  RuntimeThreadState* s = withBuffers();
  // The next statement dereferences s, so this relies on the failure call throwing rather than
  // returning. The three allocators below do the same.
  if (!s) RuntimeAssertFailed("currentMark.place.Realbuffer<EndRealbuffer", RealsMessage);
  return bump(s->currentMark.place.Realbuffer, s->EndRealbuffer, n,
              "currentMark.place.Realbuffer<EndRealbuffer", RealsMessage);
}

std::int32_t* AllocIntegers(std::int32_t n) {
  RuntimeThreadState* s = withBuffers();
  if (!s) RuntimeAssertFailed("currentMark.place.Integerbuffer<EndIntegerbuffer", IntegersMessage);
  return bump(s->currentMark.place.Integerbuffer, s->EndIntegerbuffer, n,
              "currentMark.place.Integerbuffer<EndIntegerbuffer", IntegersMessage);
}

std::int32_t* AllocSizes(std::int32_t n) {
  RuntimeThreadState* s = withBuffers();
  if (!s) RuntimeAssertFailed("currentMark.place.Sizebuffer<EndSizebuffer", SizesMessage);
  return bump(s->currentMark.place.Sizebuffer, s->EndSizebuffer, n,
              "currentMark.place.Sizebuffer<EndSizebuffer", SizesMessage);
}

// The slots hold pointers only and may contain stale ones from before a release, so they need
// setting before they are read.
char** AllocStrings(std::int32_t n) {
  RuntimeThreadState* s = withBuffers();
  if (!s) RuntimeAssertFailed("currentMark.place.Stringbuffer<EndStringbuffer", StringsMessage);
  return bump(s->currentMark.place.Stringbuffer, s->EndStringbuffer, n,
              "currentMark.place.Stringbuffer<EndStringbuffer", StringsMessage);
}

double* AllocRealsNon(std::int32_t n) {
  // The lock covers both the room check and the advance, so two threads cannot receive the same
  // elements.
  LockHold hold(nonLock());
  return bump(currentMarkNon.Realbuffer, non.reals + RealBufferNonSize, n,
              "currentMarkNon.place.Realbuffer<EndRealbufferNon", RealsMessage);
}

std::int32_t* AllocIntegersNon(std::int32_t n) {
  LockHold hold(nonLock());
  return bump(currentMarkNon.Integerbuffer, non.integers + IntegerBufferNonSize, n,
              "currentMarkNon.place.Integerbuffer<EndIntegerbufferNon", IntegersMessage);
}

std::int32_t* AllocSizesNon(std::int32_t n) {
  LockHold hold(nonLock());
  return bump(currentMarkNon.Sizebuffer, non.sizes + SizeBufferNonSize, n,
              "currentMarkNon.place.Sizebuffer<EndSizebufferNon", SizesMessage);
}

char** AllocStringsNon(std::int32_t n) {
  LockHold hold(nonLock());
  return bump(currentMarkNon.Stringbuffer, non.strings + StringBufferNonSize, n,
              "currentMarkNon.place.Stringbuffer<EndStringbufferNon", StringsMessage);
}

char* AllocStaticString(std::int32_t len) {
  if (len < 0) return nullptr;
  LockHold hold(nonLock());
  const char* end = non.text + StaticStringAreaSize;
  // One is added for the terminator after widening, so a len at the 32-bit limit does not wrap
  // where ptrdiff_t is 64 bits. In an empty area of 100000 characters, len = 99998 fits and 99999
  // is refused.
  if (static_cast<std::ptrdiff_t>(len) + 1 >= end - startstringmarkNon) return nullptr;
  char* old = startstringmarkNon;
  startstringmarkNon += len + 1;
  return old;
}

bool InStaticStringArea(const char* text) {
  // The bounds never move, so no lock is needed. The test covers the whole area, including the
  // part not yet handed out.
  return text >= non.text && text < non.text + StaticStringAreaSize;
}

// With place 10 and previous 0, the caller gets {10, 0} and the current mark becomes {10, 10}.
// After 5 more elements place is 15; ReleaseToPreviousMark takes it back to 10, and PopMark with
// the returned value restores {10, 0}. Simple strings are not covered; their position has its own
// calls.
Mark PushMark() {
  RuntimeThreadState* s = withBuffers();
  if (!s) return Mark{};
  Mark mark = s->currentMark;
  s->currentMark.previous = s->currentMark.place;
  return mark;
}

void UpdateMark(Mark* mark) {
  RuntimeThreadState* s = withBuffers();
  if (!s) return;
  s->currentMark.previous = s->currentMark.place;
  // In the PushMark example, calling this at place 15 turns the caller's mark into {15, 0}, so its
  // PopMark keeps those 5 elements.
  if (mark) mark->place = s->currentMark.place;
}

void ReleaseToPreviousMark() {
  RuntimeThreadState* s = withBuffers();
  if (!s) return;
  s->currentMark.place = s->currentMark.previous;
}

void PopMark(Mark mark) {
  RuntimeThreadState* s = withBuffers();
  if (!s) return;
  // Both parts are checked because previous becomes the target of a later ReleaseToPreviousMark.
  if (markFits(*s, mark.place) && markFits(*s, mark.previous)) {
    s->currentMark = mark;
  } else {
    // Taken before these buffers existed: everything since is released.
    s->currentMark = s->startMark;
  }
}

void ResetMarks() {
  if (RuntimeThreadState* s = FindThreadState()) ResetMarksOf(*s);
}

void ResetMarksOf(RuntimeThreadState& s) {
  // Without buffers there is nothing to release; they are made when used.
  if (!s.EndRealbuffer) return;
  s.currentMark = s.startMark;
  s.stringmark = s.startsimplestring;
}

char* GetStringMark() {
  RuntimeThreadState* s = withBuffers();
  return s ? s->stringmark : nullptr;
}

void SetStringMark(char* p) {
  RuntimeThreadState* s = withBuffers();
  if (!s || !p) return;
  // A position outside the area would let the next string overrun it.
  if (within(p, s->startsimplestring, s->Endsimplestring)) s->stringmark = p;
}

char* ReleaseStringsKeep(char* str, char* buf) {
  RuntimeThreadState* s = withBuffers();
  if (!s || !within(buf, s->startsimplestring, s->Endsimplestring)) return str;
  // The string lies outside the part being released, for instance in static storage or below buf,
  // so it stays where it is and needs no copy.
  if (str < buf || str >= s->stringmark) {
    s->stringmark = buf;
    return str;
  }
  const std::size_t len = std::strlen(str) + 1;
  // A string that runs past the position is not moved, and nothing is released.
  if (str + len > s->stringmark) return str;
  // With buf at offset 100, "abc" at 140 and the position at 144, four bytes move to 100 and the
  // position becomes 104. The ranges may overlap, hence memmove. The caller has to go on with the
  // returned pointer, as the old place is now free for the next string.
  std::memmove(buf, str, len);  // buf lies below str: a forward copy
  s->stringmark = buf + len;
  return buf;
}

}  // namespace velkor

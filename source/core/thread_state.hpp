// Per-thread working state of the runtime: scratch buffers with marks, the
// stack of function names for error traces, the model data block of the
// running call, the route by which messages reach the host, and the sines
// that the thread computed last.
//
// A record is created zero-filled on a thread's first use and released when
// the thread ends or the library is unloaded. Two threads never share one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

struct InstanceModelData;

// One entry of the stack of function names; lives in the caller's frame.
struct FunctionFrame {
  const char* name = nullptr;
  FunctionFrame* previous = nullptr;
};

// Allocation positions of the four element buffers.
struct MarkPlace {
  double* Realbuffer = nullptr;
  std::int32_t* Integerbuffer = nullptr;
  std::int32_t* Sizebuffer = nullptr;
  char** Stringbuffer = nullptr;
};

struct Mark {
  MarkPlace place;     // positions when the mark was taken
  MarkPlace previous;  // place of the mark open at that time
};

// Message kinds of the runtime; the host sees them as fmi2OK, fmi2Warning
// and fmi2Error.
enum class MessageKind : std::int32_t { Information = 0, Warning = 1, Error = 2 };

// Where runtime and model messages go while a model call runs. The FMI layer
// installs it around each call; with no route, messages are dropped.
// `deliver` passes a text on at once; `defer` holds it in front of the
// owner's next message (null: deferred texts are dropped). With
// `dropInformation` set (the host's logging is off), information messages
// are neither formatted nor passed. A zero-filled route delivers nothing.
// `resourcesFolder` gives the unit's resources folder as the host side
// names it without an instance (null: the route knows none).
struct MessageRoute {
  void (*deliver)(void* context, MessageKind kind, const char* text) = nullptr;
  void* context = nullptr;
  void (*defer)(void* context, const char* text) = nullptr;
  bool dropInformation = false;
  const char* (*resourcesFolder)() = nullptr;
};

// The resources folder named when nothing better is known.
inline constexpr char FallbackResourcesFolder[] = "QuilletResources/";

// The thread's latest sines by argument (its bits), in a few slots chosen by
// the argument. A zero-filled memo is a valid one: sin(+0) is +0.
inline constexpr std::size_t SineMemoSlots = 8;
struct SineMemo {
  std::uint64_t argument[SineMemoSlots];
  double value[SineMemoSlots];
};

// Room for the text of the thread's latest failure of a data-file call.
inline constexpr std::size_t FileMessageSize = 1504;

struct RuntimeThreadState {
  FunctionFrame* functionStack;  // innermost running generated function; null when none
  std::int32_t stateWord;        // saved and restored by function bodies; reset to 0
  FunctionFrame baseFrame;       // a frame inside the record; its previous stays null
  Mark startMark;                // the buffer starts (what is freed)
  Mark currentMark;              // allocation positions and the innermost open mark
  char* stringmark;              // next free character of the simple-string area
  char* startsimplestring;
  char* Endsimplestring;
  double* EndRealbuffer;  // one past each buffer; null while there are no buffers
  std::int32_t* EndIntegerbuffer;
  std::int32_t* EndSizebuffer;
  char** EndStringbuffer;
  InstanceModelData* currentInstance;
  MessageRoute messageRoute;
  SineMemo sines;
  bool holdingDefaultBlock;           // inside `dsblock_`, holding the shared block's lock
  char fileMessage[FileMessageSize];  // empty until the first failure
};

// Library attach: creates the thread slot that holds each thread's record
// (a thread's record and buffers are then released when it ends). False when
// no slot is available; the library must then refuse to load. Repeating it
// is harmless.
bool ThreadStateAttach();

// Library detach: releases the calling thread's record and buffers and
// deletes the slot. Records of other threads still running are not reached.
void ThreadStateDetach();

// The calling thread's record, created zero-filled on first use (the slot is
// created then if attach has not run); null only when it cannot be
// allocated, and the next call tries again.
RuntimeThreadState* GetThreadState();

// The calling thread's record if it has one; never creates it.
RuntimeThreadState* FindThreadState();

// Releases a record and its buffers (thread exit, unload); null is ignored.
// The record must not be in use by its thread afterwards.
void ReleaseThreadState(RuntimeThreadState* state);

// The model data block of the model call that runs on this thread (set by
// the driver at the start of every call; nothing clears it afterwards).
// Without a record this does nothing.
void SetCurrentInstance(InstanceModelData* block);

// The calling thread's current block; null when none or without a record.
InstanceModelData* CurrentInstance();

// std::sin(argument), bit for bit. An argument that the calling thread
// passed lately is looked up instead of computed again: model evaluations
// repeat their time points (the integrator's Newton iterations and Jacobian
// columns, the iterations of an event), and the sine is the dearest step of
// the sine sources. The memo is keyed by the whole argument, so it cannot
// hold a wrong value; without a record the sine is computed.
double RememberedSine(double argument);
// The same with the calling thread's record when the caller has it at hand
// (the model call carries it); null looks it up.
double RememberedSine(RuntimeThreadState* state, double argument);

// Installs `route` on the calling thread for the lifetime of the object and
// then restores the route it found. Without a record it does nothing.
class ScopedMessageRoute {
 public:
  explicit ScopedMessageRoute(MessageRoute route);
  ~ScopedMessageRoute();
  ScopedMessageRoute(const ScopedMessageRoute&) = delete;
  ScopedMessageRoute& operator=(const ScopedMessageRoute&) = delete;
  // The record the route was installed in; null without one.
  RuntimeThreadState* thread() const { return state_; }

 private:
  MessageRoute saved_;
  RuntimeThreadState* state_ = nullptr;  // where the route was installed
};

}  // namespace velkor

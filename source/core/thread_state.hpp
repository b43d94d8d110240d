// Per-thread working state of the runtime: scratch buffers with marks, the
// stack of function names for error traces, the model data block of the
// running call, and the route by which messages reach the host.
//
// A record is created zero-filled on a thread's first use and released when
// the thread ends or the library is unloaded. Two threads never share one.
#pragma once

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
struct MessageRoute {
  void (*deliver)(void* context, MessageKind kind, const char* text) = nullptr;
  void* context = nullptr;
};

struct RuntimeThreadState {
  FunctionFrame* functionStack;
  std::int32_t stateWord;
  FunctionFrame baseFrame;
  Mark startMark;
  Mark currentMark;
  char* stringmark;
  char* startsimplestring;
  char* Endsimplestring;
  double* EndRealbuffer;
  std::int32_t* EndIntegerbuffer;
  std::int32_t* EndSizebuffer;
  char** EndStringbuffer;
  InstanceModelData* currentInstance;
  MessageRoute messageRoute;
};

// The calling thread's record, created on first use; null only when it
// cannot be allocated.
RuntimeThreadState* GetThreadState();

// Releases the calling thread's record and buffers (thread exit, unload).
void ReleaseThreadState(RuntimeThreadState* state);

void SetCurrentInstance(InstanceModelData* block);

// Installs `route` on the calling thread for the lifetime of the object.
class ScopedMessageRoute {
 public:
  explicit ScopedMessageRoute(MessageRoute route);
  ~ScopedMessageRoute();
  ScopedMessageRoute(const ScopedMessageRoute&) = delete;
  ScopedMessageRoute& operator=(const ScopedMessageRoute&) = delete;

 private:
  MessageRoute saved_;
};

}  // namespace velkor

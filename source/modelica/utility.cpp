// The utility interface for external functions, on the runtime's message
// route, error report and simple-string area.
#include "modelica/utility.hpp"

#include <cstdio>

#include "core/messages.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"
#include "modelica/strings.hpp"

namespace velkor {

namespace {

constexpr std::size_t FormatBufferSize = FormattedTextLimit + 1;

// Whether a deferred information text would be kept: nothing is formatted
// for a route that would drop it.
bool deferredWanted() {
  const RuntimeThreadState* state = FindThreadState();
  return state && state->messageRoute.defer && !state->messageRoute.dropInformation;
}

void formatInto(char (&buffer)[FormatBufferSize], const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
void formatInto(char (&buffer)[FormatBufferSize], const char* format, va_list arguments) {
  buffer[0] = '\0';
  // A longer text is cut, as the header says.
  if (format) (void)std::vsnprintf(buffer, sizeof buffer, format, arguments);
}

}  // namespace

}  // namespace velkor

using namespace velkor;

extern "C" {

void ModelicaMessage(const char* string) { DeferMessage(string); }

void ModelicaFormatMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ModelicaVFormatMessage(format, arguments);
  va_end(arguments);
}

void ModelicaVFormatMessage(const char* format, va_list arguments) {
  if (!deferredWanted()) return;
  char text[FormatBufferSize];
  formatInto(text, format, arguments);
  DeferMessage(text);
}

void ModelicaWarning(const char* string) { ModelicaFormatWarning("%s", string ? string : ""); }

void ModelicaFormatWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ModelicaVFormatWarning(format, arguments);
  va_end(arguments);
}

void ModelicaVFormatWarning(const char* format, va_list arguments) {
  if (!deferredWanted()) return;
  char text[FormatBufferSize];
  formatInto(text, format, arguments);
  // The whole warning, prefix and line break included, is cut to the limit.
  ModelicaFormatMessage("Warning: %s\n", text);
}

void ModelicaError(const char* string) { RuntimeError(string ? string : ""); }

void ModelicaFormatError(const char* format, ...) {
  // Formatted here, so that the argument list is closed before the error
  // unwinds.
  char text[FormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  formatInto(text, format, arguments);
  va_end(arguments);
  RuntimeError(text);
}

void ModelicaVFormatError(const char* format, va_list arguments) {
  char text[FormatBufferSize];
  formatInto(text, format, arguments);
  RuntimeError(text);
}

char* ModelicaAllocateString(size_t len) {
  if (len >= static_cast<size_t>(SimpleStringAreaSize))
    RuntimeAssertFailed("stringmark+len+1<Endsimplestring", "Room to allocate string");
  char* text = AllocateSimpleString(static_cast<std::int32_t>(len));
  text[0] = '\0';
  return text;
}

char* ModelicaAllocateStringWithErrorReturn(size_t len) {
  if (!AllocThreadBuffers()) return nullptr;
  const RuntimeThreadState* state = FindThreadState();
  const auto room = static_cast<size_t>(state->Endsimplestring - state->stringmark);
  // The test of the area itself: the string mark plus len + 1 must lie
  // below its end.
  if (room == 0 || len >= room - 1) return nullptr;
  return ModelicaAllocateString(len);
}

}  // extern "C"

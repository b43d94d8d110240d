#include "files/amat_report.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "core/c_locale.hpp"
#include "core/thread_state.hpp"
#include "files/amat.hpp"

namespace velkor {

// The text lives in the thread's record, so that concurrent failures do not
// mix their texts; a thread without a record has no message yet, and one
// whose record cannot be had loses the text but not the failure's status.
static_assert(FileMessageSize == amatMessageSize);

const char* amatMessage() {
  const RuntimeThreadState* state = FindThreadState();
  return state && state->fileMessage[0] != '\0' ? state->fileMessage : "No message.";
}

void amatReport(const char* format, ...) {
  RuntimeThreadState* state = GetThreadState();
  if (!state) return;
  std::va_list arguments;
  va_start(arguments, format);
  CLocaleVsnprintf(state->fileMessage, sizeof state->fileMessage, format, arguments);
  va_end(arguments);
}

std::int32_t amatReportNullPointer() {
  amatReport("Unexpected null-pointer");
  return amatNullPointer;
}

const char* amatSystemError() {
  // A short write or read need not set errno; say so rather than "Success".
  return errno != 0 ? std::strerror(errno) : "unknown error";
}

const char* amatReadErrorText(bool endOfFile) {
  return endOfFile ? amatEndOfFileText : amatSystemError();
}

const char* amatShownPath(const char* path) { return path != nullptr ? path : "stdout"; }

}  // namespace velkor

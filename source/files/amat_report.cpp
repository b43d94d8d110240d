#include "files/amat_report.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat.hpp"

namespace velkor {

namespace {

// One buffer per thread, so that concurrent failures do not mix their texts.
// A plain array needs no destructor, so the library can still be unloaded.
thread_local char messageBuffer[amatMessageSize] = "No message.";

}  // namespace

const char* amatMessage() { return messageBuffer; }

void amatReport(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  CLocaleVsnprintf(messageBuffer, sizeof messageBuffer, format, arguments);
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

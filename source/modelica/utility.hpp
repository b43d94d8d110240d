// The utility interface of the Modelica external-function interface: how
// external C code linked into a model reports and obtains result strings.
//
// Messages and warnings are information held in front of the next log
// message of the instance whose model call runs on the calling thread; with
// no such instance, or with its logging off, they are dropped unformatted.
// A warning is the message "Warning: <text>\n". Errors are model errors:
// they report the text and unwind to the running model call's trap, never
// returning. Formatted texts follow the process's current locale and are cut
// to FormattedTextLimit characters. Result strings come from the calling
// thread's simple-string area and live until it is released after the model
// statement.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace velkor {
inline constexpr std::size_t FormattedTextLimit = 3999;
}  // namespace velkor

extern "C" {

void ModelicaMessage(const char* string);
void ModelicaFormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ModelicaVFormatMessage(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

void ModelicaWarning(const char* string);
void ModelicaFormatWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ModelicaVFormatWarning(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

[[noreturn]] void ModelicaError(const char* string);
[[noreturn]] void ModelicaFormatError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
[[noreturn]] void ModelicaVFormatError(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Room for len characters and a terminator, holding the empty text. No room
// is the model error "Room to allocate string"; it never returns null.
char* ModelicaAllocateString(size_t len);
// The same, but null (and no report) when the area has no room; the
// thread's scratch buffers are created first when it has none yet.
char* ModelicaAllocateStringWithErrorReturn(size_t len);

}  // extern "C"

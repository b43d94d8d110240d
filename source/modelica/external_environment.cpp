// Environment variables, local time and the process id.
#include "modelica/external_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/c_locale.hpp"
#include "modelica/external_files.hpp"
#include "modelica/utility.hpp"
#include "platform/directories.hpp"

namespace velkor {

namespace {

// Releases C-allocated text with std::free, also when a model error unwinds.
struct HeapText {
  void operator()(char* text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, HeapText>;

}  // namespace

}  // namespace velkor

using namespace velkor;

extern "C" {

void ModelicaInternal_getenvImpl(const char* name, int convertToSlash, const char** content,
                                 int* exist) {
  std::size_t size = 0;
  const OwnedText value(CopyEnvironmentVariable(name, size));
  // A null result counts as not set, while a variable with an empty value would still give exist
  // 1.
  if (!value) {
    *content = ModelicaAllocateString(0);
    *exist = 0;
    return;
  }
  char* text = ModelicaAllocateStringWithErrorReturn(size);
  if (!text)
    ModelicaFormatError(
        "Not enough memory to allocate string for copying environment variable \"%s\".\n",
        NullToEmpty(name));
  std::memcpy(text, value.get(), size);
  // Works on the returned copy, so the variable itself keeps its separators. Only the value 1
  // converts; other nonzero values do not.
  if (convertToSlash == 1) SlashesToForward(text);
  *content = text;
  *exist = 1;
}

void ModelicaInternal_setenv(const char* name, const char* value, int convertFromSlash) {
  int error = 0;
  // The conversion needs a writable copy, since value belongs to the caller. On this branch a null
  // value is treated as empty text; the other branch passes it on as it is.
  if (convertFromSlash == 1) {
    const std::size_t length = std::strlen(NullToEmpty(value));
    const OwnedText copy(static_cast<char*>(std::malloc(length + 1)));
    if (!copy) ModelicaError("Memory allocation error\n");
    std::memcpy(copy.get(), NullToEmpty(value), length + 1);
    SlashesToBackward(copy.get());
    error = SetEnvironmentVariable(name, copy.get());
  } else {
    error = SetEnvironmentVariable(name, value);
  }
  // The error number is the function's result, so errno is not consulted.
  if (error != 0)
    ModelicaFormatError("Not possible to set environment variable:\n%s", std::strerror(error));
}

void ModelicaInternal_getTime(int* ms, int* sec, int* min, int* hour, int* mday, int* mon,
                              int* year) {
  // The clock is read once, so that the fields belong to the same moment; separate reads could
  // straddle a change of minute or day.
  const LocalTime now = CurrentLocalTime();
  *ms = now.milliseconds;
  *sec = now.seconds;
  *min = now.minutes;
  *hour = now.hours;
  *mday = now.day;
  *mon = now.month;
  *year = now.year;
}

int ModelicaInternal_getpid(void) { return CurrentProcessId(); }

}  // extern "C"

// The C-locale wrappers: each call runs the C library function with the
// process-wide "C" locale object made the calling thread's locale for the
// length of the call.
#include "core/c_locale.hpp"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "platform/lock.hpp"

namespace velkor {

namespace {

std::atomic<void*> cLocaleHandle{nullptr};
std::atomic<bool> creationNeeded{true};

Lock& creationLock() {
  static Lock lock;
  return lock;
}

int classOf(int c, int mask) { return CharClassBits(GetCLocale(), c) & mask; }

// Every scanner and printer below is one of these, run in the "C" locale;
// they differ only in their formats and targets.
__attribute__((format(scanf, 2, 0))) int scanTextList(const char* text, const char* format,
                                                      std::va_list arguments) {
  ThreadLocaleScope scope(GetCLocale());
  return std::vsscanf(text, format, arguments);
}

__attribute__((format(scanf, 2, 3))) int scanText(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

__attribute__((format(scanf, 2, 3))) int scanStream(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  int result;
  {
    ThreadLocaleScope scope(GetCLocale());
    result = std::vfscanf(stream, format, arguments);
  }
  va_end(arguments);
  return result;
}

}  // namespace

LocaleObject GetCLocale() {
  if (creationNeeded.load(std::memory_order_acquire)) {
    // Two threads arriving first at once must not make two objects.
    LockHold hold(creationLock());
    if (creationNeeded.load(std::memory_order_relaxed)) {
      cLocaleHandle.store(CreateCLocaleObject().handle, std::memory_order_release);
      creationNeeded.store(false, std::memory_order_release);  // also after a failure
    }
  }
  return LocaleObject{cLocaleHandle.load(std::memory_order_acquire)};
}

void FreeCLocale() {
  LockHold hold(creationLock());
  FreeLocaleObject(LocaleObject{cLocaleHandle.exchange(nullptr)});
  creationNeeded.store(true, std::memory_order_release);
}

const char* NullToEmpty(const char* text) {
  static const char empty[1] = "";
  return text ? text : empty;
}

double CLocaleAtof(const char* text) {
  ThreadLocaleScope scope(GetCLocale());
  return std::strtod(text, nullptr);
}

std::int32_t CLocaleAtoi(const char* text) {
  ThreadLocaleScope scope(GetCLocale());
  const long value = std::strtol(text, nullptr, 10);
  // Out of range: the nearest 32-bit value, not an undefined one.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

int CLocaleIsAlnum(int c) { return classOf(c, ClassUpper | ClassLower | ClassDigit | ClassAlpha); }
int CLocaleIsAlpha(int c) { return classOf(c, ClassUpper | ClassLower | ClassAlpha); }
int CLocaleIsDigit(int c) { return classOf(c, ClassDigit); }
int CLocaleIsLower(int c) { return classOf(c, ClassLower); }
int CLocaleIsUpper(int c) { return classOf(c, ClassUpper); }
int CLocaleIsSpace(int c) { return classOf(c, ClassSpace); }
int CLocaleToUpper(int c) { return ToUpperIn(GetCLocale(), c); }
int CLocaleToLower(int c) { return ToLowerIn(GetCLocale(), c); }

int CLocaleFscanfWord(std::FILE* stream, char* word) { return scanStream(stream, "%255s", word); }

int CLocaleFscanfBracketWord(std::FILE* stream, char* word, char* next) {
  word[0] = '\0';
  // The word may be empty (the stream stands at the bracket): the cleared
  // word says so, and only the scan of the next character decides.
  (void)scanStream(stream, "%255[^[\\]", word);
  return scanStream(stream, "%1s", next);
}

int CLocaleFscanfDouble(std::FILE* stream, double* value) {
  return scanStream(stream, " %lg", value);
}

int CLocaleFscanfDouble3(std::FILE* stream, double* a, double* b, double* c) {
  return scanStream(stream, " %lg %lg %lg", a, b, c);
}

int CLocaleFscanfFloat(std::FILE* stream, float* value) { return scanStream(stream, " %g", value); }

int CLocaleFscanfInt(std::FILE* stream, int* value) { return scanStream(stream, " %d", value); }

int CLocaleFscanfUnsigned3(std::FILE* stream, unsigned* a, unsigned* b, unsigned* c) {
  return scanStream(stream, " %u %u %u", a, b, c);
}

int CLocaleFscanfInt3(std::FILE* stream, int* a, int* b, int* c) {
  return scanStream(stream, " %d %d %d", a, b, c);
}

int CLocaleFscanfRelationQuoted(std::FILE* stream, char* relation, char* quoted, char* word) {
  return scanStream(stream, " %7[<>=] \"%255[^\"]\" %255[^) \t\n\r\v\f] )", relation, quoted, word);
}

int CLocaleSscanfInt(const char* text, int* value) { return scanText(text, " %d", value); }

int CLocaleSscanfAnyInt(const char* text, int* value) { return scanText(text, "%i", value); }

int CLocaleSscanfInt5(const char* text, int* a, int* b, int* c, int* d, int* e) {
  return scanText(text, " %d %d %d %d %d", a, b, c, d, e);
}

int CLocaleSscanfSlash3(const char* text, int* a, int* b, int* c) {
  return scanText(text, "%i/%i/%i", a, b, c);
}

int CLocaleSscanfSlash2(const char* text, int* a, int* b) { return scanText(text, "%i/%i", a, b); }

int CLocaleSscanfDoubleSlash(const char* text, int* a, int* b) {
  return scanText(text, "%i//%i", a, b);
}

int CLocaleSscanfFloat(const char* text, float* value) { return scanText(text, " %g", value); }

int CLocaleSscanfUnsigned(const char* text, unsigned* value) { return scanText(text, "%u", value); }

int CLocaleSscanfInclude(const char* text, char* name) {
  return scanText(text, " #include \"%255[^\"]\"", name);
}

int CLocaleSscanfVersion(const char* text, char* version) {
  return scanText(text, " ( version = \"%255[^\"]\" )", version);
}

int CLocaleSscanfFloatComma(const char* text, float* value) {
  return scanText(text, " %g,", value);
}

int CLocaleSscanfDouble(const char* text, double* value) { return scanText(text, " %lg", value); }

int CLocaleSscanfDoubleWord(const char* text, double* value, char* word) {
  return scanText(text, "%lg %49s", value, word);
}

int CLocaleSscanfRelation(const char* text, char* relation, char* word) {
  return scanText(text, " %7[<>=] %255[^) \t\n\r\v\f] )", relation, word);
}

int CLocaleSscanfUnsignedSpaced(const char* text, unsigned* value) {
  return scanText(text, " %u", value);
}

int CLocaleSscanfFloat4(const char* text, float* a, float* b, float* c, float* d) {
  return scanText(text, "%g,%g,%g,%g,", a, b, c, d);
}

int CLocaleSscanfInt4(const char* text, int* a, int* b, int* c, int* d) {
  return scanText(text, "%i,%i,%i,%i,", a, b, c, d);
}

int CLocaleSscanfDoubleChar(const char* text, double* value, char* c) {
  return scanText(text, "%lg %c", value, c);
}

int CLocaleSscanfWordLength(const char* text, char* word, int* consumed) {
  return scanText(text, "%255s%n", word, consumed);
}

int CLocaleSscanfWord(const char* text, char* word) { return scanText(text, "%255s", word); }

// The five counted forms differ only in what the caller's format expects.
int CLocaleSscanf1(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleSscanf2(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleSscanf3(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleSscanf4(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleSscanf5(const char* text, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = scanTextList(text, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleSprintf(char* buffer, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  int result;
  {
    ThreadLocaleScope scope(GetCLocale());
    result = std::vsprintf(buffer, format, arguments);
  }
  va_end(arguments);
  return result;
}

int CLocaleFprintf(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = CLocaleVfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}

int CLocaleVfprintf(std::FILE* stream, const char* format, std::va_list arguments) {
  ThreadLocaleScope scope(GetCLocale());
  return std::vfprintf(stream, format, arguments);
}

int CLocaleVsnprintf(char* buffer, std::size_t len, const char* format, std::va_list arguments) {
  if (len < 1) return -1;
  int written;
  {
    ThreadLocaleScope scope(GetCLocale());
    written = std::vsnprintf(buffer, len, format, arguments);
  }
  buffer[len - 1] = '\0';
  if (written < 0 || static_cast<std::size_t>(written) > len - 1) return -1;
  return written;
}

int CLocaleSnprintf(char* buffer, std::size_t len, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int result = CLocaleVsnprintf(buffer, len, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace velkor

// String functions for external code.
#include "modelica/string_functions.hpp"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/c_locale.hpp"
#include "modelica/utility.hpp"
#include "platform/locale.hpp"

namespace velkor {

namespace {

// Whether a 1-based index lies on a character of the text or on its
// terminator: the only positions from which anything is read.
bool readable(const char* text, std::int64_t index) {
  // The range test runs on the 64-bit index before any access, because at() checks nothing itself.
  // For "abc" the positions 1 to 4 pass, 4 being the terminator. The text must not be null, since
  // strlen walks it.
  return index >= 1 && static_cast<std::uint64_t>(index) <= std::strlen(text) + 1;
}

// The caller must have established that the index is readable. The unsigned result matters: the
// character-class functions have undefined behaviour for the negative values a plain char may
// give.
unsigned char at(const char* text, std::int64_t index) {
  return static_cast<unsigned char>(text[index - 1]);
}

bool isSign(unsigned char c) { return c == '+' || c == '-'; }

// The start must be readable. The run ends at the terminator at the latest, so index + n is again
// a readable position and callers may look at the character there without another check.
std::int64_t digitsFrom(const char* text, std::int64_t index) {
  std::int64_t n = 0;
  while (at(text, index + n) != 0 && std::isdigit(at(text, index + n))) ++n;
  return n;
}

// The length excludes the terminator, which is written here, so the source need not end after the
// copied characters.
const char* copyOf(const char* from, std::size_t length) {
  char* text = ModelicaAllocateString(length);
  std::memcpy(text, from, length);
  text[length] = '\0';
  return text;
}

// The numeric text [from, from + length) converted in the "C" locale, with
// the end of the conversion; length is below NumberTextLimit.
template <class T, class Convert>
bool convertWhole(const char* from, std::int64_t length, T& value, Convert convert) {
  // The length limit leaves at most 99 characters plus the terminator. Copying also cuts the
  // number off from the text that follows it, which the conversion could otherwise read into.
  char text[NumberTextLimit];
  std::memcpy(text, from, static_cast<std::size_t>(length));
  text[length] = '\0';
  // In a locale with a decimal comma strtod would stop at the point of "1.5", so the scope has to
  // be in force before the conversion runs.
  const ThreadLocaleScope scope(GetCLocale());
  char* end = nullptr;
  errno = 0;
  value = convert(text, &end);
  // Rejects candidates that the scanners let through but that are no number, such as "." or "+":
  // the conversion then stops short of the end.
  return end == text + length;
}

}  // namespace

std::int32_t DigitRunLength(const char* text, std::int32_t start) {
  // The null test comes first because readable() takes the length of the text.
  if (!text || !readable(text, start)) return 0;
  return static_cast<std::int32_t>(digitsFrom(text, start));
}

// Turns the two output pointers into one record. The scan sets both fields on every path, failure
// included.
ScanIntegerResult ModelicaStrings_scanIntegerWrapper(const char* string, std::int32_t startIndex,
                                                     std::int32_t unsignedNumber) {
  ScanIntegerResult result{};
  ModelicaStrings_scanInteger(string, startIndex, unsignedNumber, &result.nextIndex,
                              &result.number);
  return result;
}

ScanRealResult ModelicaStrings_scanRealWrapper(const char* string, std::int32_t startIndex,
                                               std::int32_t unsignedNumber) {
  ScanRealResult result{};
  ModelicaStrings_scanReal(string, startIndex, unsignedNumber, &result.nextIndex, &result.number);
  return result;
}

// The text is never left null: a failed scan supplies a newly allocated empty string.
ScanTextResult ModelicaStrings_scanStringWrapper(const char* string, std::int32_t startIndex) {
  ScanTextResult result{};
  ModelicaStrings_scanString(string, startIndex, &result.nextIndex, &result.text);
  return result;
}

ScanTextResult ModelicaStrings_scanIdentifierWrapper(const char* string, std::int32_t startIndex) {
  ScanTextResult result{};
  ModelicaStrings_scanIdentifier(string, startIndex, &result.nextIndex, &result.text);
  return result;
}

}  // namespace velkor

using namespace velkor;

extern "C" {

int ModelicaStrings_length(const char* string) {
  return static_cast<int>(std::strlen(NullToEmpty(string)));
}

const char* ModelicaStrings_substring(const char* string, int startIndex, int endIndex) {
  const char* text = NullToEmpty(string);
  const auto length = static_cast<std::int64_t>(std::strlen(text));
  if (startIndex <= 0)
    ModelicaFormatError(
        "Wrong call of Utilities.Strings.substring:\n  startIndex = %d (has to be > 0).\n  "
        "string     = \"%s\"\n",
        startIndex, text);
  // Resolved before the order check, which would otherwise report -999 as an end before the start.
  if (endIndex == -999) {
    endIndex = startIndex;
  } else if (endIndex < startIndex) {
    ModelicaFormatError(
        "Wrong call of  Utilities.Strings.substring:\n  startIndex = %d\n  endIndex   = %d (>= "
        "startIndex required)\n  string     = \"%s\"\n",
        startIndex, endIndex, text);
  }
  // Also a start beyond the end with endIndex -999: nothing past the text is
  // read.
  if (endIndex > length)
    ModelicaFormatError(
        "Wrong call of Utilities.Strings.substring:\n  endIndex = %d (<= %d required "
        "(=length(string)).\n  string   = \"%s\"\n",
        endIndex, static_cast<int>(length), text);
  // Both ends are inclusive: for "hello" with 2 and 4, three characters are copied from offset 1,
  // giving "ell".
  return copyOf(text + startIndex - 1,
                static_cast<std::size_t>(endIndex) - static_cast<std::size_t>(startIndex) + 1);
}

int ModelicaStrings_compare(const char* string1, const char* string2, int caseSensitive) {
  if (!string1 || !string2) return CompareEqual;
  int difference = 0;
  if (caseSensitive) {
    difference = std::strcmp(string1, string2);
  } else {
    const auto* a = reinterpret_cast<const unsigned char*>(string1);
    const auto* b = reinterpret_cast<const unsigned char*>(string2);
    // Testing only the first text for its end is enough: if the second ends earlier, the
    // difference is already non-zero there.
    for (;; ++a, ++b) {
      difference = std::tolower(*a) - std::tolower(*b);
      if (difference != 0 || *a == 0) break;
    }
  }
  // Only the sign of the difference counts, as strcmp promises no particular magnitude.
  return difference < 0 ? CompareLess : difference == 0 ? CompareEqual : CompareGreater;
}

// An unreadable index comes back unchanged. From a readable one the result is readable too, at
// worst the terminator, and the scanners rely on this to go on reading.
int ModelicaStrings_skipWhiteSpace(const char* string, int i) {
  const char* text = NullToEmpty(string);
  if (!readable(text, i)) return i;
  std::int64_t k = i;
  while (at(text, k) != 0 && std::isspace(at(text, k))) ++k;
  return static_cast<int>(k);
}

void ModelicaStrings_scanInteger(const char* string, int startIndex, int unsignedNumber,
                                 int* nextIndex, int* integerNumber) {
  *nextIndex = startIndex;
  *integerNumber = 0;
  const char* text = NullToEmpty(string);
  // A flag other than 0 or 1 fails here, whereas the real scan treats such a flag as permitting a
  // sign.
  if (!readable(text, startIndex) || (unsignedNumber != 0 && unsignedNumber != 1)) return;
  const std::int64_t k = ModelicaStrings_skipWhiteSpace(text, startIndex);
  const std::int64_t sign = isSign(at(text, k)) ? 1 : 0;
  if (unsignedNumber == 1 && sign) return;
  const std::int64_t digits = digitsFrom(text, k + sign);
  if (digits == 0 || sign + digits >= NumberTextLimit) return;
  const unsigned char after = at(text, k + sign + digits);
  // Refuses the whole number instead of returning its leading part: "12.5" does not scan as 12.
  if (after == '.' || after == 'e' || after == 'E') return;
  // Wider than the result, so that overflow can be seen: 3000000000 becomes 2147483647 and still
  // counts as a success, with nextIndex after the last digit.
  long long value = 0;
  if (!convertWhole(text + k - 1, sign + digits, value,
                    [](const char* t, char** end) { return std::strtoll(t, end, 10); }))
    return;
  // Beyond the 32-bit range: the nearest bound (strtoll itself saturates at
  // its own range).
  constexpr long long Lowest = std::numeric_limits<std::int32_t>::min();
  constexpr long long Highest = std::numeric_limits<std::int32_t>::max();
  *integerNumber = static_cast<int>(value < Lowest ? Lowest : value > Highest ? Highest : value);
  *nextIndex = static_cast<int>(k + sign + digits);
}

void ModelicaStrings_scanReal(const char* string, int startIndex, int unsignedNumber,
                              int* nextIndex, double* number) {
  *nextIndex = startIndex;
  *number = 0;
  const char* text = NullToEmpty(string);
  if (!readable(text, startIndex)) return;
  const std::int64_t k = ModelicaStrings_skipWhiteSpace(text, startIndex);
  std::int64_t end = k;  // 1-based index after the text found so far
  if (isSign(at(text, end))) {
    if (unsignedNumber == 1) return;
    ++end;
  }
  // The digits before or after the point may be missing, so "5." and ".5" both pass; a lone point
  // fails in the conversion.
  end += digitsFrom(text, end);
  if (at(text, end) == '.') {
    ++end;
    end += digitsFrom(text, end);
  }
  if (at(text, end) == 'e' || at(text, end) == 'E') {
    ++end;
    if (isSign(at(text, end))) ++end;
    const std::int64_t exponent = digitsFrom(text, end);
    // An exponent letter without digits fails the entire scan: "2em" does not give 2.
    if (exponent == 0) return;
    end += exponent;
  }
  // The end is exclusive: "-1.5e3" from index 1 has k = 1 and end = 7, hence 6 characters.
  const std::int64_t length = end - k;
  if (length < 1 || length >= NumberTextLimit) return;
  double value = 0;
  if (!convertWhole(text + k - 1, length, value,
                    [](const char* t, char** e) { return std::strtod(t, e); }))
    return;
  *number = value;
  *nextIndex = static_cast<int>(end);
}

void ModelicaStrings_scanString(const char* string, int startIndex, int* nextIndex,
                                const char** result) {
  *nextIndex = startIndex;
  const char* text = NullToEmpty(string);
  if (readable(text, startIndex)) {
    const std::int64_t k = ModelicaStrings_skipWhiteSpace(text, startIndex);
    if (at(text, k) == '"') {
      std::int64_t close = k + 1;
      // A quote directly after a backslash does not close the string. The look back at close - 1
      // never goes before the opening quote.
      while (at(text, close) != 0 && !(at(text, close) == '"' && at(text, close - 1) != '\\'))
        ++close;
      // An unclosed or empty string falls through to the failure result. For "ab" in quotes at
      // index 1, close is 4, two characters are copied and nextIndex becomes 5.
      if (at(text, close) == '"' && close > k + 1) {
        *result = copyOf(text + k, static_cast<std::size_t>(close - k - 1));
        *nextIndex = static_cast<int>(close + 1);
        return;
      }
    }
  }
  *result = ModelicaAllocateString(0);
}

void ModelicaStrings_scanIdentifier(const char* string, int startIndex, int* nextIndex,
                                    const char** identifier) {
  *nextIndex = startIndex;
  const char* text = NullToEmpty(string);
  if (readable(text, startIndex)) {
    const std::int64_t k = ModelicaStrings_skipWhiteSpace(text, startIndex);
    // The first character must be a letter, so "_x" and "1x" fail, while "x_1 = 3" from index 1
    // gives "x_1" and nextIndex 4.
    if (at(text, k) != 0 && std::isalpha(at(text, k))) {
      std::int64_t end = k + 1;
      while (at(text, end) != 0 &&
             (std::isalpha(at(text, end)) || std::isdigit(at(text, end)) || at(text, end) == '_'))
        ++end;
      *identifier = copyOf(text + k - 1, static_cast<std::size_t>(end - k));
      *nextIndex = static_cast<int>(end);
      return;
    }
  }
  *identifier = ModelicaAllocateString(0);
}

}  // extern "C"

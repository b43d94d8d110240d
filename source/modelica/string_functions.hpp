// The string functions of the Modelica external-function interface: length,
// substring, comparison, skipping white space, and scanning an integer, a
// real number, a quoted string or an identifier out of a text. Positions are
// 1-based. White space and character classes follow the process's current
// locale; numbers are converted with a decimal point whatever the locale.
//
// Only the substring reports misuse (as a model error). A scan signals
// failure by nextIndex = startIndex and the value 0 or the empty string; a
// start index below 1 or beyond the terminator makes every function read
// nothing of the text. Returned strings are made in the calling thread's
// simple-string area.
#pragma once

#include <cstdint>

namespace velkor {

// Comparison codes.
enum CompareResult : std::int32_t { CompareLess = 1, CompareEqual = 2, CompareGreater = 3 };

// Texts of a number of this many characters or more are not scanned.
inline constexpr std::int32_t NumberTextLimit = 100;

// The number of consecutive decimal digits from the 1-based index `start`;
// 0 for a start outside the text.
std::int32_t DigitRunLength(const char* text, std::int32_t start);

struct ScanIntegerResult {
  std::int32_t nextIndex;
  std::int32_t number;
};
struct ScanRealResult {
  std::int32_t nextIndex;
  double number;
};
struct ScanTextResult {
  std::int32_t nextIndex;
  const char* text;
};
// Generated bodies of the scan functions: {nextIndex, value} as one record.
ScanIntegerResult ModelicaStrings_scanIntegerWrapper(const char* string, std::int32_t startIndex,
                                                     std::int32_t unsignedNumber);
ScanRealResult ModelicaStrings_scanRealWrapper(const char* string, std::int32_t startIndex,
                                               std::int32_t unsignedNumber);
ScanTextResult ModelicaStrings_scanStringWrapper(const char* string, std::int32_t startIndex);
ScanTextResult ModelicaStrings_scanIdentifierWrapper(const char* string, std::int32_t startIndex);

}  // namespace velkor

extern "C" {

int ModelicaStrings_length(const char* string);
// Characters startIndex to endIndex; endIndex -999 stands for startIndex.
const char* ModelicaStrings_substring(const char* string, int startIndex, int endIndex);
// 1 less, 2 equal (also when either is null), 3 greater.
int ModelicaStrings_compare(const char* string1, const char* string2, int caseSensitive);
int ModelicaStrings_skipWhiteSpace(const char* string, int i);
// A sign is refused when unsignedNumber is 1; values beyond the 32-bit range
// become the nearest bound; a number followed by a point or an exponent
// letter is not an integer.
void ModelicaStrings_scanInteger(const char* string, int startIndex, int unsignedNumber,
                                 int* nextIndex, int* integerNumber);
void ModelicaStrings_scanReal(const char* string, int startIndex, int unsignedNumber,
                              int* nextIndex, double* number);
// The characters between double quotes (escapes kept as they stand, at
// least one character).
void ModelicaStrings_scanString(const char* string, int startIndex, int* nextIndex,
                                const char** result);
// A letter followed by letters, digits and underscores.
void ModelicaStrings_scanIdentifier(const char* string, int startIndex, int* nextIndex,
                                    const char** identifier);

}  // extern "C"

// Locale-independent number input and output: thin wrappers of the C
// library's formatting, scanning and character functions that run in one
// process-wide "C" locale object, so that numbers always use a decimal point
// whatever locale the host has set.
//
// The object is created once, on first use, by whichever thread comes first
// (two threads never create two objects); FreeCLocale releases it at library
// detach, and a later use creates it again. When it cannot be created, the
// wrappers run in the calling thread's current locale. Each wrapper returns
// the wrapped function's result: scanners the number of fields converted (or
// EOF when input ended before the first conversion), printers the number of
// characters written (negative on an output error).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/locale.hpp"

namespace velkor {

// The process-wide object (created when needed); null when creation failed.
LocaleObject GetCLocale();
void FreeCLocale();

// `text`, or an empty text for null.
const char* NullToEmpty(const char* text);

// Text targets of the word, quoted-text and relation scanners.
inline constexpr int CLocaleWordSize = 256;      // 255 characters and a terminator
inline constexpr int CLocaleRelationSize = 8;    // a relation of at most 7 of < > =
inline constexpr int CLocaleShortWordSize = 50;  // the word of CLocaleSscanfDoubleWord

double CLocaleAtof(const char* text);
std::int32_t CLocaleAtoi(const char* text);

// Character classes: non-zero (the class bits) when `c` belongs to the class.
int CLocaleIsAlnum(int c);
int CLocaleIsAlpha(int c);
int CLocaleIsDigit(int c);
int CLocaleIsLower(int c);
int CLocaleIsUpper(int c);
int CLocaleIsSpace(int c);
int CLocaleToUpper(int c);
int CLocaleToLower(int c);

// Scanners of streams. Word targets hold CLocaleWordSize characters.
int CLocaleFscanfWord(std::FILE* stream, char* word);
// Up to 255 characters before the next '[' or '\', then one non-blank
// character into `next` (2 characters); returns the second scan's result.
int CLocaleFscanfBracketWord(std::FILE* stream, char* word, char* next);
int CLocaleFscanfDouble(std::FILE* stream, double* value);
int CLocaleFscanfDouble3(std::FILE* stream, double* a, double* b, double* c);
int CLocaleFscanfFloat(std::FILE* stream, float* value);
int CLocaleFscanfInt(std::FILE* stream, int* value);
int CLocaleFscanfUnsigned3(std::FILE* stream, unsigned* a, unsigned* b, unsigned* c);
int CLocaleFscanfInt3(std::FILE* stream, int* a, int* b, int* c);
// After blanks: a relation of '<', '>' and '=' (CLocaleRelationSize), a text
// in double quotes (CLocaleWordSize, quotes not stored), a word
// (CLocaleWordSize) and ')'.
int CLocaleFscanfRelationQuoted(std::FILE* stream, char* relation, char* quoted, char* word);

// Scanners of texts.
int CLocaleSscanfInt(const char* text, int* value);
int CLocaleSscanfAnyInt(const char* text, int* value);  // decimal, octal or hexadecimal
int CLocaleSscanfInt5(const char* text, int* a, int* b, int* c, int* d, int* e);
int CLocaleSscanfSlash3(const char* text, int* a, int* b, int* c);
int CLocaleSscanfSlash2(const char* text, int* a, int* b);
int CLocaleSscanfDoubleSlash(const char* text, int* a, int* b);
int CLocaleSscanfFloat(const char* text, float* value);
int CLocaleSscanfUnsigned(const char* text, unsigned* value);
// The name between the quotes of `#include "name"` (CLocaleWordSize).
int CLocaleSscanfInclude(const char* text, char* name);
// The quoted text of `( version = "text" )` (CLocaleWordSize).
int CLocaleSscanfVersion(const char* text, char* version);
int CLocaleSscanfFloatComma(const char* text, float* value);
int CLocaleSscanfDouble(const char* text, double* value);
int CLocaleSscanfDoubleWord(const char* text, double* value, char* word);  // word: 50
// After blanks: a relation of '<', '>' and '=' (CLocaleRelationSize), a word
// (CLocaleWordSize) and ')'.
int CLocaleSscanfRelation(const char* text, char* relation, char* word);
int CLocaleSscanfUnsignedSpaced(const char* text, unsigned* value);
int CLocaleSscanfFloat4(const char* text, float* a, float* b, float* c, float* d);
int CLocaleSscanfInt4(const char* text, int* a, int* b, int* c, int* d);
int CLocaleSscanfDoubleChar(const char* text, double* value, char* c);
// A word (CLocaleWordSize) and the count of characters consumed.
int CLocaleSscanfWordLength(const char* text, char* word, int* consumed);
int CLocaleSscanfWord(const char* text, char* word);
// The caller's format with one to five targets.
int CLocaleSscanf1(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int CLocaleSscanf2(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int CLocaleSscanf3(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int CLocaleSscanf4(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int CLocaleSscanf5(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Printers. CLocaleSprintf writes without a bound: the caller provides room
// for the whole text and its terminator.
int CLocaleSprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CLocaleFprintf(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int CLocaleVfprintf(std::FILE* stream, const char* format, std::va_list arguments)
    __attribute__((format(printf, 2, 0)));
// At most len - 1 characters and always a terminator (len >= 1); the count
// formatted when the whole text fit, else -1.
int CLocaleVsnprintf(char* buffer, std::size_t len, const char* format, std::va_list arguments)
    __attribute__((format(printf, 3, 0)));
// CLocaleVsnprintf with the arguments given directly.
int CLocaleSnprintf(char* buffer, std::size_t len, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace velkor

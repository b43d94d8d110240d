// String values of the Modelica runtime: NUL-terminated 8-bit texts made in
// the calling thread's simple-string area and valid until that area is
// released (ResetMarks), copies kept in the process-wide static string area,
// and the string variables a model keeps in its model data block.
//
// A failed check (no room, a width or precision of 40 or more, a bad format,
// an enumeration value out of range) is a model error: it is reported through
// RuntimeAssert and does not return.
#pragma once

#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

struct InstanceModelData;

// len+1 uninitialised characters at the thread's string mark; the caller
// writes the text and its NUL.
char* AllocateSimpleString(std::int32_t len);

// a followed by b, as a new text.
const char* StringConcat(const char* a, const char* b);

// The String conversions; widths and precisions must be below 40.
const char* RealToString(double x, std::int32_t leftJustified, std::int32_t minwidth,
                         std::int32_t precision);
const char* RealToStringDefaultDigits(double x, std::int32_t leftJustified, std::int32_t minwidth);
const char* RealToStringRightJustified(double x, std::int32_t minwidth, std::int32_t precision);
const char* IntegerToString(std::int32_t i, std::int32_t leftJustified, std::int32_t minwidth);
const char* IntegerToStringRightJustified(std::int32_t i, std::int32_t minwidth,
                                          std::int32_t precision);
const char* BooleanToString(std::int32_t b, std::int32_t leftJustified, std::int32_t minwidth);

// x formatted with "%" followed by `format`, which must be exactly one
// conversion of a double (flags, width, precision, one of f F e E g G a A);
// anything else is a model error, as is a result longer than 99 characters.
const char* RealToStringFormat(double x, const char* format);

// names[x] (1-based) of an enumeration, padded to minwidth.
const char* EnumerationToString(std::int32_t x, std::int32_t leftJustified, std::int32_t minwidth,
                                StringArray names);

// s itself unless it lies in the calling thread's simple-string area; else a
// copy of s in the static string area, which lives as long as the library.
const char* KeepStringStatic(const char* s);
// Replaces every element of a by KeepStringStatic of it; returns a.
StringArray StringArrayKeepStatic(StringArray a);

// String variables of a model, in fixed slots of its block (at most 499
// characters each). Bad indices are logged and ignored; over-long texts are
// cut and logged. These never fail.
std::int32_t InitStringSlots(InstanceModelData& block);
void SetStringVariable(InstanceModelData& block, const char* s, std::int32_t i);
void SetStringVariables(InstanceModelData& block, StringArray a, std::int32_t i);
const char* GetStringVariable(InstanceModelData& block, std::int32_t i);

}  // namespace velkor

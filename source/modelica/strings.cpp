#include "modelica/strings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/scratch.hpp"
#include "modelica/array_family.hpp"

namespace velkor {

namespace {

// The conversions format into this much room; their limits keep every
// result well inside it.
constexpr std::size_t FormatBufferSize = 112;
constexpr std::int32_t WidthLimit = 40;
// Longest result of RealToStringFormat.
constexpr int FormatResultLimit = 99;

constexpr const char* NoRoomCondition = "stringmark+len+1<Endsimplestring";
constexpr const char* NoRoomMessage = "Room to allocate string";

[[noreturn]] void NoRoom(const char* condition) {
  RuntimeAssert(0, condition, NoRoomMessage);
  std::abort();  // RuntimeAssert(0, ...) never returns
}

// A simple string for a text whose length is a size_t.
char* AllocateText(std::size_t len) {
  if (len >= std::size_t(SimpleStringAreaSize)) NoRoom(NoRoomCondition);
  return AllocateSimpleString(static_cast<std::int32_t>(len));
}

const char* CopyToSimpleString(const char* text, std::size_t len) {
  char* s = AllocateText(len);
  std::memcpy(s, text, len);
  s[len] = '\0';
  return s;
}

const char* Keep(const char* buffer) { return CopyToSimpleString(buffer, std::strlen(buffer)); }

// Widths below -40 would pad to their magnitude; they are refused like those
// of 40 and more, so that every result stays within the format buffer.
void CheckWidth(std::int32_t minwidth) {
  RuntimeAssert(minwidth < WidthLimit, "minwidth<40", "");
  RuntimeAssert(minwidth > -WidthLimit, "minwidth>-40", "");
}

void CheckWidthAndPrecision(std::int32_t minwidth, std::int32_t precision) {
  RuntimeAssert(precision < WidthLimit && minwidth < WidthLimit, "precision<40 && minwidth<40", "");
  RuntimeAssert(minwidth > -WidthLimit, "minwidth>-40", "");
}

bool InSimpleStringArea(const RuntimeThreadState* state, const char* s) {
  if (state == nullptr || state->startsimplestring == nullptr) return false;
  const std::less<const char*> below;
  return !below(s, state->startsimplestring) && below(s, state->Endsimplestring);
}

// Whether `format` is one conversion of a double without its "%": flags,
// at most three digits of width, a precision of at most three digits, and
// one of f F e E g G a A, nothing else. "*", "%", "n", "s", length
// modifiers and trailing text are refused.
bool IsRealConversion(const char* format) {
  if (format == nullptr) return false;
  const char* p = format;
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
  auto digits = [&p] {
    int n = 0;
    while (*p >= '0' && *p <= '9') ++p, ++n;
    return n;
  };
  if (digits() > 3) return false;
  if (*p == '.') {
    ++p;
    if (digits() > 3) return false;
  }
  if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) return false;
  return p[1] == '\0';
}

}  // namespace

char* AllocateSimpleString(std::int32_t len) {
  RuntimeThreadState* state = GetThreadState();
  const bool ready = state != nullptr && (state->EndRealbuffer != nullptr || AllocThreadBuffers());
  // The test is strict: the last character of the area is never handed out.
  if (!ready || len < 0 || std::int64_t(len) + 1 >= state->Endsimplestring - state->stringmark)
    NoRoom(NoRoomCondition);
  char* s = state->stringmark;
  state->stringmark += std::int64_t(len) + 1;
  return s;
}

const char* StringConcat(const char* a, const char* b) {
  const std::size_t la = std::strlen(a), lb = std::strlen(b);
  char* s = AllocateText(la + lb);
  std::memcpy(s, a, la);
  std::memcpy(s + la, b, lb);
  s[la + lb] = '\0';
  return s;
}

const char* RealToString(double x, std::int32_t leftJustified, std::int32_t minwidth,
                         std::int32_t precision) {
  CheckWidthAndPrecision(minwidth, precision);
  char buffer[FormatBufferSize];
  if (leftJustified)
    (void)std::snprintf(buffer, sizeof buffer, "%-*.*g", minwidth, precision, x);
  else
    (void)std::snprintf(buffer, sizeof buffer, "%*.*g", minwidth, precision, x);
  return Keep(buffer);
}

const char* RealToStringDefaultDigits(double x, std::int32_t leftJustified, std::int32_t minwidth) {
  return RealToString(x, leftJustified, minwidth, 6);
}

const char* RealToStringRightJustified(double x, std::int32_t minwidth, std::int32_t precision) {
  return RealToString(x, 0, minwidth, precision);
}

const char* IntegerToString(std::int32_t i, std::int32_t leftJustified, std::int32_t minwidth) {
  CheckWidth(minwidth);
  char buffer[FormatBufferSize];
  if (leftJustified)
    (void)std::snprintf(buffer, sizeof buffer, "%-*d", minwidth, i);
  else
    (void)std::snprintf(buffer, sizeof buffer, "%*d", minwidth, i);
  return Keep(buffer);
}

const char* IntegerToStringRightJustified(std::int32_t i, std::int32_t minwidth,
                                          std::int32_t precision) {
  CheckWidthAndPrecision(minwidth, precision);
  char buffer[FormatBufferSize];
  (void)std::snprintf(buffer, sizeof buffer, "%*.*d", minwidth, precision, i);
  return Keep(buffer);
}

const char* BooleanToString(std::int32_t b, std::int32_t leftJustified, std::int32_t minwidth) {
  CheckWidth(minwidth);
  char buffer[FormatBufferSize];
  const char* text = b ? "true" : "false";
  if (leftJustified)
    (void)std::snprintf(buffer, sizeof buffer, "%-*s", minwidth, text);
  else
    (void)std::snprintf(buffer, sizeof buffer, "%*s", minwidth, text);
  return Keep(buffer);
}

const char* RealToStringFormat(double x, const char* format) {
  RuntimeAssert(IsRealConversion(format), "format is one conversion of a Real",
                "Bad format for the String of a Real");
  const char* composed = StringConcat("%", format);
  char buffer[FormatBufferSize];
  // The composed format has just been checked to hold one double conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, sizeof buffer, composed, x);
#pragma GCC diagnostic pop
  RuntimeAssert(n >= 0 && n <= FormatResultLimit, "buf[99]=='\\0'", "");
  return CopyToSimpleString(buffer, std::size_t(n));
}

const char* EnumerationToString(std::int32_t x, std::int32_t leftJustified, std::int32_t minwidth,
                                StringArray names) {
  CheckWidth(minwidth);
  RuntimeAssert(names.ndims == 1 && x >= 1 && x <= names.dims[0],
                "names.ndims==1 && x>=1 && x<=names.dims[0]", "");
  // Written straight into the result, so that a literal name of any length
  // comes out whole; the padding follows the rules of "%-*s" and "%*s".
  const char* name = names.data[x - 1] != nullptr ? names.data[x - 1] : "";
  const std::size_t len = std::strlen(name);
  const std::size_t width = std::size_t(minwidth < 0 ? -minwidth : minwidth);
  const std::size_t total = std::max(len, width);
  char* s = AllocateText(total);
  const bool left = leftJustified != 0 || minwidth < 0;
  const std::size_t pad = total - len;
  std::memset(left ? s + len : s, ' ', pad);
  std::memcpy(left ? s : s + pad, name, len);
  s[total] = '\0';
  return s;
}

const char* KeepStringStatic(const char* s) {
  if (!InSimpleStringArea(FindThreadState(), s)) return s;
  const std::size_t len = std::strlen(s);
  char* copy = len < std::size_t(StaticStringAreaSize)
                   ? AllocStaticString(static_cast<std::int32_t>(len))
                   : nullptr;
  if (copy == nullptr) NoRoom("startstringmarkNon+len+1<EndstringNon");
  std::memcpy(copy, s, len + 1);
  return copy;
}

StringArray StringArrayKeepStatic(StringArray a) {
  for (const char*& text : Elements(a)) text = KeepStringStatic(text);
  return a;
}

// The slots are the block's own fields, so a copied block needs no table of
// addresses to be refilled: there is nothing to initialise.
std::int32_t InitStringSlots(InstanceModelData&) { return 0; }

void SetStringVariable(InstanceModelData& block, const char* s, std::int32_t i) {
  if (i < 0 || i >= StringVariableCount) {
    RuntimeMessage("Internal error in String handling.");
    return;
  }
  if (s == nullptr) s = "";
  char* slot = block.stringVariables[i];
  constexpr std::size_t Room = StringVariableSize - 1;
  const std::size_t n = strnlen(s, Room);
  const bool truncated = n == Room && s[Room] != '\0';
  std::memmove(slot, s, n);  // s may be the slot's own text
  slot[n] = '\0';
  if (truncated) {
    RuntimeMessage("Truncated string variable to");
    RuntimeMessage(slot);
  }
}

void SetStringVariables(InstanceModelData& block, StringArray a, std::int32_t i) {
  const std::int64_t n = CountElements(a);
  if (i < 0 || i + n > StringVariableCount) {
    RuntimeMessage("Internal error in String array handling.");
    return;
  }
  for (std::int64_t k = 0; k < n; ++k)
    SetStringVariable(block, a.data[k], static_cast<std::int32_t>(i + k));
}

const char* GetStringVariable(InstanceModelData& block, std::int32_t i) {
  if (i < 0 || i >= StringVariableCount) return "";
  return block.stringVariables[i];
}

}  // namespace velkor

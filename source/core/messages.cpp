// Runtime messages and assertions, and the thread's message route.
#include "core/messages.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/c_locale.hpp"
#include "core/error_report.hpp"

namespace velkor {

// Carries text from the runtime to the host through the message route in the calling thread's
// state, and turns failed checks into model errors. The printing functions ask MessageWanted
// first, format into a local buffer and end in DeliverMessage, which tests the route again because
// it is also called directly. Errors take another path: they go to RaiseModelError, which reports
// and throws. A thread without a state record or a deliver function gets no messages, but its
// errors still throw.
bool MessageWanted(MessageKind kind) {
  const RuntimeThreadState* state = FindThreadState();
  if (!state || !state->messageRoute.deliver) return false;
  return kind != MessageKind::Information || !state->messageRoute.dropInformation;
}

void DeliverMessage(MessageKind kind, const char* text) {
  const RuntimeThreadState* state = FindThreadState();
  if (!state || !state->messageRoute.deliver) return;
  const MessageRoute& route = state->messageRoute;
  if (kind == MessageKind::Information && route.dropInformation) return;
  route.deliver(route.context, kind, NullToEmpty(text));
}

void DeferMessage(const char* text) {
  const RuntimeThreadState* state = FindThreadState();
  // Deferred lines count as information, so the switch that drops information drops them too.
  if (!state || !state->messageRoute.defer || state->messageRoute.dropInformation) return;
  state->messageRoute.defer(state->messageRoute.context, NullToEmpty(text));
}

MessageKind KindOfLevel(std::int32_t level) {
  if (level == 0) return MessageKind::Information;
  // Every level other than 0 and 1, negative ones included, is an error.
  return level == 1 ? MessageKind::Warning : MessageKind::Error;
}

double RuntimeError(const char* text) { RaiseModelError(text); }

void FormatAssertion(char (&line)[AssertionTextSize], const char* conditionText,
                     const char* message) {
  // Both parts are cut so that the text always fits.
  (void)std::snprintf(line, sizeof line, "  %.400s\n  Failed condition: %.400s\n",
                      NullToEmpty(message), NullToEmpty(conditionText));
}

void RuntimeAssertFailed(const char* conditionText, const char* message) {
  char line[AssertionTextSize];
  FormatAssertion(line, conditionText, message);
  RaiseModelError(line);
}

void RuntimeAssert(int condition, const char* conditionText, const char* message) {
  // Passing the check costs only this test; the text is formatted on failure alone.
  if (!condition) RuntimeAssertFailed(conditionText, message);
}

void RuntimeMessage(const char* text) { DeliverMessage(MessageKind::Information, text); }

void RuntimeMessageReal(const char* text, double value) { ReportValue(0, text, value); }

void RuntimeMessageInteger(const char* text, std::int32_t value) {
  if (!MessageWanted(MessageKind::Information)) return;
  char line[208];
  (void)std::snprintf(line, sizeof line, "%.160s %i", NullToEmpty(text), value);
  RuntimeMessage(line);
}

void PrintMatrixElement(const char* name, std::int32_t i, std::int32_t j, double value) {
  if (!MessageWanted(MessageKind::Information)) return;
  // The longest line fits: 2 blanks, 160 of name, 11 for each index, 7 for brackets and
  // separators, 13 for the value and the terminator make 205.
  char line[208];
  (void)std::snprintf(line, sizeof line, "  %.160s[%i, %i] = %G", NullToEmpty(name), i, j, value);
  RuntimeMessage(line);
}

void PrintRealVector(const char* name, const double* values, std::int32_t count) {
  if (!MessageWanted(MessageKind::Information)) return;
  constexpr std::size_t LineSize = 2000;
  constexpr const char* Cut = "...}";
  char line[LineSize];
  int used = std::snprintf(line, LineSize, "%.160s = {", NullToEmpty(name));
  std::size_t at = static_cast<std::size_t>(used);
  if (!values) count = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    char number[40];
    // The separator is part of the number's text, so n counts it and the room check below covers
    // both.
    const int n = std::snprintf(number, sizeof number, "%s%G", k ? ", " : "", values[k]);
    // Keep room for ", ...}" and the terminator after every value we add.
    if (at + static_cast<std::size_t>(n) + std::strlen(", ") + std::strlen(Cut) + 1 > LineSize) {
      (void)std::snprintf(line + at, LineSize - at, "%s%s", k ? ", " : "", Cut);
      RuntimeMessage(line);
      return;
    }
    // Copies the terminator too, so the line is a complete string after each value. With 1980
    // characters used, a 13-character piece just passes the check (1980 + 13 + 2 + 4 + 1 = 2000),
    // and the cut mark still fits behind it; a 14-character piece ends the line instead.
    std::memcpy(line + at, number, static_cast<std::size_t>(n) + 1);
    at += static_cast<std::size_t>(n);
  }
  (void)std::snprintf(line + at, LineSize - at, "}");
  RuntimeMessage(line);
}

std::int32_t ElementIndex(std::int32_t n, const std::int32_t* sizes,
                          const std::int32_t* subscripts) {
  std::int64_t offset = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t j = subscripts[k];
    const std::int32_t dim = sizes[k];
    // Checked before use: the first subscript out of range throws, so none enters the offset.
    RuntimeAssert((j >= 1) && (j <= dim), "(j>=1)&&(j<=dim)", "Index out of bounds");
    // Each step scales the offset so far by the next size. Sizes {3, 4} with subscripts {2, 3}
    // give 0 * 3 + 1 = 1, then 1 * 4 + 2 = 6.
    offset = offset * dim + (j - 1);
  }
  return static_cast<std::int32_t>(offset);
}

}  // namespace velkor

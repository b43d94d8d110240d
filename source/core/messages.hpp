// Runtime messages and assertions: the outlets through which the array
// runtime, the string functions, the kernel's services and generated code
// report. Errors become model errors (see error_report.hpp): they print the
// report and throw ModelError to the driver's trap. Information lines go out
// through the calling thread's MessageRoute; with none installed, or with the
// host's logging off, they are dropped without being formatted.
//
// Numbers here follow the process's current locale. Every variable text is
// bounded by the formats (160 characters in information lines, 400 in an
// assertion), so the fixed buffers cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/thread_state.hpp"

namespace velkor {

// Whether a message of `kind` would reach the host now: a route is
// installed on this thread and, for information, the host's logging is on.
// Callers test it before they format anything.
bool MessageWanted(MessageKind kind);
// Passes `text` through the thread's route at once; dropped without one.
void DeliverMessage(MessageKind kind, const char* text);
// Hands `text` to the route's deferred outlet; dropped without one.
void DeferMessage(const char* text);
// The kind of a message level: 0 information, 1 warning, others error.
MessageKind KindOfLevel(std::int32_t level);

// Reports `text` as a model error; never returns. Typed Real so that
// generated code can use it inside an expression.
[[noreturn]] double RuntimeError(const char* text);

// When `condition` is 0: the error "  <message>\n  Failed condition: <text>\n"
// (each part cut to 400 characters); otherwise nothing.
void RuntimeAssert(int condition, const char* conditionText, const char* message);
// RuntimeAssert with a false condition, for callers that need to say so.
[[noreturn]] void RuntimeAssertFailed(const char* conditionText, const char* message);

// The text of a failed assertion, as RuntimeAssert and Modelica's assert
// report it.
inline constexpr std::size_t AssertionTextSize = 1008;
void FormatAssertion(char (&line)[AssertionTextSize], const char* conditionText,
                     const char* message);

// One information line, passed on at once.
void RuntimeMessage(const char* text);
// "<text> <value>" with the value in "%.16G".
void RuntimeMessageReal(const char* text, double value);
// "<text> <value>".
void RuntimeMessageInteger(const char* text, std::int32_t value);
// "  <name>[i, j] = <value>" with the value in "%G".
void PrintMatrixElement(const char* name, std::int32_t i, std::int32_t j, double value);
// "<name> = {v1, v2, ...}" in one line of at most 1999 characters; a line
// that would be longer ends with ", ...}" after the values that fit.
void PrintRealVector(const char* name, const double* values, std::int32_t count);

// The zero-based row-major offset of the element at 1-based `subscripts` in
// an array of `sizes` (the last subscript varies fastest); 0 for no
// subscripts. A subscript outside 1 to its size raises "Index out of bounds"
// with the condition "(j>=1)&&(j<=dim)". Sizes and subscripts have the same
// count.
std::int32_t ElementIndex(std::int32_t n, const std::int32_t* sizes,
                          const std::int32_t* subscripts);

template <class... Subscripts>
requires(std::is_integral_v<Subscripts>&&...) std::int32_t
    ElementIndex(std::int32_t n, const std::int32_t* sizes, Subscripts... subscripts) {
  const std::int32_t list[sizeof...(Subscripts) + 1] = {static_cast<std::int32_t>(subscripts)...,
                                                        0};
  RuntimeAssert(n == static_cast<std::int32_t>(sizeof...(Subscripts)), "n==number of subscripts",
                "Index out of bounds");
  return ElementIndex(n, sizes, static_cast<const std::int32_t*>(list));
}

}  // namespace velkor

/*
 * Formats reports of failed arithmetic and does two small calculations. Both reports build a
 * bounded text on the stack and pass it to the runtime; solveScalar divides and turns to the
 * singular-system report only for a zero coefficient, while RealModulo uses none of the others.
 */
#include "filters/runtime_functions.hpp"

#include <cmath>
#include <cstdio>

#include "core/messages.hpp"

namespace velkor {
namespace {

// Passing a null pointer to %s is undefined, so a missing text prints as nothing.
const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void ReportDomainError(const char* argumentText, double value, const char* functionName) {
  char text[1008];
  // The precisions keep every part within the buffer.
  (void)std::snprintf(text, sizeof text, "\nModel error - %.200s (%.400s) = %.200s (%g)\n",
                      orEmpty(functionName), orEmpty(argumentText), orEmpty(functionName), value);
  RuntimeError(text);
}

double RealModulo(double a, double b) {
  // Flooring sets this apart from std::fmod for mixed signs: -1 mod 2 has q = -0.5, floor -1 and
  // result 1, where fmod gives -1.
  const double q = a / b;
  return a - std::floor(q) * b;
}

void ReportSingularScalarSystem(const char* variableName, const char* numeratorText,
                                const char* denominatorText, double numeratorValue,
                                double denominatorValue, std::int32_t flags) {
  // Either text is a short literal, which is why it needs no precision in the format below.
  const char* message = (flags & SingularAlways) != 0
                            ? "Scalar system is always singular, it may be possible to evaluate "
                              "parameters to avoid this,"
                            : "Singular inconsistent scalar system";
  char text[1008];
  (void)std::snprintf(text, sizeof text, "Error: %s for %.400s = (%.200s)/(%.200s) = %g/%g",
                      message, orEmpty(variableName), orEmpty(numeratorText),
                      orEmpty(denominatorText), numeratorValue, denominatorValue);
  // RuntimeError does not return, so the information line is reached only without SingularIsError.
  if ((flags & SingularIsError) != 0) RuntimeError(text);
  RuntimeMessage(text);
}

double solveScalar(const char* variableName, const char* numeratorText, const char* denominatorText,
                   double numerator, double coefficient) {
  if (coefficient != 0) return numerator / coefficient;
  ReportSingularScalarSystem(variableName, numeratorText, denominatorText, numerator, coefficient,
                             SingularAlways | SingularIsError);
  return 0;  // not reached: the report unwinds
}

}  // namespace velkor

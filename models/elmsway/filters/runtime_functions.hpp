// Three small runtime functions of the continuous-time units: the report of
// an elementary function called outside its domain, Modelica's mod on Reals,
// and the report of a scalar linear equation whose coefficient is zero.
// The reports format into a local buffer and pass it to the runtime's
// outlets: RuntimeError (a model error that unwinds to the driver's trap) or
// RuntimeMessage (one information line, then the caller goes on).
#pragma once

#include <cstdint>

namespace velkor {

// "\nModel error - <function> (<argument text>) = <function> (<value>)\n" as
// a model error; never returns. The argument text is cut to 400 characters,
// the function name to 200.
[[noreturn]] void ReportDomainError(const char* argumentText, double value,
                                    const char* functionName);

// a - floor(a / b) * b: the result takes the sign of b; b = 0 gives NaN.
double RealModulo(double a, double b);

// Bits of the flags of ReportSingularScalarSystem.
enum SingularSystemFlag : std::int32_t {
  SingularAlways = 1,   // the "always singular" text, else the "inconsistent" one
  SingularIsError = 2,  // a model error (no return), else an information line
};

// "Error: <message> for <variable> = (<numerator>)/(<denominator>) = n/d"
// with the variable cut to 400 characters and the two texts to 200. With
// SingularIsError in `flags` it does not return.
void ReportSingularScalarSystem(const char* variableName, const char* numeratorText,
                                const char* denominatorText, double numeratorValue,
                                double denominatorValue, std::int32_t flags);

// x := numerator / coefficient, or the singular-system error naming the
// texts when the coefficient is exactly 0 (a NaN coefficient is divided).
double solveScalar(const char* variableName, const char* numeratorText, const char* denominatorText,
                   double numerator, double coefficient);

}  // namespace velkor

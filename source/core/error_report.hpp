// Error, warning, assert and terminate reporting for generated code and the
// runtime. Every report line is one message at the report's level through
// the calling thread's MessageRoute (levels: 0 information, 1 warning,
// 2 error). A model error prints its report (unless the run settings carry
// SuppressMessages), empties the stack of function names, sets the current
// block's errorFlag to 1 and throws ModelError, which only the driver's trap
// catches; so these calls are made only while a model call runs.
//
// "The current block" is the calling thread's currentInstance. Without one,
// CurrentTime reads 0 and TerminalFlag is null: nothing is recorded in a
// block, but the report and the unwinding happen all the same.
#pragma once

#include <cstdint>

namespace velkor {

struct InstanceModelData;
struct RuntimeThreadState;

// Values this file writes into a block's errorFlag (the pending QiErr).
enum ErrorFlagValue : std::int32_t {
  ErrorFlagModelError = 1,
  ErrorFlagStopRequested = -998,
  ErrorFlagTerminate = -999,
};

// One line at `level`, passed on at once.
void ReportMessage(std::int32_t level, const char* text);
// An information line held in front of the host's next message.
void ReportMessageDeferred(const char* text);
// "<text> <value>" (text cut to 160 characters, value in "%.16G").
void ReportValue(std::int32_t level, const char* text, double value);

// The model-error report: the header line with the time, the text and the
// stack of function names, innermost first. Level 1 (warning) returns 0.0 and
// the call goes on; any other level unwinds (see [[noreturn]] RaiseModelError).
double ReportModelError(const char* text, std::int32_t level);
// ReportModelError at level 2.
[[noreturn]] void RaiseModelError(const char* text);
// RaiseModelError for an error that no other values of the unknowns cure:
// the driver gives the evaluation up at once instead of retrying it.
[[noreturn]] void RaiseLastingModelError(const char* text);

// Time of the current block; 0 without one.
double CurrentTime();
// Address of the current block's errorFlag; null without one.
std::int32_t* TerminalFlag();

// Modelica's assert: nothing when `condition` is non-zero. Level 1 reports a
// warning, at most once when `onceFlag` is given; other levels raise the
// error. The text is "  <message>\n  Failed condition: <text>\n".
void ModelAssert(int condition, const char* conditionText, const char* message, std::int32_t level,
                 std::int32_t* onceFlag);
// RuntimeMessageReal; returns 0.
std::int32_t PrintValue(const char* text, double value);
// "  Variable <name> = <value> at time <time>" as information; returns 1.0.
double LogVariableChange(const char* name, double value, double time);

// Division guards: generated code divides when the denominator is non-zero
// and calls these otherwise. They raise "\nModel error - division by zero:
// (<num>) / (<den>) = (<n>) / (<d>)\n" and never return.
[[noreturn]] double ReportDivisionByZero(const char* numeratorText, double numerator,
                                         const char* denominatorText, double denominator);
[[noreturn]] double ReportReciprocalOfZero(const char* denominatorText, double denominator);

// Modelica's terminate: once per block, logs "Simulation successfully
// terminated" and the message and sets errorFlag to QiErrTerminate.
void TerminateSimulation(const char* message);
// errorFlag := QiErrStopRequested.
void MarkStopRequested();
// Releases all scratch memory of the thread and empties its function stack
// (state word 0); run after statements that used temporaries.
void ResetMarksAndStack();
// The same with the calling thread's record when the caller has it at hand
// (the model call carries it); null looks it up.
void ResetMarksAndStack(RuntimeThreadState* state);

// Processor time: mode 0 reads the clock in milliseconds (stored at `start`
// when given) and returns it; other modes return the seconds since `*start`.
// A hook, when set, answers instead.
using ElapsedTimeHook = double (*)(double* start, std::int32_t mode);
void SetElapsedTimeHook(ElapsedTimeHook hook);
double ElapsedTime(double* start, std::int32_t mode);
// The first call returns the clock reading; later calls the seconds since.
double ElapsedSinceFirstCall();

// Logs a matrix (column-major with leading dimension `leading`) as lines
// "{v, v, ...}", broken before they pass 200 characters; the name is cut to
// 200 characters.
void PrintMatrix(const char* name, const double* values, std::int32_t rows, std::int32_t columns,
                 std::int32_t leading);
// Fills column (*column + 1) of a column-major pointer table with the first
// n source pointers (null beyond the source count) and increments *column;
// returns n.
std::int32_t FillPointerColumn(const void** table, std::int32_t leading, std::int32_t n,
                               std::int32_t* column, const void* const* source,
                               std::int32_t sourceCount);

}  // namespace velkor

// Error, warning, assert and terminate reporting, and the end-of-statement
// release of scratch memory.
// Every variable text is cut by its format, so that each line fits its
// buffer and the counts of the formatting need no check.
#include "core/error_report.hpp"

#include <atomic>
#include <cstdio>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/model_error.hpp"
#include "core/runtime_context.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "platform/lock.hpp"
#include "platform/processor_clock.hpp"

namespace velkor {

namespace {

// Turns a failed check in a model into report lines, an error flag in the current block and a C++
// exception. printReport writes the lines and empties the function stack; ReportModelError and
// RaiseLastingModelError then set the flag and throw, and the assertion and division helpers lead
// to them. Lines leave through DeliverMessage, so the thread's route decides whether they are
// seen. Block and function stack belong to the calling thread, whereas the clock hook and the
// first-call start time are shared by all threads.
std::atomic<ElapsedTimeHook> elapsedTimeHook{nullptr};

bool messagesSuppressed() {
  // Without a settings array nothing is suppressed.
  const std::int32_t* iuser = RunningIuser();
  return iuser && (iuser[RunSettings] & SuppressMessages) != 0;
}

// Prints the report lines and empties the stack of function names.
void printReport(const char* text, std::int32_t level) {
  RuntimeThreadState* state = FindThreadState();
  // Suppression silences the text only: the stack is still emptied, so old names cannot turn up in
  // a later report, and the callers still set the flag and throw.
  if (messagesSuppressed()) {
    if (state) state->functionStack = nullptr;
    return;
  }
  ReportValue(level,
              level == 1 ? "Warning: The following was detected at time:"
                         : "Error: The following error was detected at time:",
              CurrentTime());
  ReportMessage(level, text);
  if (!state || !state->functionStack) return;
  ReportMessage(level, "The stack of functions is:");
  // Each frame is unlinked once its name is out, so the loop ends with the same null stack that
  // the suppressed path sets directly.
  while (const FunctionFrame* frame = state->functionStack) {
    ReportMessage(level, NullToEmpty(frame->name));
    state->functionStack = frame->previous;
  }
}

}  // namespace

void ReportMessage(std::int32_t level, const char* text) {
  DeliverMessage(KindOfLevel(level), text);
}

void ReportMessageDeferred(const char* text) { DeferMessage(text); }

void ReportValue(std::int32_t level, const char* text, double value) {
  if (!MessageWanted(KindOfLevel(level))) return;
  // 160 characters of text, a blank, at most 23 for the number (as in -1.234567890123456E-308) and
  // the terminator make 185.
  char line[208];
  (void)std::snprintf(line, sizeof line, "%.160s %.16G", NullToEmpty(text), value);
  ReportMessage(level, line);
}

double ReportModelError(const char* text, std::int32_t level) {
  printReport(text, level);
  // Only level 1 comes back to the caller, with the block's flag untouched. Level 0 throws like
  // level 2, although its lines go out as information.
  if (level == 1) return 0.0;
  if (std::int32_t* flag = TerminalFlag()) *flag = ErrorFlagModelError;
  throw ModelError{};
}

void RaiseModelError(const char* text) {
  ReportModelError(text, 2);
  throw ModelError{};  // not reached: level 2 always throws
}

// Repeats the steps of ReportModelError instead of calling it, because that function throws a
// ModelError without the lasting mark.
void RaiseLastingModelError(const char* text) {
  printReport(text, 2);
  if (std::int32_t* flag = TerminalFlag()) *flag = ErrorFlagModelError;
  throw ModelError{.lasting = true};
}

double CurrentTime() {
  const InstanceModelData* block = CurrentInstance();
  return block ? block->time : 0.0;
}

std::int32_t* TerminalFlag() {
  InstanceModelData* block = CurrentInstance();
  return block ? &block->errorFlag : nullptr;
}

void ModelAssert(int condition, const char* conditionText, const char* message, std::int32_t level,
                 std::int32_t* onceFlag) {
  if (condition) return;
  // Any level but 1 ends here as a level 2 error, and onceFlag is neither read nor set on this
  // path.
  if (level != 1) RuntimeAssertFailed(conditionText, message);
  if (onceFlag && *onceFlag == 1) return;
  // Set before the report, so later failures with the same flag return without formatting. Just
  // the value 1 counts as already reported.
  if (onceFlag) *onceFlag = 1;
  char line[AssertionTextSize];
  FormatAssertion(line, conditionText, message);
  ReportModelError(line, 1);
}

std::int32_t PrintValue(const char* text, double value) {
  RuntimeMessageReal(text, value);
  return 0;
}

double LogVariableChange(const char* name, double value, double time) {
  // The result is 1.0 whether or not the line is logged, so an expression using it does not depend
  // on the logging state.
  if (!MessageWanted(MessageKind::Information)) return 1.0;
  char line[1008];
  (void)std::snprintf(line, sizeof line, "  Variable %.400s = %g at time %g", NullToEmpty(name),
                      value, time);
  RuntimeMessage(line);
  return 1.0;
}

// Formats without asking MessageWanted, since the error must be raised even when nobody receives
// the text. No return statement is needed because RuntimeError always throws.
double ReportDivisionByZero(const char* numeratorText, double numerator,
                            const char* denominatorText, double denominator) {
  char line[1008];
  (void)std::snprintf(
      line, sizeof line, "\nModel error - division by zero: (%.400s) / (%.400s) = (%g) / (%g)\n",
      NullToEmpty(numeratorText), NullToEmpty(denominatorText), numerator, denominator);
  RuntimeError(line);
}

double ReportReciprocalOfZero(const char* denominatorText, double denominator) {
  // Reports 1/x as an ordinary quotient: for a denominator text "x" with value 0 the line ends in
  // "(1.0) / (x) = (1) / (0)".
  ReportDivisionByZero("1.0", 1.0, denominatorText, denominator);
}

void TerminateSimulation(const char* message) {
  std::int32_t* flag = TerminalFlag();
  // The flag doubles as the once-per-block mark. Without a block there is no mark, and each call
  // logs both lines. Nothing is thrown here: the caller runs on, and the request is visible only
  // in the flag.
  if (flag && *flag == ErrorFlagTerminate) return;
  RuntimeMessage("Simulation successfully terminated");
  RuntimeMessage(message);
  if (flag) *flag = ErrorFlagTerminate;
}

void MarkStopRequested() {
  if (std::int32_t* flag = TerminalFlag()) *flag = ErrorFlagStopRequested;
}

void ResetMarksAndStack() { ResetMarksAndStack(nullptr); }

void ResetMarksAndStack(RuntimeThreadState* state) {
  // One look-up of the thread's record for both, and none for a model call
  // that brought it: the equations run this after every section.
  if (!state) state = FindThreadState();
  if (!state) return;
  ResetMarksOf(*state);
  state->functionStack = nullptr;
  state->stateWord = 0;
}

// A null hook brings the processor clock back.
void SetElapsedTimeHook(ElapsedTimeHook hook) { elapsedTimeHook.store(hook); }

double ElapsedTime(double* start, std::int32_t mode) {
  // The hook is loaded once into a local, so the pointer tested is the pointer called even if
  // another thread replaces it in between.
  if (ElapsedTimeHook hook = elapsedTimeHook.load()) return hook(start, mode);
  double clock = cpuClock();
  if (clock < 0) clock = 0;  // no processor clock: time stands still
  if (mode == 0) {
    if (start) *start = clock;
    return clock;
  }
  // Milliseconds become seconds: a start of 1500 and a clock of 4000 give 2.5. A null start counts
  // from clock reading 0.
  return 0.001 * (clock - (start ? *start : 0.0));
}

double ElapsedSinceFirstCall() {
  static Lock lock;
  static bool started = false;
  static double start = 0;
  // Start time and flag are shared by all threads; the lock lets exactly one call take the start,
  // and later calls wait until it is stored.
  LockHold hold(lock);
  if (!started) {
    started = true;
    // This first result is in milliseconds, unlike the seconds returned below, unless a hook
    // defines its own units.
    return ElapsedTime(&start, 0);
  }
  return ElapsedTime(&start, 1);
}

void PrintMatrix(const char* name, const double* values, std::int32_t rows, std::int32_t columns,
                 std::int32_t leading) {
  if (!MessageWanted(MessageKind::Information)) return;
  constexpr std::size_t LineSize = 300;
  constexpr std::size_t BreakAfter = 200;
  char line[LineSize];
  (void)std::snprintf(line, LineSize, "%.200s = {", NullToEmpty(name));
  RuntimeMessage(line);
  RuntimeMessage("");
  // A null matrix still prints its heading and closing lines, just without rows.
  if (!values) rows = 0;
  for (std::int32_t i = 1; i <= rows; ++i) {
    std::size_t at = static_cast<std::size_t>(std::snprintf(line, LineSize, "{"));
    for (std::int32_t j = 1; j <= columns; ++j) {
      // Column-major access: with leading 3, row 1 of column 2 is values[3]. The product is formed
      // in ptrdiff_t so that it does not overflow 32 bits.
      const double v = values[static_cast<std::ptrdiff_t>(j - 1) * leading + (i - 1)];
      // One value with its separator is at most 2 + 24 characters.
      at += static_cast<std::size_t>(
          std::snprintf(line + at, LineSize - at, "%s%G", j > 1 ? ", " : "", v));
      // The break is tested after a value is added, so a piece may pass 200 by that one value,
      // which the 300-character buffer allows for. After the last column there is no break, which
      // keeps the closing brace on the line of the last value.
      if (at > BreakAfter && j < columns) {
        RuntimeMessage(line);
        at = 0;
        line[0] = '\0';
      }
    }
    (void)std::snprintf(line + at, LineSize - at, i < rows ? "}, " : "}");
    RuntimeMessage(line);
  }
  RuntimeMessage("");
  RuntimeMessage("};");
}

std::int32_t FillPointerColumn(const void** table, std::int32_t leading, std::int32_t n,
                               std::int32_t* column, const void* const* source,
                               std::int32_t sourceCount) {
  if (!table || !column) return n;
  // The counter moves first, so it holds the 1-based number of the column being filled. Starting
  // from 1 with leading 4, it becomes 2 and the entries go to table[4] onwards. The caller
  // provides room for that column.
  ++*column;
  const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(*column - 1) * leading;
  for (std::int32_t k = 0; k < n; ++k)
    table[base + k] = (source && k < sourceCount) ? source[k] : nullptr;
  return n;
}

}  // namespace velkor

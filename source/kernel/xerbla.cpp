// Our error hook of the LAPACK and BLAS routines, and the check of their
// info results. The archives carry a hook of their own that prints through
// the Fortran runtime and stops the process; this one takes its place: it
// reports through the runtime and returns, and the routine then returns
// info < 0 to its caller.
#include <cstdio>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/runtime_context.hpp"
#include "kernel/lapack.hpp"

namespace velkor {

namespace {

constexpr int RoutineNameLimit = 32;

// A Fortran text is blank-padded and has no terminator.
int trimmedLength(const char* text, lapack::Length length) {
  int n = length < lapack::Length(RoutineNameLimit) ? int(length) : RoutineNameLimit;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return n;
}

}  // namespace

namespace lapack {

extern "C" void xerbla_(const char* routine, const int* argument, Length routineLength) {
  if (!MessageWanted(MessageKind::Error)) return;
  const int n = routine ? trimmedLength(routine, routineLength) : 0;
  char line[128];
  (void)std::snprintf(line, sizeof line,
                      "Linear algebra routine %.*s: argument %d has an illegal value", n,
                      routine ? routine : "", argument ? *argument : 0);
  ReportMessage(LevelError, line);
}

}  // namespace lapack

void CheckRoutineInfo(const char* routine, int info) {
  if (info >= 0) return;
  char line[128];
  (void)std::snprintf(line, sizeof line, "Linear system solver: %.40s rejected argument %d",
                      routine, -info);
  RuntimeError(line);
}

}  // namespace velkor

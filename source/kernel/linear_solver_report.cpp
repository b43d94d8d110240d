// The driver's entries of the linear-system solver: the core with the
// driver's tolerance, and the report of a singular system to the message
// sink (warning level, so that it goes wherever the sink is configured).
#include <cstring>

#include "core/c_locale.hpp"
#include "core/runtime_context.hpp"
#include "kernel/linear_solver.hpp"

namespace velkor {

namespace {

// Tied to the "%.140s" in reportFreeUnknowns, so change both together. The 8 extra bytes of that
// buffer hold "..." (3), " = " (3) and the terminator (1).
constexpr std::size_t NameLimit = 140;

// The sink is given an explicit length, counted here without the terminator; the overloads below
// also pass their value by address.
void line(const char* text) {
  CountedMessage(LevelWarning, text, static_cast<std::int32_t>(std::strlen(text)));
}
void line(const char* text, double value) {
  CountedMessageReal(LevelWarning, text, &value, static_cast<std::int32_t>(std::strlen(text)));
}
void line(const char* text, std::int32_t value) {
  CountedMessageInteger(LevelWarning, text, &value, static_cast<std::int32_t>(std::strlen(text)));
}

// A minimum-norm solution is reported when the caller's switch is exactly 1 and the run flag is
// set too. Any other unsolved result is reported whatever the switches say, because it ends in an
// error.
bool wanted(std::int32_t result, std::int32_t reportMinimumNorm, std::int32_t runFlags) {
  if (result == SystemSolved) return false;
  if (result == MinimumNormSolution)
    return reportMinimumNorm == 1 && (runFlags & ReportSingularSystems) != 0;
  return true;
}

// Runs after the solve, so b[i] is what the solver left for the unknown. An entry of `free` other
// than 1 is passed over.
void reportFreeUnknowns(std::int32_t n, const double* b, const std::int32_t* free,
                        const char* const* names) {
  if (names) {
    line("... Variables which cannot be uniquely computed:");
    for (std::int32_t i = 0; i < n; ++i) {
      if (free[i] != 1) continue;
      const char* name = NullToEmpty(names[i]);
      // The counted line drops the blank after "=" and puts one before the value.
      char text[NameLimit + 8];
      CLocaleSnprintf(text, sizeof text, "%.140s%s = ", name,
                      std::strlen(name) > NameLimit ? "..." : "");
      line(text, b[i]);
    }
  } else {
    line("...    Variables X(i) which cannot be uniquely computed:");
    // Without names the unknowns are numbered from 1: free[0] == 1 prints 1.
    for (std::int32_t i = 0; i < n; ++i)
      if (free[i] == 1) line("...", i + 1);
  }
}

}  // namespace

void LinearSystemSolveChecked(std::int32_t systemNumber, std::int32_t flags, const double* a,
                              std::int32_t lda, std::int32_t n, double* b, const double* x0,
                              double time, std::int32_t reportMinimumNorm, std::int32_t runFlags,
                              double* work, std::int32_t* intWork, std::int32_t* state,
                              const char* const* names, std::int32_t* error,
                              const std::int32_t* options, const double* residualScale) {
  // A null `options` selects the normal tolerance.
  const double tol =
      options && options[UseLooseTolerance] != 0 ? LooseSolverTolerance : SolverTolerance;
  *error = 0;
  std::int32_t result = SystemSolved;
  // The solver gets intWork from its start and `free` from entry n + 1, so the array needs at
  // least 2n + 1 entries. With n = 3, `free` is intWork[4] to intWork[6].
  std::int32_t* const free = intWork + n + 1;
  LinearSystemSolve(flags, a, lda, n, b, x0, tol, intWork, work, free, state, &result, systemNumber,
                    names, options, residualScale);
  // Returning here leaves *error at 0, also for a minimum-norm solution that nobody asked to hear
  // about.
  if (!wanted(result, reportMinimumNorm, runFlags)) return;
  if (result == MinimumNormSolution)
    line("... System of equations is singular at Time = ", time);
  else
    line("LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = ", time);
  line("...    Linear system of equations number = ", systemNumber);
  reportFreeUnknowns(n, b, free, names);
  // A minimum-norm solution counts as success even when reported; the other branch is the one
  // place where *error becomes 1.
  if (result == MinimumNormSolution) {
    line("... Simulation continues with minimum norm solution.");
  } else {
    line("... NOT ACCEPTING SINCE TOO LARGE RESDIUAL");
    *error = 1;
  }
}

void LinearSystemSolveDefault(std::int32_t systemNumber, std::int32_t flags, const double* a,
                              std::int32_t lda, std::int32_t n, double* b, double time,
                              std::int32_t reportMinimumNorm, std::int32_t runFlags, double* work,
                              std::int32_t* intWork, std::int32_t* state, std::int32_t* error) {
  // With no names and no options, free unknowns are listed by number and the normal tolerance
  // applies.
  LinearSystemSolveChecked(systemNumber, flags, a, lda, n, b, nullptr, time, reportMinimumNorm,
                           runFlags, work, intWork, state, nullptr, error, nullptr, nullptr);
}

}  // namespace velkor

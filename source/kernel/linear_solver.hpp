// Dense linear systems A x = b of generated model code (n unknowns, A
// column-major). The solver first tries an LU factorisation, equilibrated on
// request, with a condition estimate; when A is singular or too
// ill-conditioned it falls back to a rank-revealing complete orthogonal
// factorisation and returns the minimum-norm solution (the one nearest a start
// vector when one is given), with residual checks and a list of the unknowns
// that cannot be uniquely computed.
//
// The caller owns the work areas and the state word. A non-zero state keeps
// the factors in the work areas, so that further right-hand sides of the same
// matrix are solved without factorising again; the caller sets it to 0 when
// the matrix changes. A system that cannot be solved is a result (2), not an
// error; only sizes or a workspace the routines reject are model errors.
#pragma once

#include <cstdint>

namespace velkor {

// Bits of the flags argument.
enum LinearSolveFlag : std::int32_t {
  SolveByOrthogonalFactors = 0x1,  // skip the LU attempt: always minimum norm
  EquilibrateSystem = 0x2,
};

// Bits of the state word.
enum LinearSolveState : std::int32_t {
  NoFactors = 0,
  LUFactors = 1,
  OrthogonalFactors = 2,
  FactorKind = 0x3,
  RowsScaled = 0x100,
  ColumnsScaled = 0x200,
  // The orthogonal factors use a rank below the one working precision would
  // allow: a residual failure refactorises with that larger rank.
  LargerRankAvailable = 0x400,
};

enum LinearSolveResult : std::int32_t {
  SystemSolved = 0,
  MinimumNormSolution = 1,  // rank-deficient: one of many solutions
  SystemNotSolved = 2,      // non-finite solution or residual too large
};

// Slots of the options array.
enum LinearSolveOption : std::int32_t {
  UseLooseTolerance = 0,   // non-zero: LooseSolverTolerance
  OnlyReportFailures = 2,  // non-zero: failures are reported, the result stays
};

inline constexpr double SolverTolerance = 2.220446049250313e-09;
inline constexpr double LooseSolverTolerance = 2.220446049250313e-05;

// Bit of the run flags: report minimum-norm solutions too (with
// reportMinimumNorm 1).
inline constexpr std::int32_t ReportSingularSystems = 0x1000;

// Sizes of the work areas for n unknowns.
constexpr std::int64_t LinearSolveWorkSize(std::int64_t n) { return n * (n + 6); }
constexpr std::int64_t LinearSolveIntWorkSize(std::int64_t n) { return 2 * n + 1; }

// The core. b holds the right-hand side on entry and the solution on return;
// x0 (n values, or null) is the start vector; tol decides conditioning and
// rank and is the residual floor. ipiv holds n + 1 values: the pivots or the
// column permutation, then the rank of orthogonal factors. work holds
// LinearSolveWorkSize(n) doubles, iwork n values, which on return mark the
// unknowns that cannot be uniquely computed (1). names (n texts, or null)
// name the unknowns in messages; options (see LinearSolveOption) and
// residualScale (raises the residual threshold of rank-deficient systems)
// may be null. Sets *result; returns 0. Messages are information lines
// formatted in the "C" locale.
std::int32_t LinearSystemSolve(std::int32_t flags, const double* a, std::int32_t lda,
                               std::int32_t n, double* b, const double* x0, double tol,
                               std::int32_t* ipiv, double* work, std::int32_t* iwork,
                               std::int32_t* state, std::int32_t* result, std::int32_t systemNumber,
                               const char* const* names, const std::int32_t* options,
                               const double* residualScale);

// The core with the driver's tolerance (SolverTolerance, or the loose one
// when options ask for it), intWork of LinearSolveIntWorkSize(n) values, and
// a report of a singular system to the message sink (minimum-norm solutions
// only when reportMinimumNorm is 1 and runFlags has ReportSingularSystems).
// *error := 1 when the system was not solved, else 0.
void LinearSystemSolveChecked(std::int32_t systemNumber, std::int32_t flags, const double* a,
                              std::int32_t lda, std::int32_t n, double* b, const double* x0,
                              double time, std::int32_t reportMinimumNorm, std::int32_t runFlags,
                              double* work, std::int32_t* intWork, std::int32_t* state,
                              const char* const* names, std::int32_t* error,
                              const std::int32_t* options, const double* residualScale);

// LinearSystemSolveChecked without start vector, names, options or scale.
void LinearSystemSolveDefault(std::int32_t systemNumber, std::int32_t flags, const double* a,
                              std::int32_t lda, std::int32_t n, double* b, double time,
                              std::int32_t reportMinimumNorm, std::int32_t runFlags, double* work,
                              std::int32_t* intWork, std::int32_t* state, std::int32_t* error);

}  // namespace velkor

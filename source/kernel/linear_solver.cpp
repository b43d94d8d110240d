// The core of the linear-system solver: factorisation (LU, else complete
// orthogonal with a rank estimate), the solve with the kept factors, and the
// checks of the solution and of the residual of a rank-deficient system.
#include "kernel/linear_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "kernel/lapack.hpp"

namespace velkor {

namespace {

using namespace lapack;

constexpr double MachineRankFactor = 2.220446049250313e-16;
constexpr double LargestFinite = std::numeric_limits<double>::max();
constexpr double ResidualScaleFactor = 0.001;
constexpr int One = 1;
constexpr double PlusOne = 1.0;
constexpr double MinusOne = -1.0;
constexpr std::size_t NameLimit = 140;

bool isFinite(double v) { return v > -LargestFinite && v < LargestFinite; }

// The work array: the factors, then blocks of n doubles. The scale factors
// and the Householder factors of the QR (and of the triangular reduction)
// live as long as the factors; the other blocks are scratch of one step each.
struct Workspace {
  Workspace(double* work, std::int32_t n)
      : factors(work),
        conditionScratch(block(work, n, 0)),
        qrTau(block(work, n, 0)),
        trapezoidTau(block(work, n, 1)),
        pivotScratch(block(work, n, 1)),
        minimumVector(block(work, n, 2)),
        maximumVector(block(work, n, 3)),
        savedRhs(block(work, n, 2)),
        residual(block(work, n, 3)),
        rowScale(block(work, n, 4)),
        columnScale(block(work, n, 5)) {}
  static double* block(double* work, std::int32_t n, std::size_t k) {
    return work + std::size_t(n) * std::size_t(n) + k * std::size_t(n);
  }
  double* factors;           // n * n, leading dimension n
  double* conditionScratch;  // blocks 0 to 3, while LU factors are assessed
  double* qrTau;             // block 0
  double* trapezoidTau;      // block 1
  double* pivotScratch;      // blocks 1 to 3, while the QR runs
  double* minimumVector;     // blocks 2 and 3, while the rank is estimated
  double* maximumVector;
  double* savedRhs;  // block 2
  double* residual;  // block 3; first the one-value scratch of the reflectors
  double* rowScale;
  double* columnScale;
};

struct System {
  std::int32_t flags;
  const double* a;
  int lda;
  int n;
  double* b;
  const double* x0;
  double tol;
  int* ipiv;
  int* iwork;
  std::int32_t number;
  const char* const* names;
  bool onlyReport;
  const double* residualScale;
  Workspace w;
};

// An information line, formatted in the "C" locale only when it is wanted.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
  if (!MessageWanted(MessageKind::Information)) return;
  char line[256];
  std::va_list arguments;
  va_start(arguments, format);
  CLocaleVsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  RuntimeMessage(line);
}

void copyMatrix(const System& s) {
  for (int j = 0; j < s.n; ++j)
    std::copy_n(s.a + std::size_t(j) * std::size_t(s.lda), s.n,
                s.w.factors + std::size_t(j) * std::size_t(s.n));
}

struct Equilibration {
  double rowRatio = 1, columnRatio = 1, largest = 0;
  bool zeroLine = false;  // a row or column of A is zero: no scale factors
};

Equilibration equilibrationOf(const System& s) {
  Equilibration e;
  int info = 0;
  dgeequ_(&s.n, &s.n, s.a, &s.lda, s.w.rowScale, s.w.columnScale, &e.rowRatio, &e.columnRatio,
          &e.largest, &info);
  CheckRoutineInfo("DGEEQU", info);
  e.zeroLine = info > 0;
  return e;
}

// Scales the copy where that helps and returns the state bits of the scaling.
std::int32_t applyScaling(const System& s, const Equilibration& e) {
  char applied = 'N';
  dlaqge_(&s.n, &s.n, s.w.factors, &s.n, s.w.rowScale, s.w.columnScale, &e.rowRatio, &e.columnRatio,
          &e.largest, &applied, CharLength);
  switch (applied) {
    case 'B':
      return RowsScaled | ColumnsScaled;
    case 'C':
      return ColumnsScaled;
    case 'R':
      return RowsScaled;
    default:
      return 0;
  }
}

// LU factors of the copy; false when they are singular or too ill-conditioned.
bool factorLU(const System& s) {
  const double anorm =
      dlange_("1", &s.n, &s.n, s.w.factors, &s.n, s.w.conditionScratch, CharLength);
  int info = 0;
  dgetrf_(&s.n, &s.n, s.w.factors, &s.n, s.ipiv, &info);
  CheckRoutineInfo("DGETRF", info);
  // A matrix with non-finite elements has no useful condition estimate.
  if (info > 0 || !isFinite(anorm)) return false;
  double rcond = 0;
  dgecon_("1", &s.n, s.w.factors, &s.n, &anorm, &rcond, s.w.conditionScratch, s.iwork, &info,
          CharLength);
  CheckRoutineInfo("DGECON", info);
  return info == 0 && rcond > s.tol;
}

struct Ranks {
  int tolerance = 0;  // the order up to which every step kept within tol
  int machine = 0;    // the order at which working precision gives out
};

// Extends the leading triangle of the pivoted QR column by column while the
// incremental estimates of its smallest and largest singular values allow.
Ranks estimateRanks(const System& s) {
  const double* r = s.w.factors;
  if (r[0] == 0) return {};
  double* smallest = s.w.minimumVector;
  double* largest = s.w.maximumVector;
  smallest[0] = 1;
  largest[0] = 1;
  double smax = std::fabs(r[0]);
  double smin = smax;
  Ranks ranks{1, 1};
  bool withinTolerance = true;
  while (ranks.machine < s.n) {
    const int order = ranks.machine;  // also the index of the next column
    const double* column = r + std::size_t(order) * std::size_t(s.n);
    double sminNew = 0, sinMin = 0, cosMin = 0, smaxNew = 0, sinMax = 0, cosMax = 0;
    dlaic1_(&SmallestEstimate, &order, smallest, &smin, column, &column[order], &sminNew, &sinMin,
            &cosMin);
    dlaic1_(&LargestEstimate, &order, largest, &smax, column, &column[order], &smaxNew, &sinMax,
            &cosMax);
    // A NaN estimate stops the extension as well.
    if (!(sminNew >= MachineRankFactor * smaxNew)) break;
    for (int i = 0; i < order; ++i) {
      smallest[i] = sinMin * smallest[i];
      largest[i] = sinMax * largest[i];
    }
    smallest[order] = cosMin;
    largest[order] = cosMax;
    smin = sminNew;
    smax = smaxNew;
    ++ranks.machine;
    withinTolerance = withinTolerance && sminNew >= s.tol * smaxNew;
    if (withinTolerance) ranks.tolerance = ranks.machine;
  }
  return ranks;
}

// Complete orthogonal factors of the copy. The rank is the tolerance rank,
// or the machine rank on a retry; it is kept in ipiv[n].
std::int32_t factorOrthogonal(const System& s, bool machineRank) {
  std::fill_n(s.ipiv, s.n, 0);  // every column free to move
  int info = 0;
  dgeqpf_(&s.n, &s.n, s.w.factors, &s.n, s.ipiv, s.w.qrTau, s.w.pivotScratch, &info);
  CheckRoutineInfo("DGEQPF", info);
  const Ranks ranks = estimateRanks(s);
  const int rank = machineRank ? ranks.machine : ranks.tolerance;
  if (rank < s.n) {
    dtzrqf_(&rank, &s.n, s.w.factors, &s.n, s.w.trapezoidTau, &info);
    CheckRoutineInfo("DTZRQF", info);
  }
  s.ipiv[s.n] = rank;
  return OrthogonalFactors | (rank < ranks.machine ? LargerRankAvailable : 0);
}

std::int32_t factorise(const System& s, bool machineRank) {
  copyMatrix(s);
  const bool equilibrate = (s.flags & EquilibrateSystem) != 0;
  Equilibration e;
  std::int32_t scaling = 0;
  if (equilibrate) {
    e = equilibrationOf(s);
    // A zero row or column has no scale factors; the unscaled copy goes on
    // to the orthogonal factors, where it gets the minimum-norm treatment.
    if (!e.zeroLine) scaling = applyScaling(s, e);
  }
  if ((s.flags & SolveByOrthogonalFactors) == 0 && !e.zeroLine) {
    if (factorLU(s)) return scaling | LUFactors;
    copyMatrix(s);
    if (equilibrate) scaling = applyScaling(s, e);
  }
  return scaling | factorOrthogonal(s, machineRank);
}

bool isRankDeficient(const System& s, std::int32_t state) {
  return (state & FactorKind) == OrthogonalFactors && s.ipiv[s.n] < s.n;
}

// ipiv[j] (from 1) names the column of A that the QR moved to position j, so
// the unknown computed at j belongs at ipiv[j] - 1. The permutation's cycles
// are followed in place; ipiv entries are negated while visited.
void permuteBack(const System& s) {
  int* const p = s.ipiv;
  for (int start = 0; start < s.n; ++start) {
    if (p[start] < 0) continue;
    double value = s.b[start];
    int mark = s.iwork[start];
    int j = start;
    do {
      const int target = p[j] - 1;
      p[j] = -p[j];
      std::swap(value, s.b[target]);
      std::swap(mark, s.iwork[target]);
      j = target;
    } while (j != start);
  }
  for (int j = 0; j < s.n; ++j) p[j] = -p[j];
}

void solveOrthogonal(const System& s, int rank, std::int32_t* result) {
  double* const r = s.w.factors;
  *result = MinimumNormSolution;
  int info = 0;
  dorm2r_("L", "T", &s.n, &One, &s.n, r, &s.n, s.w.qrTau, s.b, &s.n, s.w.residual, &info,
          CharLength, CharLength);
  CheckRoutineInfo("DORM2R", info);
  if (rank == s.n) *result = SystemSolved;
  for (int i = rank; i < s.n; ++i) {
    s.iwork[i] = 1;
    s.b[i] = 0;
  }
  if (rank > 0) {
    dtrsm_("L", "U", "N", "N", &rank, &One, &PlusOne, r, &s.n, s.b, &s.n, CharLength, CharLength,
           CharLength, CharLength);
    if (rank < s.n) {
      // The free unknowns are zero in the reduced coordinates; the
      // triangular reduction's reflectors carry that back to the pivoted ones.
      const int length = s.n - rank + 1;
      for (int i = 0; i < rank; ++i)
        dlatzm_("L", &length, &One, r + i + std::size_t(rank) * std::size_t(s.n), &s.n,
                s.w.trapezoidTau + i, s.b + i, s.b + rank, &s.n, s.w.residual, CharLength);
    }
  }
  permuteBack(s);
}

void solve(const System& s, std::int32_t state, std::int32_t* result) {
  // Only orthogonal factors have free unknowns; stale marks must not stay.
  std::fill_n(s.iwork, s.n, 0);
  const bool orthogonal = (state & FactorKind) == OrthogonalFactors;
  if (isRankDeficient(s, state)) {
    std::copy_n(s.b, s.n, s.w.savedRhs);
    if (s.x0)
      dgemv_("N", &s.n, &s.n, &MinusOne, s.a, &s.lda, s.x0, &One, &PlusOne, s.b, &One, CharLength);
  }
  if (state & RowsScaled)
    for (int i = 0; i < s.n; ++i) s.b[i] = s.w.rowScale[i] * s.b[i];
  if (orthogonal) {
    solveOrthogonal(s, s.ipiv[s.n], result);
  } else {
    int info = 0;
    dgetrs_("N", &s.n, &One, s.w.factors, &s.n, s.ipiv, s.b, &s.n, &info, CharLength);
    CheckRoutineInfo("DGETRS", info);
  }
  if (state & ColumnsScaled)
    for (int i = 0; i < s.n; ++i) s.b[i] = s.w.columnScale[i] * s.b[i];
}

enum class Residual { Accepted, Retry };

// The residual of a rank-deficient solution: too large means the system is
// inconsistent, unless a larger rank is available to try.
Residual checkResidual(const System& s, std::int32_t state, std::int32_t* result) {
  double threshold = s.tol;
  if (s.residualScale && *s.residualScale >= 0) {
    double rhsSum = 0, startSum = 0;
    for (int i = 0; i < s.n; ++i) rhsSum += std::fabs(s.w.savedRhs[i]);
    if (s.x0)
      for (int i = 0; i < s.n; ++i) startSum += std::fabs(s.x0[i]);
    threshold = std::max(threshold, std::min(1.0, rhsSum / (s.tol + startSum)) * *s.residualScale *
                                        ResidualScaleFactor);
  }
  double* const r = s.w.residual;
  dcopy_(&s.n, s.w.savedRhs, &One, r, &One);
  if (s.x0)
    dgemv_("N", &s.n, &s.n, &MinusOne, s.a, &s.lda, s.x0, &One, &PlusOne, r, &One, CharLength);
  dgemv_("N", &s.n, &s.n, &MinusOne, s.a, &s.lda, s.b, &One, &PlusOne, r, &One, CharLength);
  for (int i = 0; i < s.n; ++i) {
    // A NaN residual fails too: it is no evidence of a solution.
    if (std::fabs(r[i]) <= threshold) continue;
    if (state & LargerRankAvailable) return Residual::Retry;
    report("Residual component %d of system %d is %e", i + 1, s.number, r[i]);
    if (!s.onlyReport) *result = SystemNotSolved;
  }
  if (s.x0)
    for (int i = 0; i < s.n; ++i) s.b[i] = s.x0[i] + s.b[i];
  return Residual::Accepted;
}

void checkSolution(const System& s, std::int32_t* result) {
  for (int i = 0; i < s.n; ++i) {
    if (isFinite(s.b[i])) continue;
    if (s.names) {
      const char* name = NullToEmpty(s.names[i]);
      report("In system %d %.140s%s = %e", s.number, name,
             std::strlen(name) > NameLimit ? "..." : "", s.b[i]);
    } else {
      report("Solution component %d of system %d is %e", i + 1, s.number, s.b[i]);
    }
    if (!s.onlyReport) *result = SystemNotSolved;
  }
}

}  // namespace

std::int32_t LinearSystemSolve(std::int32_t flags, const double* a, std::int32_t lda,
                               std::int32_t n, double* b, const double* x0, double tol,
                               std::int32_t* ipiv, double* work, std::int32_t* iwork,
                               std::int32_t* state, std::int32_t* result, std::int32_t systemNumber,
                               const char* const* names, const std::int32_t* options,
                               const double* residualScale) {
  RuntimeAssert(n >= 0 && lda >= std::max(1, n), "n>=0 && lda>=max(1,n)",
                "Linear system of equations with invalid sizes");
  *result = SystemSolved;
  if (n == 0) return 0;
  const System s{flags,
                 a,
                 lda,
                 n,
                 b,
                 x0,
                 tol,
                 ipiv,
                 iwork,
                 systemNumber,
                 names,
                 options && options[OnlyReportFailures] != 0,
                 residualScale,
                 Workspace(work, n)};
  for (int i = 0; i < n; ++i)
    if (!isFinite(b[i])) report("Rhs component %d of system %d is %e", i + 1, systemNumber, b[i]);
  bool machineRank = false;
  for (;;) {
    if ((*state & FactorKind) == NoFactors) *state = factorise(s, machineRank);
    solve(s, *state, result);
    if (!isRankDeficient(s, *state)) {
      checkSolution(s, result);
      return 0;
    }
    if (checkResidual(s, *state, result) == Residual::Accepted) return 0;
    // Once more from the start, with the rank that working precision allows.
    std::copy_n(s.w.savedRhs, n, b);
    *state = NoFactors;
    *result = SystemSolved;
    machineRank = true;
  }
}

}  // namespace velkor

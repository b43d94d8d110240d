// The linear-system solver and the matrix inverse: regular, badly scaled,
// rank-deficient and inconsistent systems, judged by their residuals and by
// minimum-norm solutions computed here from a full-rank factorisation
// (pinv(B C) = C^T (C C^T)^-1 (B^T B)^-1 B^T), independently of the solver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model_error.hpp"
#include "core/runtime_context.hpp"
#include "core/scratch.hpp"
#include "harness.hpp"
#include "kernel/array_inverse.hpp"
#include "kernel/lapack.hpp"
#include "kernel/linear_solver.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor::testing {
namespace {

using Vector = std::vector<double>;
// Serves both as a bad input value and as a filler for memory that must not be read: one NaN that
// enters a computation carries through to its result.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A column-major matrix of the test's own arithmetic.
struct Matrix {
  int rows = 0, columns = 0;
  Vector v;
  Matrix(int r, int c) : rows(r), columns(c), v(std::size_t(r * c), 0.0) {}
  // From rows as they are written.
  static Matrix Of(std::vector<Vector> byRow) {
    // The column count comes from the first row, so there must be at least one row and the others
    // must be as long as the first.
    Matrix m(int(byRow.size()), int(byRow[0].size()));
    for (int i = 0; i < m.rows; ++i)
      for (int j = 0; j < m.columns; ++j) m(i, j) = byRow[i][j];
    return m;
  }
  double& operator()(int i, int j) {
    // In a 2 x 2 matrix, element (0, 1) is v[2]. This is the order LAPACK uses, so v.data() goes
    // to the solver as it is, with rows as the leading dimension.
    return v[std::size_t(i) + std::size_t(j) * std::size_t(rows)];
  }
  double operator()(int i, int j) const {
    return v[std::size_t(i) + std::size_t(j) * std::size_t(rows)];
  }
};

// The columns of a must match the rows of b; nothing checks it.
Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix c(a.rows, b.columns);
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.columns; ++j)
      for (int k = 0; k < a.columns; ++k) c(i, j) += a(i, k) * b(k, j);
  return c;
}
Vector operator*(const Matrix& a, const Vector& x) {
  Vector y(std::size_t(a.rows), 0.0);
  for (int i = 0; i < a.rows; ++i)
    for (int k = 0; k < a.columns; ++k) y[i] += a(i, k) * x[k];
  return y;
}
// The left operand is taken by value and becomes the result, so the caller's vector is unchanged.
// The loop follows its length, and b must have at least as many elements.
Vector operator-(Vector a, const Vector& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}
Vector operator+(Vector a, const Vector& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}
Matrix Transposed(const Matrix& a) {
  Matrix t(a.columns, a.rows);
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.columns; ++j) t(j, i) = a(i, j);
  return t;
}
// Gauss-Jordan with partial pivoting, for the small regular matrices of the
// pseudo-inverse formula.
Matrix Inverted(Matrix a) {
  const int n = a.rows;
  Matrix r(n, n);
  for (int i = 0; i < n; ++i) r(i, i) = 1;
  for (int k = 0; k < n; ++k) {
    // Row p gets the largest remaining element of column k. This avoids a zero pivot wherever a
    // regular matrix has another choice, and keeps the factors f at most 1 in magnitude below the
    // diagonal.
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a(i, k)) > std::fabs(a(p, k))) p = i;
    // Both matrices get the same row operations: when a has become the identity, r holds the
    // inverse. With p equal to k the swap changes nothing.
    for (int j = 0; j < n; ++j) {
      std::swap(a(k, j), a(p, j));
      std::swap(r(k, j), r(p, j));
    }
    // A copy is needed, since the loop turns a(k, k) itself into 1 and the columns after it would
    // then be divided by 1. The matrix must be regular, or d is zero.
    const double d = a(k, k);
    for (int j = 0; j < n; ++j) {
      a(k, j) /= d;
      r(k, j) /= d;
    }
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      // Copied for the same reason: the step j == k sets a(i, k) to zero while later columns still
      // need the factor.
      const double f = a(i, k);
      for (int j = 0; j < n; ++j) {
        a(i, j) -= f * a(k, j);
        r(i, j) -= f * r(k, j);
      }
    }
  }
  return r;
}
// Needs b with independent columns and c with independent rows, so that the two inverted products
// are regular. For RankTwoOfFive they are 2 x 2: c * ct is {15, -3; -3, 7} and bt * b is {22, -7;
// -7, 15}, with determinants 96 and 281.
Matrix PseudoInverse(const Matrix& b, const Matrix& c) {
  const Matrix bt = Transposed(b), ct = Transposed(c);
  return ct * Inverted(c * ct) * Inverted(bt * b) * bt;
}

// The maximum norm, 0 for an empty vector. It is meant for finite values: std::max keeps m when
// the other operand is NaN.
double Largest(const Vector& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// The tolerance is absolute for expected values up to 1 in magnitude and relative above. With
// 1e-15, an expected 0.2 may be off by 1e-15 and an expected 1e12 by 1e-3. The sizes are asserted
// first because the loop indexes both vectors.
void ExpectNear(const Vector& got, const Vector& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i]))) << "at " << i;
}
// Each component to a relative tolerance, for values over many magnitudes.
void ExpectRelative(const Vector& got, const Vector& want, double tolerance) {
  // The expected components must not be zero, as they are divided by. An absolute check would
  // accept 0 in place of 1e-150; here the quotient 0 fails.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i] / want[i], 1.0, tolerance) << "at " << i;
}

// The caller's side of the core: the work areas and the state word.
struct Solver {
  // The work areas start with contents that would do harm if they were relied on: NaN in work, -7
  // as pivots and 1, the mark of a free unknown, in iwork. ipiv has one element more than the
  // order, for the rank.
  explicit Solver(int order)
      : n(order),
        work(std::size_t(LinearSolveWorkSize(order)), NaN),
        ipiv(std::size_t(order + 1), -7),
        iwork(std::size_t(order), 1) {}
  // b is a copy that the solver overwrites with the solution. The factors, pivots and state stay
  // in the object, so a second call on the same Solver meets the factors of the first. The 7 is
  // the system number that the expected messages quote.
  Vector solve(std::int32_t flags, const Matrix& a, Vector b, const Vector* x0 = nullptr,
               const std::int32_t* options = nullptr, const double* residualScale = nullptr,
               const char* const* names = nullptr, double tol = SolverTolerance) {
    LinearSystemSolve(flags, a.v.data(), a.rows, n, b.data(), x0 ? x0->data() : nullptr, tol,
                      ipiv.data(), work.data(), iwork.data(), &state, &result, 7, names, options,
                      residualScale);
    return b;
  }
  // A mark of 1 means that the unknown is not uniquely determined by the system.
  int freeCount() const {
    int c = 0;
    for (std::int32_t m : iwork) c += m == 1;
    return c;
  }
  // The rank is stored behind the n pivots. The tests read it after solving by orthogonal factors.
  int rank() const { return ipiv[std::size_t(n)]; }
  int n;
  Vector work;
  std::vector<std::int32_t> ipiv, iwork;
  // Tells the first solve that there is nothing to reuse, so it has to factorise.
  std::int32_t state = NoFactors;
  std::int32_t result = -1;
};

// A full-rank factorisation B C of a rank-deficient matrix.
struct Deficient {
  Matrix b, c;
  Matrix a() const { return b * c; }
};

// b is 5 x 2 and c is 2 x 5, both of rank 2, so the product is a 5 x 5 matrix of rank 2 and leaves
// three unknowns free.
Deficient RankTwoOfFive() {
  return {Matrix::Of({{1, 0}, {2, 1}, {0, 3}, {-1, 1}, {4, -2}}),
          Matrix::Of({{1, 2, 0, -1, 3}, {0, 1, 1, 2, -1}})};
}

TEST(LinearSolver, RegularSystemsAreSolvedByLUFactors) {
  struct Case {
    const char* name;
    Matrix a;
    Vector x;
    std::int32_t flags;
    double tolerance;
  };
  // A well-conditioned core without zeros, its rows or its columns scaled
  // over 300 orders of magnitude: what equilibration takes back out.
  const Matrix core = Matrix::Of({{4, 1, 1, 2}, {1, 5, 1, 1}, {1, 1, 6, 1}, {2, 1, 1, 7}});
  const double scale[] = {1e150, 1, 1e-150, 1e20};
  Matrix rows = core, columns = core;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      rows(i, j) *= scale[i];
      // The expected solution for these columns carries roughly the opposite scales, 1e-150
      // against 1e150, so the products in the right-hand side stay of moderate size and no column
      // is lost in rounding.
      columns(i, j) *= scale[j];
    }
  const std::vector<Case> cases = {
      {"two by two", Matrix::Of({{4, 1}, {2, 3}}), {1, -2}, EquilibrateSystem, 1e-15},
      {"three by three", Matrix::Of({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}), {3, 0.5, -1}, 0, 1e-14},
      {"rows badly scaled", rows, {1, -2, 3, 0.5}, EquilibrateSystem, 1e-14},
      {"columns badly scaled", columns, {1e-150, -2, 3e150, 0.5e-20}, EquilibrateSystem, 1e-14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solver s(c.a.rows);
    // The right-hand side is computed from the chosen solution, so that solution is known without
    // trusting the solver.
    const Vector x = s.solve(c.flags, c.a, c.a * c.x);
    EXPECT_EQ(s.result, SystemSolved);
    // The state word also carries scaling bits, which depend on the case; the mask leaves the kind
    // of factors.
    EXPECT_EQ(s.state & FactorKind, LUFactors);
    EXPECT_EQ(s.freeCount(), 0);  // stale marks are cleared
    ExpectRelative(x, c.x, c.tolerance);
  }
}

TEST(LinearSolver, EquilibrationMakesABadlyScaledSystemWellConditioned) {
  // With x = {1, -1} the right-hand side is {-1e-200, 2}. Dividing the rows by their largest
  // elements would give {0.5, 1} and {1, 1/3}, two clearly independent rows.
  const Matrix a = Matrix::Of({{1e-200, 2e-200}, {3, 1}});
  const Vector x = {1, -1};
  Solver scaled(2);
  ExpectNear(scaled.solve(EquilibrateSystem, a, a * x), x, 1e-15);
  EXPECT_EQ(scaled.state & FactorKind, LUFactors);
  EXPECT_NE(scaled.state & RowsScaled, 0);
  EXPECT_EQ(scaled.result, SystemSolved);
  // Unscaled, its first row is below working precision: a singular system
  // whose minimum-norm solution leaves only a negligible residual.
  Solver plain(2);
  const Vector y = plain.solve(0, a, a * x);
  EXPECT_EQ(plain.state, OrthogonalFactors);
  EXPECT_EQ(plain.result, MinimumNormSolution);
  // y is compared through its residual because it is not x. With the first row negligible, 3 y1 +
  // y2 = 2 remains, whose minimum-norm solution is {0.6, 0.2}.
  EXPECT_LT(Largest(a * y - a * x), 1e-15);
}

TEST(LinearSolver, SingularSystemGivesTheMinimumNormSolutionOrTheOneNearestTheStart) {
  // Both rows say x1 + x2 = 2. The shortest vector on that line is {1, 1}; the start {2, 0}
  // already lies on it, so the nearest solution is the start itself.
  const Matrix a = Matrix::Of({{1, 1}, {1, 1}});
  // The first set of flags asks for orthogonal factors directly. The other two do not, yet must
  // end with them as well, because this matrix has no usable LU factors.
  for (std::int32_t flags : {std::int32_t(SolveByOrthogonalFactors | EquilibrateSystem),
                             std::int32_t(EquilibrateSystem), std::int32_t(0)}) {
    SCOPED_TRACE(flags);
    Solver s(2);
    ExpectNear(s.solve(flags, a, {2, 2}), {1, 1}, 1e-15);
    EXPECT_EQ(s.result, MinimumNormSolution);
    EXPECT_EQ(s.state & FactorKind, OrthogonalFactors);
    EXPECT_EQ(s.freeCount(), 1);
    const Vector start = {2, 0};
    Solver near(2);
    ExpectNear(near.solve(flags, a, {2, 2}, &start), {2, 0}, 1e-15);
    EXPECT_EQ(near.result, MinimumNormSolution);
  }
}

TEST(LinearSolver, RankDeficientSystemMatchesThePseudoInverse) {
  const Deficient d = RankTwoOfFive();
  const Matrix a = d.a(), pinv = PseudoInverse(d.b, d.c);
  const Vector b = a * Vector{1, -2, 0.5, 3, 1};  // consistent
  const Vector start = {1, 1, 1, 1, 1};
  for (std::int32_t flags : {std::int32_t(SolveByOrthogonalFactors), std::int32_t(0)}) {
    SCOPED_TRACE(flags);
    Solver s(5);
    const Vector x = s.solve(flags, a, b);
    ExpectNear(x, pinv * b, 1e-12);
    EXPECT_EQ(s.result, MinimumNormSolution);
    EXPECT_EQ(s.rank(), 2);
    EXPECT_EQ(s.freeCount(), 3);
    Solver near(5);
    // The solution nearest the start is the start plus the minimum-norm solution for the residual
    // that the start leaves.
    ExpectNear(near.solve(flags, a, b, &start), start + pinv * (b - a * start), 1e-12);
  }
  // Equilibrated, the solution is minimal in scaled unknowns: still one of A's.
  Solver scaled(5);
  const Vector x = scaled.solve(SolveByOrthogonalFactors | EquilibrateSystem, a, b);
  EXPECT_EQ(scaled.result, MinimumNormSolution);
  EXPECT_LT(Largest(a * x - b), 1e-12 * Largest(b));
}

TEST(LinearSolver, InconsistentSystemFailsOnItsResidual) {
  // The first equation gives {1, 2} / 5 = {0.2, 0.4} as its shortest solution. The second reads 0
  // = 1 and leaves a residual of 1 whatever x is.
  const Matrix a = Matrix::Of({{1, 2}, {0, 0}});
  Messages messages;
  Solver s(2);
  // The least-squares solution of minimum norm is computed all the same.
  ExpectNear(s.solve(SolveByOrthogonalFactors, a, {1, 1}), {0.2, 0.4}, 1e-15);
  EXPECT_EQ(s.result, SystemNotSolved);
  EXPECT_TRUE(messages.contains("Residual component 2 of system 7 is 1.000000e+00"));
  EXPECT_FALSE(messages.contains("Residual component 1"));
  // Only reported.
  const std::int32_t onlyReport[3] = {0, 0, 1};
  Solver reported(2);
  reported.solve(SolveByOrthogonalFactors, a, {1, 1}, nullptr, onlyReport);
  EXPECT_EQ(reported.result, MinimumNormSolution);
  // The messages add up over the test: one from the failed solve above and one from this solve.
  EXPECT_EQ(messages.count("Residual component 2 of system 7"), 2);
  // A residual scale raises the threshold to a thousandth of it.
  const double scale = 1;
  Solver tolerant(2);
  tolerant.solve(SolveByOrthogonalFactors, a, {1, 1e-6}, nullptr, nullptr, &scale);
  EXPECT_EQ(tolerant.result, MinimumNormSolution);
  Solver strict(2);
  strict.solve(SolveByOrthogonalFactors, a, {1, 1e-6});
  EXPECT_EQ(strict.result, SystemNotSolved);
}

TEST(LinearSolver, ZeroRowWithEquilibrationGoesToTheOrthogonalFactors) {
  const Matrix a = Matrix::Of({{1, 2}, {0, 0}});
  Solver s(2);
  ExpectNear(s.solve(EquilibrateSystem, a, {1, 0}), {0.2, 0.4}, 1e-15);
  EXPECT_EQ(s.state, OrthogonalFactors);  // and unscaled
  EXPECT_EQ(s.result, MinimumNormSolution);
  // The first unknown occurs in no equation, so the minimum norm sets it to 0; the second is 1 by
  // both 3 x = 3 and 4 x = 4.
  const Matrix column = Matrix::Of({{0, 3}, {0, 4}});
  Solver c(2);
  ExpectNear(c.solve(EquilibrateSystem, column, {3, 4}), {0, 1}, 1e-15);
  EXPECT_EQ(c.result, MinimumNormSolution);
}

TEST(LinearSolver, ZeroMatrixIsChecked) {
  const Matrix zero(2, 2);
  const Vector start = {3, -1};
  Solver consistent(2);
  // Any vector solves 0 x = 0, so the nearest solution is the start itself, and the tolerance of 0
  // requires it back unchanged.
  ExpectNear(consistent.solve(SolveByOrthogonalFactors | EquilibrateSystem, zero, {0, 0}, &start),
             start, 0);
  EXPECT_EQ(consistent.result, MinimumNormSolution);
  EXPECT_EQ(consistent.rank(), 0);
  EXPECT_EQ(consistent.freeCount(), 2);
  Messages messages;
  Solver inconsistent(2);
  // With no rank at all the solution stays {0, 0}, and the residual is the right-hand side. A zero
  // matrix must therefore still go through the residual check.
  ExpectNear(inconsistent.solve(SolveByOrthogonalFactors | EquilibrateSystem, zero, {1, 0}), {0, 0},
             0);
  EXPECT_EQ(inconsistent.result, SystemNotSolved);
  EXPECT_TRUE(messages.contains("Residual component 1 of system 7"));
}

TEST(LinearSolver, ResidualFailureRetriesWithTheMachineRank) {
  // The second singular value lies between working precision and tol.
  const Matrix a = Matrix::Of({{1, 0}, {0, 1e-12}});
  Solver s(2);
  // At rank 1 the second unknown is set to 0, which leaves a residual of just 1e-15. That is
  // accepted, and the state remembers that a larger rank could have been used.
  ExpectNear(s.solve(SolveByOrthogonalFactors, a, {1, 1e-15}), {1, 0}, 1e-15);
  EXPECT_EQ(s.result, MinimumNormSolution);
  EXPECT_EQ(s.rank(), 1);
  EXPECT_EQ(s.iwork[1], 1);
  EXPECT_NE(s.state & LargerRankAvailable, 0);
  // The kept factors do not fit this right-hand side: factorised again.
  ExpectNear(s.solve(SolveByOrthogonalFactors, a, {1, 1}), {1, 1e12}, 1e-15);
  EXPECT_EQ(s.result, SystemSolved);
  EXPECT_EQ(s.rank(), 2);
  EXPECT_EQ(s.state, OrthogonalFactors);
}

TEST(LinearSolver, KeptFactorsServeANewRightHandSideWithoutReadingTheMatrix) {
  const Matrix a = Matrix::Of({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  Solver s(3);
  s.solve(EquilibrateSystem, a, {1, 2, 3});
  ASSERT_EQ(s.state & FactorKind, LUFactors);
  Matrix garbage(3, 3);
  // The second solve is handed a matrix of NaN, so using an element of it would spoil the
  // solution. It also shows that a caller whose matrix has changed must not pass on the state of
  // the old one.
  garbage.v.assign(9, NaN);
  const Vector x = {-1, 2, 0.25};
  ExpectNear(s.solve(EquilibrateSystem, garbage, a * x), x, 1e-15);
  EXPECT_EQ(s.result, SystemSolved);
}

TEST(LinearSolver, NonFiniteValuesAreReportedAndFail) {
  const Matrix a = Matrix::Of({{2, 1}, {1, 3}});
  Messages messages;
  Solver s(2);
  s.solve(0, a, {NaN, 1});
  EXPECT_EQ(s.result, SystemNotSolved);
  // The expected text stops before the value, because C libraries print NaN differently, with or
  // without a sign.
  EXPECT_TRUE(messages.contains("Rhs component 1 of system 7 is "));
  EXPECT_FALSE(messages.contains("Rhs component 2"));
  EXPECT_TRUE(messages.contains("Solution component 1 of system 7 is "));
  // With names, cut to 140 characters.
  const std::string longName(150, 'q');
  const char* names[] = {"a.x", longName.c_str()};
  Solver named(2);
  // Both equations contain both unknowns, so the one infinite component makes the whole solution
  // non-finite and both names are reported.
  named.solve(0, a, {std::numeric_limits<double>::infinity(), 1}, nullptr, nullptr, nullptr, names);
  EXPECT_TRUE(messages.contains("In system 7 a.x = "));
  EXPECT_TRUE(messages.contains("In system 7 " + longName.substr(0, 140) + "... = "));
  // A rank-deficient system fails by its residual.
  Solver singular(2);
  singular.solve(SolveByOrthogonalFactors, Matrix::Of({{1, 1}, {1, 1}}), {NaN, 2});
  EXPECT_EQ(singular.result, SystemNotSolved);
}

TEST(LinearSolver, InvalidSizesAreModelErrorsAndRoutinesNeverStopTheProcess) {
  Messages messages;
  Solver s(2);
  double b[2] = {1, 1}, a[4] = {1, 0, 0, 1};
  // The leading dimension of 1 is smaller than the order 2, so the columns would overlap; the
  // solver must throw before it touches the matrix.
  EXPECT_THROW(
      LinearSystemSolve(0, a, 1, 2, b, nullptr, SolverTolerance, s.ipiv.data(), s.work.data(),
                        s.iwork.data(), &s.state, &s.result, 1, nullptr, nullptr, nullptr),
      ModelError);
  EXPECT_TRUE(messages.contains("Linear system of equations with invalid sizes"));
  // A routine's argument error comes back as info.
  const int m = -1, n = 2, lda = 2;
  int ipiv[2] = {}, info = 0;
  // The row count of -1 is the first argument, and LAPACK reports an illegal argument i as info =
  // -i. The reference error handler would stop the program, whereas here control has to return so
  // that CheckRoutineInfo can raise a ModelError.
  lapack::dgetrf_(&m, &n, a, &lda, ipiv, &info);
  EXPECT_EQ(info, -1);
  EXPECT_TRUE(messages.contains("Linear algebra routine DGETRF: argument 1 has an illegal value"));
  EXPECT_THROW(CheckRoutineInfo("DGETRF", info), ModelError);
}

// The driver's entry and its report to the message sink.
class CheckedSolve : public ::testing::Test {
 protected:
  // The list is static and outlives the single test, so lines from the test before must go first.
  void SetUp() override {
    sinkLines().clear();
    TheRuntimeContext().messageCallback = [](std::int32_t level, const char* text) {
      // Bare line ends are dropped and the level is put in front: "1b.y = 1" is the text "b.y = 1"
      // at level 1.
      if (std::string(text) != "\n") sinkLines().push_back(std::to_string(level) + text);
    };
  }
  // The callback belongs to the runtime context shared with other tests, which would otherwise
  // keep adding to this list.
  void TearDown() override { TheRuntimeContext().messageCallback = nullptr; }
  static std::vector<std::string>& sinkLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  std::int32_t solve(const Matrix& a, Vector& b, double time, std::int32_t runFlags,
                     const char* const* names = nullptr, const std::int32_t* options = nullptr) {
    const int n = a.rows;
    work.assign(std::size_t(LinearSolveWorkSize(n)), 0);
    intWork.assign(std::size_t(LinearSolveIntWorkSize(n)), 0);
    // The state starts at 0 on each call, so the matrix is factorised anew and nothing carries
    // over between two solves of a test.
    std::int32_t state = 0, error = -1;
    LinearSystemSolveChecked(3, flags, a.v.data(), n, n, b.data(), nullptr, time, 1, runFlags,
                             work.data(), intWork.data(), &state, names, &error, options, nullptr);
    return error;
  }
  std::int32_t flags = SolveByOrthogonalFactors | EquilibrateSystem;
  Vector work;
  std::vector<std::int32_t> intWork;
};

TEST_F(CheckedSolve, MinimumNormSolutionIsReportedOnlyWhenAskedFor) {
  const Matrix a = Matrix::Of({{1, 1}, {1, 1}});
  const char* names[] = {"a.x", "b.y"};
  Vector b = {2, 2};
  EXPECT_EQ(solve(a, b, 0.5, 0, names), 0);
  EXPECT_TRUE(sinkLines().empty());
  // The first solve has overwritten b with the solution {1, 1}, so the right-hand side must be set
  // again.
  b = {2, 2};
  EXPECT_EQ(solve(a, b, 0.5, ReportSingularSystems, names), 0);
  const std::vector<std::string> expected = {
      "1... System of equations is singular at Time = 0.5",
      "1...    Linear system of equations number = 3",
      "1... Variables which cannot be uniquely computed:",
      "1b.y = 1",
      "1... Simulation continues with minimum norm solution.",
  };
  EXPECT_EQ(sinkLines(), expected);
}

TEST_F(CheckedSolve, FailureIsAnErrorWithTheFreeUnknownsByNumber) {
  Vector b = {1, 1};
  // The run flags are 0, yet the report comes: they silence the accepted singular system, not the
  // failure. Without names the free unknown appears by its number, counted from 1.
  EXPECT_EQ(solve(Matrix::Of({{1, 2}, {0, 0}}), b, 1.5, 0), 1);
  const std::vector<std::string> expected = {
      "1LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 1.5",
      "1...    Linear system of equations number = 3",
      "1...    Variables X(i) which cannot be uniquely computed:",
      "1... 1",
      "1... NOT ACCEPTING SINCE TOO LARGE RESDIUAL",
  };
  EXPECT_EQ(sinkLines(), expected);
}

TEST_F(CheckedSolve, LooseToleranceTreatsAnIllConditionedMatrixAsSingular) {
  flags = SolveByOrthogonalFactors;  // equilibration would make it the identity
  // Strictly solved, x2 = 1e-12 / 1e-6 = 1e-6. With the loose tolerance 1e-6 counts as zero next
  // to 1, x2 becomes 0, and the residual of 1e-12 is small enough to pass.
  const Matrix a = Matrix::Of({{1, 0}, {0, 1e-6}});
  Vector b = {1, 1e-12};
  EXPECT_EQ(solve(a, b, 0, 0), 0);
  ExpectNear(b, {1, 1e-6}, 1e-15);
  const std::int32_t loose[3] = {1, 0, 0};
  b = {1, 1e-12};
  EXPECT_EQ(solve(a, b, 0, 0, nullptr, loose), 0);
  ExpectNear(b, {1, 0}, 1e-15);
  // The integer work area begins with the n + 1 = 3 elements for pivots and rank; the marks of the
  // unknowns follow, so the second mark is at 3 + 1.
  EXPECT_EQ(intWork[3 + 1], 1);  // the second unknown is free
}

// RealInverse, on the calling thread's scratch buffers.
class Inverse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GetThreadState(), nullptr);
    // RealInverse takes its result and work space from these buffers, so they must exist before
    // the marks are reset and before a test runs.
    ASSERT_TRUE(AllocThreadBuffers());
    ResetMarks();
  }
  void TearDown() override { ResetMarks(); }
  static RealArray Square(std::vector<double>& rowMajor, int n) {
    return RealArrayOnData(rowMajor.data(), 2, n, n);
  }
  // The position of the next free double. The difference of two positions is the number of doubles
  // still held from the calls between them.
  static double* RealPosition() { return FindThreadState()->currentMark.place.Realbuffer; }
};

TEST_F(Inverse, KnownInverses) {
  struct Case {
    std::vector<double> a, inverse;
  };
  // The second matrix has determinant 1 * 4 - 2 * 3 = -2, so its inverse is {4, -2, -3, 1} / -2 =
  // {-2, 1, 1.5, -0.5}.
  std::vector<Case> cases = {
      {{2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
      {{1, 2, 3, 4}, {-2, 1, 1.5, -0.5}},
      {{4}, {0.25}},
      {{0}, {0}},  // a 1 x 1 matrix that cannot be inverted
  };
  for (Case& c : cases) {
    const int n = int(std::lround(std::sqrt(double(c.a.size()))));
    const RealArray r = RealInverse(Square(c.a, n));
    ASSERT_EQ(r.ndims, 2);
    EXPECT_EQ(r.dims[0], n);
    EXPECT_EQ(r.dims[1], n);
    ExpectNear(Vector(r.data, r.data + n * n), c.inverse, 1e-15);
  }
}

TEST_F(Inverse, ProductWithTheMatrixIsTheIdentity) {
  // Row-major, non-symmetric; and one with its columns scaled over 200
  // orders of magnitude (the rows of the transpose that the solver sees,
  // which its equilibration takes back out).
  std::vector<double> general = {3, 1, 0, 2, -1, 1, 4, 1, 0, 2, 2, 0, 5,
                                 1, 1, 1, 0, 1,  6, 2, 2, 1, 0, 1, 7};
  std::vector<double> scaled = {1e100, 2, 0, 3e100, 1, 4e-100, 0, 5, 6e-100};
  for (std::vector<double>* a : {&general, &scaled}) {
    const int n = int(std::lround(std::sqrt(double(a->size()))));
    const RealArray r = RealInverse(Square(*a, n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Row k of the inverse carries the opposite scale of column k of the matrix, so the
        // products are of moderate size and an absolute tolerance suits the scaled matrix too.
        double p = 0;
        for (int k = 0; k < n; ++k)
          p += (*a)[std::size_t(i) * std::size_t(n) + std::size_t(k)] * r.data[k * n + j];
        EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
      }
  }
}

TEST_F(Inverse, ShapesAndSingularMatricesFail) {
  Messages messages;
  std::vector<double> six = {1, 2, 3, 4, 5, 6};
  EXPECT_THROW(RealInverse(RealArrayOnData(six.data(), 2, 2, 3)), ModelError);
  EXPECT_TRUE(messages.contains("Can only invert square matrices"));
  EXPECT_THROW(RealInverse(RealArrayOnData(six.data(), 1, 6)), ModelError);
  EXPECT_TRUE(messages.contains("Can only invert matrices"));
  // An empty square matrix is no error: its inverse is empty as well.
  std::vector<double> none;
  EXPECT_EQ(RealInverse(RealArrayOnData(none.data(), 2, 0, 0)).dims[0], 0);

  // Singular with an exact zero row, so that rounding cannot lend it rank.
  std::vector<double> zero(4, 0.0), singular = {1, 2, 0, 0, 0, 0, 3, 0, 1};
  for (auto [a, n] : {std::pair{&zero, 2}, std::pair{&singular, 3}}) {
    const RealArray view = Square(*a, n);
    // Read anew in each round, since the result of the failed call before still occupies its n * n
    // doubles.
    double* const before = RealPosition();
    EXPECT_THROW(RealInverse(view), ModelError);
    // The work space went; the result, allocated first, stays until reset.
    EXPECT_EQ(RealPosition(), before + n * n);
  }
  EXPECT_EQ(messages.count("Inverse failed"), 2);
}

TEST_F(Inverse, WorkSpaceIsReleasedAfterSuccess) {
  std::vector<double> a = {1, 2, 3, 4};
  double* const before = RealPosition();
  RealInverse(Square(a, 2));
  // The four doubles are the 2 x 2 result; a larger distance would mean that work space was still
  // held.
  EXPECT_EQ(RealPosition(), before + 4);
}

}  // namespace
}  // namespace velkor::testing

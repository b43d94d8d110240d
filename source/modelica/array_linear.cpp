/*
 * Builds diagonal, identity, skew and evenly spaced arrays, multiplies matrices and vectors,
 * raises matrices to powers, and converts between Real and Integer. The operations shared by both
 * element types are templates, and thin public functions fix the type. Matrices lie row by row, so
 * element (i, j) is at i * columns + j, computed in 64 bits. The New products check the ranks,
 * allocate a result and hand it to the form that fills a caller's array; Power is built on
 * MatMulNew. Ranks are checked before the sizes they guard are read.
 */
#include "modelica/array_linear.hpp"

#include <cmath>

#include "modelica/array_family.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor {

namespace {

// The zero fill has to come first, since the loop writes just the diagonal, every n + 1 elements:
// {4, 5} gives {4, 0, 0, 5}, with the 5 at 1 * 2 + 1 = 3.
template <Element T>
Array<T> Diagonal(Array<T> a) {
  Require(a.ndims == 1, "a.ndims==1", "diagonal requires vector input");
  const std::int64_t n = a.dims[0];
  Array<T> res = NewMatrix<T>(a.dims[0], a.dims[0]);
  std::ranges::fill(Elements(res), T(0));
  for (std::int64_t i = 0; i < n; ++i) res.data[i * n + i] = a.data[i];
  return res;
}

// T cannot be deduced from the int32 size, so callers name it, as Power does for its exponent 0.
template <Element T>
Array<T> Identity(std::int32_t n) {
  Require(n >= 0, "n>=0", "identity requires a non-negative size");
  Array<T> res = NewMatrix<T>(n, n);
  std::ranges::fill(Elements(res), T(0));
  for (std::int64_t i = 0; i < n; ++i) res.data[i * n + i] = T(1);
  return res;
}

// The elements are read by fixed index, so both sizes must be known to be 3 first. For {1, 0, 0}
// and {0, 1, 0} the last component is 1 * 1 - 0 * 0 = 1 and the others are 0.
template <Element T>
Array<T> Cross(Array<T> x, Array<T> y) {
  Require((x.ndims == 1) && (y.ndims == 1), "(x.ndims==1)&&(y.ndims==1)",
          "cross requires vector input");
  Require(x.dims[0] == 3, "x.dims[0]==3", "cross requires 3-vector input for first argument");
  Require(y.dims[0] == 3, "y.dims[0]==3", "cross requires 3-vector input for second argument");
  const T* u = x.data;
  const T* v = y.data;
  Array<T> res = NewVector<T>(3);
  res.data[0] = Minus(Times(u[1], v[2]), Times(u[2], v[1]));
  res.data[1] = Minus(Times(u[2], v[0]), Times(u[0], v[2]));
  res.data[2] = Minus(Times(u[0], v[1]), Times(u[1], v[0]));
  return res;
}

// Builds the matrix whose product with a vector y equals Cross(x, y): row 0 yields v[1] * y[2] -
// v[2] * y[1]. For {1, 2, 3} the rows are {0, -3, 2}, {3, 0, -1} and {-2, 1, 0}.
template <Element T>
Array<T> Skew(Array<T> x) {
  Require(x.ndims == 1, "x.ndims==1", "skew requires vector input");
  Require(x.dims[0] == 3, "x.dims[0]==3", "skew requires 3-vector input");
  const T* v = x.data;
  Array<T> res = NewMatrix<T>(3, 3);
  // clang-format off
  const T entries[9] = {T(0),          Negated(v[2]), v[1],
                        v[2],          T(0),          Negated(v[0]),
                        Negated(v[1]), v[0],          T(0)};
  // clang-format on
  std::ranges::copy(entries, res.data);
  return res;
}

// Fills the caller's res and returns that same record. Elements of res are written while later
// sums still read a and b, so an overlap would feed results back in as operands.
template <Element T>
Array<T> MatMul(Array<T> res, Array<T> a, Array<T> b) {
  Require(res.ndims == 2, "res.ndims==2", "Matrix multiply gives a matrix as result");
  Require(a.ndims == 2, "a.ndims==2", "Matrix multiply requires that first operand is a matrix");
  Require(b.ndims == 2, "b.ndims==2", "Matrix multiply requires that second operand is a matrix");
  Require(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
          "Matrix multiply requires that first dimension of result and first argument match");
  Require(res.dims[1] == b.dims[1], "res.dims[1]==b.dims[1]",
          "Matrix multiply requires that second dimension of result and second argument match");
  Require(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
          "Matrix multiply requires that inner dimensions of operands match");
  const std::int64_t rows = a.dims[0], inner = a.dims[1], cols = b.dims[1];
  for (std::int64_t i = 0; i < rows; ++i)
    for (std::int64_t j = 0; j < cols; ++j) {
      // With an inner size of 0 the sum keeps this start value: a 2 x 0 matrix times a 0 x 3
      // matrix gives a 2 x 3 matrix of zeros.
      T s = 0;
      for (std::int64_t k = 0; k < inner; ++k)
        s = Plus(s, Times(a.data[i * inner + k], b.data[k * cols + j]));
      res.data[i * cols + j] = s;
    }
  return res;
}

// The products of a matrix with a vector along either of its dimensions:
// res[o] is the sum over k of matrix[o * outerStride + k * innerStride] times
// vector[k], summed in the order of k with the matrix element first.
template <Element T>
Array<T> MatrixVectorSums(Array<T> res, std::int64_t count, const Array<T>& matrix,
                          std::int64_t outerStride, std::int64_t innerStride,
                          const Array<T>& vector, std::int64_t inner) {
  // No sizes are checked here; the callers must already have matched count and inner to the
  // arrays.
  for (std::int64_t o = 0; o < count; ++o) {
    T s = 0;
    for (std::int64_t k = 0; k < inner; ++k)
      s = Plus(s, Times(matrix.data[o * outerStride + k * innerStride], vector.data[k]));
    res.data[o] = s;
  }
  return res;
}

// Split from MatVec because MatVecNew must know that a is a matrix before taking a.dims[0] as the
// result's size. The inner sizes are left to MatVec.
template <Element T>
void CheckMatVecOperands(const Array<T>& a, const Array<T>& b) {
  Require(a.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand");
  Require(b.ndims == 1, "b.ndims==1", "Matrix times vector requires a vector as second operand");
}

template <Element T>
Array<T> MatVec(Array<T> res, Array<T> a, Array<T> b) {
  CheckMatVecOperands(a, b);
  Require(res.ndims == 1, "res.ndims==1", "Matrix times vector gives a vector result");
  Require(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
          "Matrix times vector: requires size(M*v,1)=size(M,1)");
  Require(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
          "Matrix times vector: requires size(M,2)==size(v,1)");
  const std::int64_t rows = a.dims[0], inner = a.dims[1];
  // Sums along rows: for a 2 x 3 matrix the strides are 3 and 1, so res[1] uses matrix elements 3,
  // 4 and 5.
  return MatrixVectorSums(res, rows, a, inner, 1, b, inner);
}

template <Element T>
void CheckVecMatOperands(const Array<T>& a, const Array<T>& b) {
  Require(a.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand");
  Require(b.ndims == 2, "b.ndims==2", "Vector times matrix requires a matrix as second operand");
}

template <Element T>
Array<T> VecMat(Array<T> res, Array<T> a, Array<T> b) {
  CheckVecMatOperands(a, b);
  Require(res.ndims == 1, "res.ndims==1", "Vector times matrix gives a vector result");
  Require(res.dims[0] == b.dims[1], "res.dims[0]==b.dims[1]",
          "Vector times matrix: requires size(v*M,1)=size(M,2)");
  Require(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
          "Vector times matrix: requires size(v,1)=size(M,1)");
  const std::int64_t inner = b.dims[0], cols = b.dims[1];
  // Sums down columns by exchanging the roles of the strides: for a 2 x 3 matrix they are 1 and 3,
  // so res[1] uses matrix elements 1 and 4.
  return MatrixVectorSums(res, cols, b, 1, cols, a, inner);
}

// The New forms take the result's sizes from operands checked as the
// product form checks them, before anything is allocated.
template <Element T>
Array<T> MatMulNew(Array<T> a, Array<T> b) {
  // Both ranks must hold before a.dims[0] and b.dims[1] are used as sizes. The inner sizes are
  // compared in MatMul, when the result has already been allocated.
  Require(a.ndims == 2, "a.ndims==2", "Matrix multiply requires that first operand is a matrix");
  Require(b.ndims == 2, "b.ndims==2", "Matrix multiply requires that second operand is a matrix");
  return MatMul(NewMatrix<T>(a.dims[0], b.dims[1]), a, b);
}

template <Element T>
Array<T> MatVecNew(Array<T> a, Array<T> b) {
  CheckMatVecOperands(a, b);
  return MatVec(NewVector<T>(a.dims[0]), a, b);
}

template <Element T>
Array<T> VecMatNew(Array<T> a, Array<T> b) {
  CheckVecMatOperands(a, b);
  return VecMat(NewVector<T>(b.dims[1]), a, b);
}

// Two empty vectors give 0, the start value of the sum.
template <Element T>
T Dot(Array<T> a, Array<T> b) {
  Require(a.ndims == 1, "a.ndims==1", "Scalar product requires vector as first operand");
  Require(b.ndims == 1, "b.ndims==1", "Scalar product requires vector as second operand");
  Require(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
          "Scalar product requires vectors of matching size");
  T s = 0;
  for (std::int32_t k = 0; k < a.dims[0]; ++k) s = Plus(s, Times(a.data[k], b.data[k]));
  return s;
}

// Recurses on the exponent: an odd n peels off one factor, an even n squares the half power. For n
// = 5 it forms a*a, squares that to the 4th power and multiplies by a, three products instead of
// four.
template <Element T>
Array<T> Power(Array<T> a, std::int32_t n) {
  Require(n >= 0, "n>=0", "Matrices can only be raised to positive integer");
  Require(a.ndims == 2, "a.ndims==2",
          "Matrix raised to a positive integer requires a matrix as first operand");
  Require(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]",
          "Matrix raised to a positive integer requires a square matrix as first operand");
  // Ends the recursion without copying, so the result for n = 1 shares its elements with a, and a
  // write to one shows in the other.
  if (n == 1) return a;
  if (n == 0) return Identity<T>(a.dims[0]);
  if (n % 2 == 1) return MatMulNew(Power(a, n - 1), a);
  // Computed once and used as both operands; a second recursive call would lose the saving.
  // Squaring in this way is possible because MatMulNew writes to a new array.
  const Array<T> half = Power(a, n / 2);
  return MatMulNew(half, half);
}

// A count from a floored quotient: empty when negative, NaN or at least
// 2147483647 (the count would not fit an int32).
std::int32_t CountFromQuotient(double q) {
  // The test is written as a negation so that NaN, which fails every comparison, also ends here. A
  // q of -1 passes and gives 0; the largest q that passes, 2147483646, gives 2147483647, which
  // still fits.
  if (!(q >= -1.0 && q < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(q) + 1;
}

}  // namespace

RealArray RealDiagonal(RealArray v) { return Diagonal(v); }
IntegerArray IntegerDiagonal(IntegerArray v) { return Diagonal(v); }
RealArray RealIdentity(std::int32_t n) { return Identity<double>(n); }
IntegerArray IntegerIdentity(std::int32_t n) { return Identity<std::int32_t>(n); }
RealArray RealCross(RealArray x, RealArray y) { return Cross(x, y); }
IntegerArray IntegerCross(IntegerArray x, IntegerArray y) { return Cross(x, y); }
RealArray RealSkew(RealArray x) { return Skew(x); }
IntegerArray IntegerSkew(IntegerArray x) { return Skew(x); }

RealArray RealMatMul(RealArray r, RealArray a, RealArray b) { return MatMul(r, a, b); }
RealArray RealMatVec(RealArray r, RealArray a, RealArray b) { return MatVec(r, a, b); }
RealArray RealVecMat(RealArray r, RealArray a, RealArray b) { return VecMat(r, a, b); }
RealArray RealMatMulNew(RealArray a, RealArray b) { return MatMulNew(a, b); }
RealArray RealMatVecNew(RealArray a, RealArray b) { return MatVecNew(a, b); }
RealArray RealVecMatNew(RealArray a, RealArray b) { return VecMatNew(a, b); }
IntegerArray IntegerMatMul(IntegerArray r, IntegerArray a, IntegerArray b) {
  return MatMul(r, a, b);
}
IntegerArray IntegerMatVec(IntegerArray r, IntegerArray a, IntegerArray b) {
  return MatVec(r, a, b);
}
IntegerArray IntegerVecMat(IntegerArray r, IntegerArray a, IntegerArray b) {
  return VecMat(r, a, b);
}
IntegerArray IntegerMatMulNew(IntegerArray a, IntegerArray b) { return MatMulNew(a, b); }
IntegerArray IntegerMatVecNew(IntegerArray a, IntegerArray b) { return MatVecNew(a, b); }
IntegerArray IntegerVecMatNew(IntegerArray a, IntegerArray b) { return VecMatNew(a, b); }
double RealDot(RealArray a, RealArray b) { return Dot(a, b); }
std::int32_t IntegerDot(IntegerArray a, IntegerArray b) { return Dot(a, b); }

RealArray RealPower(RealArray a, std::int32_t n) { return Power(a, n); }
IntegerArray IntegerPower(IntegerArray a, std::int32_t n) { return Power(a, n); }

// Reduces a falling range to a rising one to count its elements, then generates them with the
// signed stride. For 5:-2:0 the span is 5 and mag is 2, so q is 2 and the elements are 5, 3, 1. A
// NaN operand makes q NaN and the range empty.
RealArray RealRange(double start, double stop, double stride) {
  Require(stride != 0, "stride!=0", "range requires non-zero stride");
  double span = stop - start;
  double mag = stride;
  if (stride < 0) {
    span = -span;
    mag = -stride;
  }
  // A tolerance of a few rounding errors of the operands, so that a range
  // such as 0:0.1:1 keeps its last point.
  double tol = 0;
  // With a whole stride and a whole span, tol stays 0 and the quotient gets no allowance.
  if (mag != std::floor(mag)) tol = std::fabs(span);
  if (span != std::floor(span)) tol += std::fabs(start) + std::fabs(stop);
  constexpr double RoundingScale = 1.11022302462516e-16;  // just above 2^-53
  // For 0:0.1:0.3 the plain quotient is 2.9999999999999996, which would floor to 2 and drop the
  // last point. Here tol is about 0.6, which lifts the span by one rounding step, so q is 3 and
  // the count 4.
  const double q = std::floor((tol * RoundingScale + span) / mag);
  const std::int32_t count = CountFromQuotient(q);
  RealArray res = NewVector<double>(count);
  // Each element is computed from its index, so rounding errors do not build up along the range.
  // The last one may pass stop by a rounding error: 3 * 0.1 is slightly above 0.3.
  for (std::int32_t i = 0; i < count; ++i) res.data[i] = i * stride + start;
  return res;
}

IntegerArray IntegerRange(std::int32_t start, std::int32_t stop, std::int32_t stride) {
  Require(stride != 0, "stride!=0", "range requires non-zero stride");
  // Divides as doubles and floors, because integer division truncates toward zero: for start 1,
  // stop 0 and stride 2 the quotient -0.5 floors to -1 and gives no elements, where truncation to
  // 0 would give one.
  const double q = std::floor(double(Minus(stop, start)) / double(stride));
  const std::int32_t count = CountFromQuotient(q);
  IntegerArray res = NewVector<std::int32_t>(count);
  std::int32_t value = start;
  // The step also runs after the last element, where the sum may leave int32; Plus wraps, and that
  // value is not stored.
  for (std::int32_t k = 0; k < count; ++k, value = Plus(value, stride)) res.data[k] = value;
  return res;
}

RealArray RealLinspace(double x1, double x2, std::int32_t n) {
  Require(n >= 2, "n>=2", "Linspace number of point>=2");
  RealArray res = NewVector<double>(n);
  // n >= 2 keeps the divisor at 1 or more. From 0 to 1 with n = 5, d is 0.25.
  const double d = (x2 - x1) / (n - 1);
  for (std::int32_t i = 0; i < n - 1; ++i) res.data[i] = i * d + x1;
  // Stored directly, because (n - 1) * d + x1 could miss x2 by a rounding error.
  res.data[n - 1] = x2;
  return res;
}

// The result points to a's own size vector, so changing a size through either record changes both.
RealArray RealFromInteger(IntegerArray a) {
  RealArray res{a.ndims, a.dims, AllocReals(CountElements(a))};
  for (std::int32_t i = 0; i < CountElements(a); ++i) res.data[i] = a.data[i];
  return res;
}

// Rounds down rather than toward zero, so -2.5 becomes -3. The size vector is shared with a here
// too.
IntegerArray RealToInteger(RealArray a) {
  IntegerArray res{a.ndims, a.dims, AllocIntegers(CountElements(a))};
  for (std::int32_t i = 0; i < CountElements(a); ++i) res.data[i] = FloorToInteger(a.data[i]);
  return res;
}

}  // namespace velkor

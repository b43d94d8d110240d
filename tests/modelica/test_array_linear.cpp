// Linear algebra, ranges and conversions of Real and Integer arrays.
#include <cmath>
#include <functional>
#include <limits>

#include "array_families.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/array_linear.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// Checks special matrices, products, powers, ranges and conversions of Real and Integer arrays.
// What both types share runs as typed tests through Linear<T>, which maps one set of names onto
// the functions of either type; the ranges, RealLinspace and the conversions are called directly.
// The in-place products take the result array first and need it allocated in its final shape,
// while the New forms size it from their operands. Refused calls run inside the fixture's ErrorOf,
// and the text it returns is compared with Assertion.
RealArray R(std::vector<double> v) { return RealFromScalars(std::int32_t(v.size()), v); }
IntegerArray I(std::vector<std::int32_t> v) {
  return IntegerFromScalars(std::int32_t(v.size()), std::span<const std::int32_t>(v));
}
// The general template is only declared, so using it with another element type fails to compile.
template <class T>
struct Linear;
template <>
struct Linear<double> {
  static RealArray Of(std::vector<double> v) { return R(v); }
  static RealArray Diagonal(RealArray v) { return RealDiagonal(v); }
  static RealArray Identity(int n) { return RealIdentity(n); }
  static RealArray Cross(RealArray x, RealArray y) { return RealCross(x, y); }
  static RealArray Skew(RealArray x) { return RealSkew(x); }
  static RealArray MatMul(RealArray r, RealArray a, RealArray b) { return RealMatMul(r, a, b); }
  static RealArray MatVec(RealArray r, RealArray a, RealArray b) { return RealMatVec(r, a, b); }
  static RealArray VecMat(RealArray r, RealArray a, RealArray b) { return RealVecMat(r, a, b); }
  static RealArray MatMulNew(RealArray a, RealArray b) { return RealMatMulNew(a, b); }
  static RealArray MatVecNew(RealArray a, RealArray b) { return RealMatVecNew(a, b); }
  static RealArray VecMatNew(RealArray a, RealArray b) { return RealVecMatNew(a, b); }
  static double Dot(RealArray a, RealArray b) { return RealDot(a, b); }
  static RealArray Power(RealArray a, int n) { return RealPower(a, n); }
  static RealArray AllocMatrix(int r, int c) { return RealAllocMatrix(r, c); }
  static RealArray AllocVector(int n) { return RealAllocVector(n); }
  // An array with ndims 0 has no first size to read, which makes it a test that MatVecNew checks
  // ndims before it takes the size of its result.
  static RealArray Scalar() { return RealScalarArray(1, 0); }
};
template <>
struct Linear<std::int32_t> {
  static IntegerArray Of(std::vector<std::int32_t> v) { return I(v); }
  static IntegerArray Diagonal(IntegerArray v) { return IntegerDiagonal(v); }
  static IntegerArray Identity(int n) { return IntegerIdentity(n); }
  static IntegerArray Cross(IntegerArray x, IntegerArray y) { return IntegerCross(x, y); }
  static IntegerArray Skew(IntegerArray x) { return IntegerSkew(x); }
  static IntegerArray MatMul(IntegerArray r, IntegerArray a, IntegerArray b) {
    return IntegerMatMul(r, a, b);
  }
  static IntegerArray MatVec(IntegerArray r, IntegerArray a, IntegerArray b) {
    return IntegerMatVec(r, a, b);
  }
  static IntegerArray VecMat(IntegerArray r, IntegerArray a, IntegerArray b) {
    return IntegerVecMat(r, a, b);
  }
  static IntegerArray MatMulNew(IntegerArray a, IntegerArray b) { return IntegerMatMulNew(a, b); }
  static IntegerArray MatVecNew(IntegerArray a, IntegerArray b) { return IntegerMatVecNew(a, b); }
  static IntegerArray VecMatNew(IntegerArray a, IntegerArray b) { return IntegerVecMatNew(a, b); }
  static std::int32_t Dot(IntegerArray a, IntegerArray b) { return IntegerDot(a, b); }
  static IntegerArray Power(IntegerArray a, int n) { return IntegerPower(a, n); }
  static IntegerArray AllocMatrix(int r, int c) { return IntegerAllocMatrix(r, c); }
  static IntegerArray AllocVector(int n) { return IntegerAllocVector(n); }
  static IntegerArray Scalar() { return IntegerScalarArray(1, 0); }
};

// The list is stored row by row, as a matrix is written. It must hold rows * cols values, because
// the copy runs over the length of the list.
template <class T>
Array<T> Matrix(int rows, int cols, std::vector<T> v) {
  Array<T> m = Linear<T>::AllocMatrix(rows, cols);
  std::copy(v.begin(), v.end(), m.data);
  return m;
}

template <class T>
class ArrayLinear : public RuntimeTest {};
using Numbers = ::testing::Types<double, std::int32_t>;
TYPED_TEST_SUITE(ArrayLinear, Numbers);

TYPED_TEST(ArrayLinear, SpecialMatrices) {
  using L = Linear<TypeParam>;
  using V = std::vector<TypeParam>;
  const auto d = L::Diagonal(L::Of({1, 2}));
  EXPECT_EQ(SizesOf(d), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(ElementsOf(d), (V{1, 0, 0, 2}));
  EXPECT_EQ(ElementsOf(L::Identity(3)), (V{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // A size of 0 is allowed and gives a 0x0 matrix; only negative sizes are refused.
  EXPECT_EQ(SizesOf(L::Identity(0)), (std::vector<std::int32_t>{0, 0}));
  // The first two unit vectors must give the third; with the operands exchanged the last element
  // would be -1.
  EXPECT_EQ(ElementsOf(L::Cross(L::Of({1, 0, 0}), L::Of({0, 1, 0}))), (V{0, 0, 1}));
  // Worked out: 3*7 - 4*6 = -3, 4*5 - 2*7 = 6 and 2*6 - 3*5 = -3.
  EXPECT_EQ(ElementsOf(L::Cross(L::Of({2, 3, 4}), L::Of({5, 6, 7}))), (V{-3, 6, -3}));
  // Skew(x) times a vector y equals Cross(x, y). The rows for {1, 2, 3} are [0 -3 2], [3 0 -1] and
  // [-2 1 0].
  EXPECT_EQ(ElementsOf(L::Skew(L::Of({1, 2, 3}))), (V{0, -3, 2, 3, 0, -1, -2, 1, 0}));
}

TYPED_TEST(ArrayLinear, Products) {
  using L = Linear<TypeParam>;
  using V = std::vector<TypeParam>;
  const auto a = Matrix<TypeParam>(2, 3, {1, 2, 3, 4, 5, 6});
  const auto b = Matrix<TypeParam>(3, 2, {1, 0, 0, 1, 1, 1});
  // The inner size 3 drops out, so 2x3 times 3x2 needs a 2x2 result.
  const auto res = L::AllocMatrix(2, 2);
  EXPECT_EQ(L::MatMul(res, a, b).data, res.data);
  // The first row is 1*1 + 2*0 + 3*1 = 4 and 1*0 + 2*1 + 3*1 = 5.
  EXPECT_EQ(ElementsOf(res), (V{4, 5, 10, 11}));
  // The other order gives a 3x3 matrix: the rows of b pick the first row of a, its second row, and
  // the sum of both.
  EXPECT_EQ(ElementsOf(L::MatMulNew(b, a)), (V{1, 2, 3, 4, 5, 6, 5, 7, 9}));
  // The elements are 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
  EXPECT_EQ(ElementsOf(L::MatVecNew(a, L::Of({1, -1, 2}))), (V{5, 11}));
  // The vector stands on the left here, so the result is the first row of a minus the second, with
  // one element for each column.
  EXPECT_EQ(ElementsOf(L::VecMatNew(L::Of({1, -1}), a)), (V{-3, -3, -3}));
  EXPECT_EQ(L::Dot(L::Of({1, 2, 3}), L::Of({4, -5, 6})), 12);
  // Empty vectors are accepted and give the empty sum.
  EXPECT_EQ(L::Dot(L::Of({}), L::Of({})), 0);

  // Powers: [1 1; 1 0]^n holds the Fibonacci numbers F(n+1), F(n), F(n-1).
  const auto f = Matrix<TypeParam>(2, 2, {1, 1, 1, 0});
  // An exponent of 1 returns the operand's own storage and no copy, so writing to that result
  // would change f.
  EXPECT_EQ(L::Power(f, 1).data, f.data);
  // An exponent of 0 gives the identity of the operand's size.
  EXPECT_EQ(ElementsOf(L::Power(f, 0)), (V{1, 0, 0, 1}));
  EXPECT_EQ(ElementsOf(L::Power(f, 3)), (V{3, 2, 2, 1}));
  // F(11) = 89, F(10) = 55 and F(9) = 34.
  EXPECT_EQ(ElementsOf(L::Power(f, 10)), (V{89, 55, 55, 34}));
}

TYPED_TEST(ArrayLinear, ChecksReportTheirConditions) {
  using L = Linear<TypeParam>;
  // The elements are never set, because the cases are refused for their shapes or counts alone.
  const auto m22 = L::AllocMatrix(2, 2), m23 = L::AllocMatrix(2, 3), m33 = L::AllocMatrix(3, 3);
  const auto v2 = L::AllocVector(2), v3 = L::AllocVector(3);
  struct Case {
    std::function<void()> run;
    std::string condition, message;
  };
  // Where a call breaks two rules, the expected text fixes which check comes first: MatMul(v2, v2,
  // m22) names the result and not the first operand, and Power(m23, -1) names n and not the shape.
  // MatMul(m23, m22, m33) has a result that fits the outer sizes 2 and 3, so only the inner sizes,
  // 2 against 3, fail.
  const std::vector<Case> cases = {
      {[&] { L::Diagonal(m22); }, "a.ndims==1", "diagonal requires vector input"},
      {[&] { L::Identity(-1); }, "n>=0", "identity requires a non-negative size"},
      {[&] { L::Cross(m22, v3); }, "(x.ndims==1)&&(y.ndims==1)", "cross requires vector input"},
      {[&] { L::Cross(v2, v3); }, "x.dims[0]==3",
       "cross requires 3-vector input for first argument"},
      {[&] { L::Cross(v3, v2); }, "y.dims[0]==3",
       "cross requires 3-vector input for second argument"},
      {[&] { L::Skew(m22); }, "x.ndims==1", "skew requires vector input"},
      {[&] { L::Skew(v2); }, "x.dims[0]==3", "skew requires 3-vector input"},
      {[&] { L::MatMul(v2, v2, m22); }, "res.ndims==2", "Matrix multiply gives a matrix as result"},
      {[&] { L::MatMul(m22, v2, m22); }, "a.ndims==2",
       "Matrix multiply requires that first operand is a matrix"},
      {[&] { L::MatMul(m22, m22, v2); }, "b.ndims==2",
       "Matrix multiply requires that second operand is a matrix"},
      {[&] { L::MatMul(m33, m23, m33); }, "res.dims[0]==a.dims[0]",
       "Matrix multiply requires that first dimension of result and first argument match"},
      {[&] { L::MatMul(m22, m23, m33); }, "res.dims[1]==b.dims[1]",
       "Matrix multiply requires that second dimension of result and second argument match"},
      {[&] { L::MatMul(m23, m22, m33); }, "a.dims[1]==b.dims[0]",
       "Matrix multiply requires that inner dimensions of operands match"},
      {[&] { L::MatVec(v2, v2, v2); }, "a.ndims==2",
       "Matrix times vector requires a matrix as first operand"},
      {[&] { L::MatVec(v2, m22, m22); }, "b.ndims==1",
       "Matrix times vector requires a vector as second operand"},
      {[&] { L::MatVec(m22, m22, v2); }, "res.ndims==1",
       "Matrix times vector gives a vector result"},
      {[&] { L::MatVec(v3, m22, v2); }, "res.dims[0]==a.dims[0]",
       "Matrix times vector: requires size(M*v,1)=size(M,1)"},
      {[&] { L::MatVec(v2, m23, v2); }, "a.dims[1]==b.dims[0]",
       "Matrix times vector: requires size(M,2)==size(v,1)"},
      {[&] { L::VecMat(v2, m22, m22); }, "a.ndims==1",
       "Vector times matrix requires a vector as first operand"},
      {[&] { L::VecMat(v2, v2, v2); }, "b.ndims==2",
       "Vector times matrix requires a matrix as second operand"},
      {[&] { L::VecMat(m22, v2, m22); }, "res.ndims==1",
       "Vector times matrix gives a vector result"},
      {[&] { L::VecMat(v2, v2, m23); }, "res.dims[0]==b.dims[1]",
       "Vector times matrix: requires size(v*M,1)=size(M,2)"},
      {[&] { L::VecMat(v3, v3, m23); }, "a.dims[0]==b.dims[0]",
       "Vector times matrix: requires size(v,1)=size(M,1)"},
      {[&] { L::Dot(m22, v2); }, "a.ndims==1", "Scalar product requires vector as first operand"},
      {[&] { L::Dot(v2, m22); }, "b.ndims==1", "Scalar product requires vector as second operand"},
      {[&] { L::Dot(v2, v3); }, "a.dims[0]==b.dims[0]",
       "Scalar product requires vectors of matching size"},
      {[&] { L::Power(m23, -1); }, "n>=0", "Matrices can only be raised to positive integer"},
      {[&] { L::Power(v2, 2); }, "a.ndims==2",
       "Matrix raised to a positive integer requires a matrix as first operand"},
      {[&] { L::Power(m23, 2); }, "a.dims[0]==a.dims[1]",
       "Matrix raised to a positive integer requires a square matrix as first operand"},
      // The New forms check the operand whose size they take before allocating.
      {[&] { L::MatMulNew(m22, v2); }, "b.ndims==2",
       "Matrix multiply requires that second operand is a matrix"},
      {[&] { L::MatVecNew(L::Scalar(), v2); }, "a.ndims==2",
       "Matrix times vector requires a matrix as first operand"},
      {[&] { L::VecMatNew(v2, v2); }, "b.ndims==2",
       "Vector times matrix requires a matrix as second operand"},
  };
  for (const Case& c : cases) EXPECT_EQ(this->ErrorOf(c.run), Assertion(c.condition, c.message));
}

class Ranges : public RuntimeTest {};

TEST_F(Ranges, RealRange) {
  // The arguments are start, stop and stride. Ten strides of 0.1 fit between 0 and 1, and the
  // start adds one more element.
  const RealArray a = RealRange(0, 1, 0.1);
  ASSERT_EQ(SizesOf(a), (std::vector<std::int32_t>{11}));
  // Elements are index times stride, not a running sum: adding 0.1 ten times in double gives
  // 0.9999999999999999.
  EXPECT_EQ(a.data[10], 1.0);  // 10 * 0.1 rounds to 1
  EXPECT_EQ(a.data[3], 3 * 0.1);
  const RealArray b = RealRange(0, 0.3, 0.1);
  // In double 0.3 / 0.1 is 2.9999999999999996, so cutting off the plain quotient would lose the
  // last point. The count has to allow for that rounding, even though the last element, 3 * 0.1,
  // then lies just above the stop.
  ASSERT_EQ(SizesOf(b), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(b.data[3], 0.30000000000000004);
  const RealArray c = RealRange(1, 0, -0.1);
  ASSERT_EQ(SizesOf(c), (std::vector<std::int32_t>{11}));
  // The expected value multiplies first and adds the start afterwards, so it goes through the same
  // two roundings as the element.
  EXPECT_EQ(c.data[1], 1 * -0.1 + 1);
  // A stride that leads away from the stop gives an empty range, not an error.
  EXPECT_EQ(SizesOf(RealRange(3, 1, 1)), (std::vector<std::int32_t>{0}));
  // Equal start and stop give the one element they share.
  EXPECT_EQ(ElementsOf(RealRange(0, 0, 1)), (std::vector<double>{0}));
  EXPECT_EQ(ElementsOf(RealRange(1, 2.5, 0.5)), (std::vector<double>{1, 1.5, 2, 2.5}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN bound gives an empty range, and so does the next call, whose count of about 1e300 does
  // not fit 32 bits; neither raises an error.
  EXPECT_EQ(SizesOf(RealRange(nan, 1, 1)), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(SizesOf(RealRange(0, 1e300, 1)), (std::vector<std::int32_t>{0}));
  // Both signs of zero compare equal to 0, so the stride check has to refuse either.
  for (const double zero : {0.0, -0.0})
    EXPECT_EQ(ErrorOf([zero] { RealRange(0, 1, zero); }),
              Assertion("stride!=0", "range requires non-zero stride"));
}

TEST_F(Ranges, IntegerRangeAndLinspace) {
  using V = std::vector<std::int32_t>;
  // The count is (10 - 1) / 3 + 1 = 4, and the stop itself is reached.
  EXPECT_EQ(ElementsOf(IntegerRange(1, 10, 3)), (V{1, 4, 7, 10}));
  EXPECT_EQ(ElementsOf(IntegerRange(10, 1, -3)), (V{10, 7, 4, 1}));
  // Here (9 - 1) / 3 is cut off to 2, giving three elements; the next one, 10, would lie beyond
  // the stop.
  EXPECT_EQ(ElementsOf(IntegerRange(1, 9, 3)), (V{1, 4, 7}));
  EXPECT_EQ(SizesOf(IntegerRange(5, 1, 1)), (V{0}));
  // The stop is the largest 32-bit value, so a loop that steps past it before testing would
  // overflow.
  EXPECT_EQ(ElementsOf(IntegerRange(2147483646, 2147483647, 1)), (V{2147483646, 2147483647}));
  EXPECT_EQ(ErrorOf([] { IntegerRange(1, 10, 0); }),
            Assertion("stride!=0", "range requires non-zero stride"));

  // Three points leave two gaps, so the step is 1 / 2.
  EXPECT_EQ(ElementsOf(RealLinspace(0, 1, 3)), (std::vector<double>{0, 0.5, 1}));
  const RealArray l = RealLinspace(0, 0.3, 4);
  // The step 0.3 / 3 is rounded once and then multiplied by the index, so the expected value is
  // written the same way.
  EXPECT_EQ(l.data[2], 2 * (0.3 / 3));
  // The last point must equal the stop exactly.
  EXPECT_EQ(l.data[3], 0.3);
  // A single point would leave n - 1 = 0 gaps to divide by.
  EXPECT_EQ(ErrorOf([] { RealLinspace(0, 1, 1); }),
            Assertion("n>=2", "Linspace number of point>=2"));
}

TEST_F(Ranges, ConversionsShareTheSizes) {
  const IntegerArray i = I({2, -3});
  const RealArray r = RealFromInteger(i);
  // The converted array points at the sizes of its source, so a change to the dims of one would
  // show in the other. The elements differ in type and have their own storage.
  EXPECT_EQ(r.dims, i.dims);
  EXPECT_EQ(ElementsOf(r), (std::vector<double>{2, -3}));
  const RealArray x = R({-0.5, 1.5, std::nan("")});
  const IntegerArray f = RealToInteger(x);
  EXPECT_EQ(f.dims, x.dims);
  // Conversion rounds down: -0.5 becomes -1, where cutting off would give 0, and 1.5 becomes 1.
  // NaN becomes the smallest 32-bit value.
  EXPECT_EQ(ElementsOf(f), (std::vector<std::int32_t>{-1, 1, -2147483647 - 1}));
}

}  // namespace
}  // namespace velkor::testing

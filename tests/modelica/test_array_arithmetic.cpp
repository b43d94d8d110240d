// Elementwise arithmetic and reductions of Real and Integer arrays, and the
// Boolean operations.
#include <cmath>
#include <functional>
#include <limits>

#include "array_families.hpp"
#include "modelica/array_arithmetic.hpp"
#include "modelica/array_construct.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// Runs the elementwise operations and reductions on Real and Integer arrays through one set of
// typed tests, then checks apart what depends on the element type: NaN, infinities and rounding
// for Real, wraparound and the Boolean operations for Integer. The typed tests reach the library
// through Arith<T>, which maps one set of names onto the functions of either type; the later tests
// call those functions directly. Failing calls run inside the fixture's ErrorOf, and the text it
// returns is compared with Assertion. The fixture resets the marks around a test, so no array may
// be kept from one test to the next.
constexpr double Largest = 1.7976931348623157e308;
// The literal 2147483648 does not fit a 32-bit int, so the smallest value is built from two
// literals that do.
constexpr std::int32_t IntMin = -2147483647 - 1;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The size is taken from the list itself, so size and values cannot disagree; an empty list gives
// a vector of size 0.
RealArray R(std::vector<double> v) { return RealFromScalars(std::int32_t(v.size()), v); }
IntegerArray I(std::vector<std::int32_t> v) {
  return IntegerFromScalars(std::int32_t(v.size()), std::span<const std::int32_t>(v));
}

// The Real and Integer names of the elementwise operations and reductions.
template <class T>
struct Arith;
// A call such as A::Sum is resolved at compile time, so a test body written once runs against two
// separate sets of functions.
template <>
struct Arith<double> {
  // A double holds a 32-bit int exactly, so the typed tests can compare Real results with plain
  // equality.
  static RealArray Of(std::vector<int> v) { return R(std::vector<double>(v.begin(), v.end())); }
  // The result goes into r, whose storage is also what the call returns; r must already have the
  // size of the operands.
  static RealArray Add(RealArray r, RealArray a, RealArray b) { return RealAdd(r, a, b); }
  static RealArray AddNew(RealArray a, RealArray b) { return RealAddNew(a, b); }
  static RealArray Sub(RealArray r, RealArray a, RealArray b) { return RealSub(r, a, b); }
  static RealArray SubNew(RealArray a, RealArray b) { return RealSubNew(a, b); }
  static RealArray Scale(RealArray r, RealArray a, double s) { return RealScale(r, a, s); }
  static RealArray ScaleNew(RealArray a, double s) { return RealScaleNew(a, s); }
  static RealArray Negate(RealArray r, RealArray a) { return RealNegate(r, a); }
  static RealArray NegateNew(RealArray a) { return RealNegateNew(a); }
  static double Sum(RealArray a) { return RealSum(a); }
  static double SumAbs(RealArray a) { return RealSumAbs(a); }
  static double Max(RealArray a) { return RealMax(a); }
  static double Min(RealArray a) { return RealMin(a); }
  static double Product(RealArray a) { return RealProduct(a); }
};
// The member names must stay the same as on the double side, because the typed test bodies are
// compiled against both.
template <>
struct Arith<std::int32_t> {
  static IntegerArray Of(std::vector<int> v) {
    return I(std::vector<std::int32_t>(v.begin(), v.end()));
  }
  static IntegerArray Add(IntegerArray r, IntegerArray a, IntegerArray b) {
    return IntegerAdd(r, a, b);
  }
  static IntegerArray AddNew(IntegerArray a, IntegerArray b) { return IntegerAddNew(a, b); }
  static IntegerArray Sub(IntegerArray r, IntegerArray a, IntegerArray b) {
    return IntegerSub(r, a, b);
  }
  static IntegerArray SubNew(IntegerArray a, IntegerArray b) { return IntegerSubNew(a, b); }
  static IntegerArray Scale(IntegerArray r, IntegerArray a, std::int32_t s) {
    return IntegerScale(r, a, s);
  }
  static IntegerArray ScaleNew(IntegerArray a, std::int32_t s) { return IntegerScaleNew(a, s); }
  static IntegerArray Negate(IntegerArray r, IntegerArray a) { return IntegerNegate(r, a); }
  static IntegerArray NegateNew(IntegerArray a) { return IntegerNegateNew(a); }
  static std::int32_t Sum(IntegerArray a) { return IntegerSum(a); }
  static std::int32_t SumAbs(IntegerArray a) { return IntegerSumAbs(a); }
  static std::int32_t Max(IntegerArray a) { return IntegerMax(a); }
  static std::int32_t Min(IntegerArray a) { return IntegerMin(a); }
  static std::int32_t Product(IntegerArray a) { return IntegerProduct(a); }
};

// Inside a typed test this fixture is a dependent base class, which is why ErrorOf has to be
// called through this-> there.
template <class T>
class ArrayArithmetic : public RuntimeTest {};
using Numbers = ::testing::Types<double, std::int32_t>;
TYPED_TEST_SUITE(ArrayArithmetic, Numbers);

TYPED_TEST(ArrayArithmetic, ElementwiseOperations) {
  using A = Arith<TypeParam>;
  const auto a = A::Of({1, -2, 3}), b = A::Of({10, 20, -30});
  using V = std::vector<TypeParam>;
  EXPECT_EQ(ElementsOf(A::AddNew(a, b)), (V{11, 18, -27}));
  EXPECT_EQ(ElementsOf(A::SubNew(a, b)), (V{-9, -22, 33}));
  EXPECT_EQ(ElementsOf(A::ScaleNew(a, 3)), (V{3, -6, 9}));
  EXPECT_EQ(ElementsOf(A::NegateNew(a)), (V{-1, 2, -3}));
  // The result may be an operand.
  const auto c = A::Of({1, 2, 3});
  // Equal data pointers show that the sum went into c itself and not into a new array.
  EXPECT_EQ(A::Add(c, c, c).data, c.data);
  EXPECT_EQ(ElementsOf(c), (V{2, 4, 6}));
  // Here the result overwrites the second operand: c holds {2, 4, 6}, so b - c is {10-2, 20-4,
  // -30-6}.
  A::Sub(c, b, c);
  EXPECT_EQ(ElementsOf(c), (V{8, 16, -36}));
  // Scaling by -1 gives {-8, -16, 36} and negating turns that back, so the expected values are the
  // ones from before.
  A::Scale(c, c, -1);
  A::Negate(c, c);
  EXPECT_EQ(ElementsOf(c), (V{8, 16, -36}));
  // Arrays without elements: nothing written.
  const auto none = A::Of({});
  // An empty vector keeps its one dimension; it does not turn into a scalar array, which would
  // have ndims 0.
  EXPECT_EQ(A::AddNew(none, none).ndims, 1);
}

TYPED_TEST(ArrayArithmetic, Reductions) {
  using A = Arith<TypeParam>;
  const auto a = A::Of({4, -7, 2, -1});
  EXPECT_EQ(A::Sum(a), -2);
  EXPECT_EQ(A::SumAbs(a), 14);
  EXPECT_EQ(A::Max(a), 4);
  EXPECT_EQ(A::Min(a), -7);
  EXPECT_EQ(A::Product(a), 56);
  const auto none = A::Of({});
  // Without elements a reduction gives its neutral value: 0 for the sums, 1 for the product, and
  // for Max and Min the far end of the type's finite range.
  EXPECT_EQ(A::Sum(none), 0);
  EXPECT_EQ(A::SumAbs(none), 0);
  EXPECT_EQ(A::Product(none), 1);
  // This has to be lowest(), since min() of a double is the smallest positive normal value.
  EXPECT_EQ(A::Max(none), std::numeric_limits<TypeParam>::lowest());
  EXPECT_EQ(A::Min(none), std::numeric_limits<TypeParam>::max());
  // With negative elements only, a maximum that started from 0 would return 0 instead of -5.
  EXPECT_EQ(A::Max(A::Of({-5, -7})), -5);
}

TYPED_TEST(ArrayArithmetic, ChecksReportTheirConditions) {
  using A = Arith<TypeParam>;
  // The reported condition carries the family's name, for example RealMatchingSizes(a,b) in the
  // double run.
  const std::string F = std::is_same_v<TypeParam, double> ? "Real" : "Integer";
  const auto two = A::Of({1, 2}), three = A::Of({1, 2, 3});
  struct Case {
    // The call is kept as a closure because it must run later, inside ErrorOf, while the recording
    // route is in place.
    std::function<void()> run;
    std::string condition, message;
  };
  // Add(three, two, three) breaks two rules, as a differs in size from both b and the result. The
  // operand check is the one reported, so it has to come before the result check.
  const std::vector<Case> cases = {
      {[&] { A::AddNew(two, three); }, F + "MatchingSizes(a,b)",
       "Add of arrays require arguments of matching size"},
      {[&] { A::Add(three, two, two); }, F + "MatchingSizes(res,a)",
       "Add of arrays require result of matching size"},
      {[&] { A::Add(three, two, three); }, F + "MatchingSizes(a,b)",
       "Add of arrays require arguments of matching size"},
      {[&] { A::SubNew(two, three); }, F + "MatchingSizes(a,b)",
       "Subtract of arrays require arguments of matching size"},
      {[&] { A::Sub(three, two, two); }, F + "MatchingSizes(res,a)",
       "Subtract of arrays require result of matching size"},
      {[&] { A::Scale(three, two, 2); }, F + "MatchingSizes(res,a)",
       "Array times scalar require result of matching size"},
      {[&] { A::Negate(three, two); }, F + "MatchingSizes(res,a)",
       "Negating a matrix require result of matching size"},
  };
  // A call that raises nothing fails twice: at the EXPECT_THROW inside ErrorOf, and here, because
  // the returned text is then empty.
  for (const Case& c : cases) EXPECT_EQ(this->ErrorOf(c.run), Assertion(c.condition, c.message));
  // Nothing was written into the results that failed.
  EXPECT_EQ(ElementsOf(three), ElementsOf(A::Of({1, 2, 3})));
}

class RealArithmetic : public RuntimeTest {};

TEST_F(RealArithmetic, SpecialValues) {
  // -Inf does not exceed the lowest finite value that an empty maximum gives, so the result is
  // -Largest, which no element holds. RealMin mirrors this with +Inf.
  EXPECT_EQ(RealMax(R({-Inf, -Inf})), -Largest);
  EXPECT_EQ(RealMin(R({Inf})), Largest);
  // Comparisons with NaN are false, so Max and Min pass over it, whether it stands first or in the
  // middle.
  EXPECT_EQ(RealMax(R({1, NaN, 3})), 3);
  EXPECT_EQ(RealMin(R({NaN, 2})), 2);
  // The sums and the product carry NaN through to the result, even where another factor is 0.
  EXPECT_TRUE(std::isnan(RealSum(R({1, NaN, 3}))));
  EXPECT_TRUE(std::isnan(RealSumAbs(R({1, NaN}))));
  EXPECT_TRUE(std::isnan(RealProduct(R({NaN, 0}))));
  const RealArray z = RealNegateNew(R({0.0, NaN}));
  // The sign bit must be read directly, since -0.0 == 0.0. Negating by 0 - x would give +0.0 here
  // and fail.
  EXPECT_TRUE(std::signbit(z.data[0]));
  EXPECT_TRUE(std::signbit(z.data[1]));
  // Left to right: (0 + 1e16) + 1 rounds the 1 away, then - 1e16 leaves 0.
  EXPECT_EQ(RealSum(R({1e16, 1, -1e16})), 0.0);
}

TEST_F(RealArithmetic, DiffAndScaleDiv) {
  // Both results fit |a-b| / (1+|a|) for the first pair: 1/(1+1) = 0.5 and, with the arguments
  // swapped, 1/(1+2) = 1/3. The measure is therefore not symmetric.
  EXPECT_DOUBLE_EQ(RealDiff(R({1, 3}), R({2, 3})), 0.5);
  EXPECT_DOUBLE_EQ(RealDiff(R({2, 3}), R({1, 3})), 1.0 / 3);
  // Only the number of elements has to agree: 2x3 and 3x2 both hold six, and their shapes are not
  // compared.
  EXPECT_EQ(RealDiff(RealFillDims(1.0, 2, 2, 3), RealFillDims(1.0, 2, 3, 2)), 0.0);
  EXPECT_EQ(ErrorOf([] {
              RealDiff(R({1}), R({1, 2}));
            }),
            Assertion("max_elem==RealNrElements(b)", "Diff"));

  // a * (1/t) with one rounded reciprocal: 1/3 rounds, so 3 * (1/3) is 1 and
  // 5 * (1/3) is 1.6666666666666665, not 5/3 = 1.6666666666666667.
  const RealArray q = RealScaleDiv(R({3, 5}), 3);
  EXPECT_EQ(q.data[0], 1.0);
  EXPECT_EQ(q.data[1], 5 * (1.0 / 3));
  // A direct division would give 5.0 / 3, so this line fails if the reciprocal is ever replaced by
  // one.
  EXPECT_NE(q.data[1], 5.0 / 3);
  // -0.0 compares equal to 0.0, so t!=0 refuses both signs.
  for (const double zero : {0.0, -0.0})
    EXPECT_EQ(ErrorOf([zero] {
                RealScaleDiv(R({1, 2}), zero);
              }),
              Assertion("t!=0", "Division by zero in function RealScaleDiv"));
  // NaN != 0 is true, so a NaN divisor passes the check and shows up in the elements instead.
  EXPECT_TRUE(std::isnan(RealScaleDiv(R({1}), NaN).data[0]));
}

class IntegerArithmetic : public RuntimeTest {};

TEST_F(IntegerArithmetic, WrapsModulo2To32) {
  // 2147483647 + 1 is 2^31, which reads as -2^31 in 32 bits.
  EXPECT_EQ(IntegerSum(I({2147483647, 1})), IntMin);
  // The negation of -2^31 is 2^31, which wraps back to the same value. For the same reason the sum
  // of absolute values below comes out negative.
  EXPECT_EQ(ElementsOf(IntegerNegateNew(I({IntMin}))), (std::vector<std::int32_t>{IntMin}));
  EXPECT_EQ(IntegerSumAbs(I({IntMin})), IntMin);
  // 65536 * 65536 is 2^32, whose low 32 bits are 0, and the factor 3 leaves that at 0.
  EXPECT_EQ(IntegerProduct(I({65536, 65536, 3})), 0);
  EXPECT_EQ(IntegerProduct(I({65537, 65537})), 131073);  // 2^32 + 2^17 + 1
  // The sum is 2^32 - 2, which reads as -2.
  EXPECT_EQ(ElementsOf(IntegerAddNew(I({2147483647}), I({2147483647}))),
            (std::vector<std::int32_t>{-2}));
  EXPECT_EQ(ElementsOf(IntegerSubNew(I({IntMin}), I({1}))),
            (std::vector<std::int32_t>{2147483647}));
  EXPECT_EQ(ElementsOf(IntegerScaleNew(I({1 << 30}), 4)), (std::vector<std::int32_t>{0}));
}

TEST_F(IntegerArithmetic, BooleanOperations) {
  using V = std::vector<std::int32_t>;
  // Boolean arrays are Integer arrays in which a nonzero element counts as true; the results hold
  // only 0 and 1.
  EXPECT_EQ(ElementsOf(BooleanNot(I({0, 5}))), (V{1, 0}));
  EXPECT_EQ(ElementsOf(BooleanAnd(I({1, 0, 2}), I({3, 3, 0}))), (V{1, 0, 0}));
  // The last pair, 2 or 0, must give 1; a bitwise or would give 2.
  EXPECT_EQ(ElementsOf(BooleanOr(I({0, 0, 2}), I({0, 1, 0}))), (V{0, 1, 1}));
  // A negative element is true as well, so a test for greater than 0 would be wrong.
  EXPECT_EQ(ElementsOf(BooleanOr(I({-1}), I({0}))), (V{1}));
  // The condition names the Integer family because Boolean operands go through the Integer size
  // check.
  EXPECT_EQ(
      ErrorOf([] {
        BooleanOr(I({0, 1}), I({0, 1, 0}));
      }),
      Assertion("IntegerMatchingSizes(a,b)", "or of arrays require arguments of matching size"));
  EXPECT_EQ(
      ErrorOf([] {
        BooleanAnd(I({0, 1}), I({0}));
      }),
      Assertion("IntegerMatchingSizes(a,b)", "and of arrays require arguments of matching size"));
}

}  // namespace
}  // namespace velkor::testing

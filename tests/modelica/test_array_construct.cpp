// Construction, filling, element access and sizes, driven through the Real,
// Integer and String names alike.
#include <functional>
#include <limits>

#include "array_families.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// Drives construction, filling, concatenation, element access, sizes and printing through Ops<T>,
// with the typed tests run for each family in Families. The tests name elements by small numbers,
// which Ops<T>::value turns into elements of the type, so one expected list serves all families.
// Refused calls are compared by their report text, while the tests on memory compare addresses and
// so depend on the order of the allocations within them. A last test outside the typed suite takes
// arrays from the static buffers and checks that they outlive a reset of the scratch marks.
template <class T>
class ArrayConstruct : public RuntimeTest {
 protected:
  // The print test shows the mapping: 1 and 2 become 1.5 and 2.5 for Real, 4 and 11 for Integer,
  // and text1 and text2 for String.
  static T v(int i) { return Ops<T>::value(i); }
  std::string family() const { return Ops<T>::name; }
};
TYPED_TEST_SUITE(ArrayConstruct, Families);

TYPED_TEST(ArrayConstruct, BuildsFromSizesAndScalars) {
  using O = Ops<TypeParam>;
  // The first argument is the number of dimensions and the sizes follow. One size of 0 makes the
  // count 2 * 0 * 4 = 0, yet the other sizes stay readable.
  const auto a = O::AllocDims(3, 2, 0, 4);
  EXPECT_EQ(SizesOf(a), (std::vector<std::int32_t>{2, 0, 4}));
  EXPECT_EQ(O::NrElements(a), 0);

  const auto m = O::AllocMatrix(2, 3);
  EXPECT_EQ(SizesOf(m), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(SizesOf(O::AllocVector(5)), (std::vector<std::int32_t>{5}));

  // With ndims 0 there are no sizes, but there is still one element, as the product of no sizes is
  // 1.
  const auto s0 = O::ScalarArray(this->v(1), 0);
  EXPECT_EQ(s0.ndims, 0);
  EXPECT_EQ(ElementsOf(s0), Values<TypeParam>({1}));
  // The same single element under two dimensions has the sizes 1x1, so it takes two subscripts.
  const auto s2 = O::ScalarArray(this->v(2), 2);
  EXPECT_EQ(SizesOf(s2), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(O::Element(s2, 1, 1), this->v(2));

  const auto f = O::FromScalars(3, this->v(4), this->v(5), this->v(6));
  EXPECT_EQ(SizesOf(f), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(ElementsOf(f), Values<TypeParam>({4, 5, 6}));
  EXPECT_EQ(O::NrElements(O::FromScalars(0)), 0);
}

TYPED_TEST(ArrayConstruct, ArrayOfArraysStacksRows) {
  using O = Ops<TypeParam>;
  const auto a = O::FromScalars(2, this->v(1), this->v(2));
  const auto b = O::FromScalars(2, this->v(3), this->v(4));
  // The number of arrays becomes a new first dimension in front of the sizes they share, so
  // element (2,1) is the first one of b.
  const auto m = O::ArrayOfArrays(2, a, b);
  EXPECT_EQ(SizesOf(m), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(ElementsOf(m), Values<TypeParam>({1, 2, 3, 4}));
  EXPECT_EQ(O::Element(m, 2, 1), this->v(3));
}

TYPED_TEST(ArrayConstruct, CatJoinsAlongOneDimension) {
  using O = Ops<TypeParam>;
  const auto a = O::FromScalars(2, this->v(1), this->v(2));
  const auto b = O::FromScalars(1, this->v(3));
  // Cat takes the dimension, then the number of arrays. Sizes along that dimension add up, 2 + 1 =
  // 3, and need not be equal.
  EXPECT_EQ(ElementsOf(O::Cat(1, 2, a, b)), Values<TypeParam>({1, 2, 3}));

  // [0 1; 2 3] beside [10; 11] is [0 1 10; 2 3 11]; below [20 21] it adds a row.
  const auto left = Numbered<TypeParam>({2, 2});
  auto right = O::AllocMatrix(2, 1);
  right.data[0] = this->v(10);
  right.data[1] = this->v(11);
  // Elements are stored row by row, so joining along dimension 2 interleaves the operands: two
  // elements of left, one of right, then the next row.
  const auto wide = O::Cat(2, 2, left, right);
  EXPECT_EQ(SizesOf(wide), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(ElementsOf(wide), Values<TypeParam>({0, 1, 10, 2, 3, 11}));
  auto bottom = O::AllocMatrix(1, 2);
  bottom.data[0] = this->v(20);
  bottom.data[1] = this->v(21);
  // Along dimension 1 the operands' elements simply follow each other, giving 2 + 1 + 1 = 4 rows.
  // The same array may be passed twice.
  const auto tall = O::Cat(1, 3, left, bottom, bottom);
  EXPECT_EQ(SizesOf(tall), (std::vector<std::int32_t>{4, 2}));
  EXPECT_EQ(ElementsOf(tall), Values<TypeParam>({0, 1, 2, 3, 20, 21, 20, 21}));

  // Along the middle dimension of 2x1x2 and 2x2x2 arrays, against the index rule.
  const auto p = Numbered<TypeParam>({2, 1, 2});
  auto q = O::AllocDims(3, 2, 2, 2);
  // Numbering from 100 keeps the elements of q apart from those of p, which are numbered 0 to 3.
  for (int k = 0; k < 8; ++k) q.data[k] = this->v(100 + k);
  const auto middle = O::Cat(2, 2, p, q);
  // The loops below index by these sizes, so wrong ones end the test here.
  ASSERT_EQ(SizesOf(middle), (std::vector<std::int32_t>{2, 3, 2}));
  // Middle index 1 comes from p, and 2 and 3 come from q moved down by one: (2,3,1) is q(2,2,1),
  // stored at (1*2+1)*2+0 = 6 and so holding v(106).
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int l = 1; l <= 2; ++l)
        EXPECT_EQ(O::Element(middle, i, j, l),
                  j == 1 ? O::Element(p, i, 1, l) : O::Element(q, i, j - 1, l));
}

TYPED_TEST(ArrayConstruct, FillsAndRepeats) {
  using O = Ops<TypeParam>;
  auto a = O::AllocVector(3);
  // Fill writes into the array it is given and returns that same storage; FillDims below makes an
  // array of its own.
  const auto same = O::Fill(a, this->v(7));
  EXPECT_EQ(same.data, a.data);
  EXPECT_EQ(ElementsOf(a), Values<TypeParam>({7, 7, 7}));

  const auto d = O::FillDims(this->v(8), 2, 2, 3);
  EXPECT_EQ(SizesOf(d), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(ElementsOf(d), Values<TypeParam>({8, 8, 8, 8, 8, 8}));

  // The repeat counts go in front of the array's own sizes: three copies of a 2-vector give 3x2.
  const auto r = O::FillArray(O::FromScalars(2, this->v(1), this->v(2)), 1, 3);
  EXPECT_EQ(SizesOf(r), (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(ElementsOf(r), Values<TypeParam>({1, 2, 1, 2, 1, 2}));
  // A scalar array has no sizes to add, so the two repeat counts make up the whole shape.
  const auto r2 = O::FillArray(O::ScalarArray(this->v(9), 0), 2, 2, 2);
  EXPECT_EQ(SizesOf(r2), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(ElementsOf(r2), Values<TypeParam>({9, 9, 9, 9}));
}

TYPED_TEST(ArrayConstruct, PromoteSharesElementsOnNewSizes) {
  using O = Ops<TypeParam>;
  const auto a = Numbered<TypeParam>({2, 3});
  const auto same = O::Promote(a, 2);
  // The elements are shared, so a write through one array shows in the other. The sizes are a
  // separate copy, even when ndims stays the same.
  EXPECT_EQ(same.data, a.data);
  EXPECT_NE(same.dims, a.dims);
  EXPECT_EQ(SizesOf(same), SizesOf(a));
  const auto p = O::Promote(a, 4);
  // The added dimensions come last and have size 1, which leaves the element count at 6.
  EXPECT_EQ(SizesOf(p), (std::vector<std::int32_t>{2, 3, 1, 1}));
  EXPECT_EQ(p.data, a.data);
}

TYPED_TEST(ArrayConstruct, ElementsAssignAndSizes) {
  using O = Ops<TypeParam>;
  auto a = Numbered<TypeParam>({2, 3});
  // Subscripts start at 1 and the last one runs fastest: (2,3) is stored at (2-1)*3 + (3-1) = 5,
  // and Numbered puts v(5) there.
  EXPECT_EQ(O::Element(a, 2, 3), this->v(5));
  EXPECT_EQ(O::Element(a, 1, 2), this->v(1));
  // The value comes before the array and its subscripts; (2,1) is stored at (2-1)*3 + 0 = 3.
  O::SetElement(this->v(42), a, 2, 1);
  EXPECT_EQ(a.data[3], this->v(42));
  // The Real family also hands out the element's address, for writing in place.
  if constexpr (std::is_same_v<TypeParam, double>) {
    EXPECT_EQ(RealElementAddr(a, 2, 3), &a.data[5]);
  }

  // AllocLike takes over the sizes but not the elements; Assign then copies those into b's own
  // storage.
  auto b = O::AllocLike(a);
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(SizesOf(b), SizesOf(a));
  O::Assign(b, a);
  EXPECT_EQ(ElementsOf(b), ElementsOf(a));

  EXPECT_EQ(O::Size(a, 1), 2);
  EXPECT_EQ(O::Size(a, 2), 3);
  // Sizes gives an Integer array whatever the element type of a is.
  EXPECT_EQ(ElementsOf(O::Sizes(a)), (std::vector<std::int32_t>{2, 3}));
  EXPECT_TRUE(O::MatchingSizes(a, b));
  // An equal count of 6 is not enough: 3x2 differs in its sizes, and 2x3x1 below in its number of
  // dimensions.
  EXPECT_FALSE(O::MatchingSizes(a, O::AllocMatrix(3, 2)));
  EXPECT_FALSE(O::MatchingSizes(a, O::AllocDims(3, 2, 3, 1)));
  // Two scalar arrays match because there is no size in which they could differ; their values play
  // no part.
  EXPECT_TRUE(O::MatchingSizes(O::ScalarArray(this->v(0), 0), O::ScalarArray(this->v(1), 0)));
}

// Arrays with a size 0 take their sizes but no elements: the next element
// allocation starts where theirs would have.
TYPED_TEST(ArrayConstruct, EmptyArraysTakeNoElements) {
  using O = Ops<TypeParam>;
  const auto a = O::AllocDims(2, 3, 0);
  const auto like = O::AllocLike(a);
  const auto filled = O::FillDims(this->v(1), 2, 0, 5);
  // Neither Fill nor Assign may write anything here, since like.data is the very place that `next`
  // is given below.
  O::Fill(like, this->v(2));
  O::Assign(like, a);
  const auto next = O::AllocVector(1);
  // The three empty arrays and `next` share one address, so none of the empty ones moved the
  // element memory on.
  EXPECT_EQ(like.data, a.data);
  EXPECT_EQ(filled.data, a.data);
  EXPECT_EQ(next.data, a.data);
}

TYPED_TEST(ArrayConstruct, ChecksReportTheirConditions) {
  using O = Ops<TypeParam>;
  // The size conditions begin with the family's name, while conditions such as n>=a.ndims are the
  // same for all families.
  const std::string F = this->family();
  const auto vector2 = O::FromScalars(2, this->v(1), this->v(2));
  const auto vector3 = O::FromScalars(3, this->v(1), this->v(2), this->v(3));
  const auto m23 = Numbered<TypeParam>({2, 3});
  const auto m32 = Numbered<TypeParam>({3, 2});
  const auto m22 = Numbered<TypeParam>({2, 2});

  struct Case {
    const char* what;
    std::function<void()> run;
    std::string condition, message;
  };
  // The two overflow cases exceed the limit by exactly one: 65536 * 32768 and 2 * 2^30 are both
  // 2^31, against 2147483647.
  const std::vector<Case> cases = {
      {"assign 2x3 into 3x2", [&] { O::Assign(m32, m23); }, F + "MatchingSizes(a,b)",
       "Array dimensions did not match"},
      {"rows of other lengths", [&] { O::ArrayOfArrays(2, vector2, vector3); },
       F + "MatchingSizes(first,next)", "Arrays in array must be of equal sizes"},
      {"cat of a vector and a matrix", [&] { O::Cat(1, 2, vector2, m22); }, "a.ndims==first.ndims",
       "Number of dimensions must match for cat"},
      {"cat of 2x2 and 3x1 along 2", [&] { O::Cat(2, 2, m22, O::AllocMatrix(3, 1)); },
       "first.dims[j]==a.dims[j]", "Sizes must match for cat"},
      {"cat along dimension 0", [&] { O::Cat(0, 1, m22); }, "(k>=1)&&(k<=first.ndims)",
       "Dimension for cat must be between 1 and ndims of array"},
      {"cat along dimension 3", [&] { O::Cat(3, 2, m22, m22); }, "(k>=1)&&(k<=first.ndims)",
       "Dimension for cat must be between 1 and ndims of array"},
      {"promote down", [&] { O::Promote(m23, 1); }, "n>=a.ndims",
       "Promote cannot decrease number of dimensions"},
      {"size 0", [&] { O::Size(m23, 0); }, "(i>=1)&&(i<=a.ndims)",
       "Size must be between 1 and ndims of array"},
      {"size ndims+1", [&] { O::Size(m23, 3); }, "(i>=1)&&(i<=a.ndims)",
       "Size must be between 1 and ndims of array"},
      {"index 0", [&] { O::SetElement(this->v(0), vector2, 0); }, "(j>=1)&&(j<=dim)",
       "Index out of bounds"},
      {"index past the end", [&] { O::Element(m23, 3, 1); }, "(j>=1)&&(j<=dim)",
       "Index out of bounds"},
      {"too few indices", [&] { O::Element(m23, 1); }, "n==number of subscripts",
       "Index out of bounds"},
      {"negative size", [&] { O::AllocDims(2, 3, -1); }, "dims[i]>=0",
       "Array sizes must not be negative"},
      {"negative matrix rows", [&] { O::AllocMatrix(-2, 3); }, "dims[i]>=0",
       "Array sizes must not be negative"},
      {"negative fill sizes", [&] { O::FillArray(vector2, 1, -3); }, "dims[i]>=0",
       "Array sizes must not be negative"},
      {"negative ndims", [&] { O::AllocDims(-1); }, "ndims>=0",
       "Number of dimensions must not be negative"},
      {"negative scalar ndims", [&] { O::ScalarArray(this->v(0), -1); }, "n>=0",
       "Number of dimensions must not be negative"},
      {"ndims against sizes", [&] { O::AllocDims(3, 2, 2); }, "ndims==number of sizes",
       "Number of sizes must equal the number of dimensions"},
      {"count beyond 32 bits", [&] { O::AllocDims(2, 65536, 32768); }, "NrElements<=2147483647",
       "Array has too many elements"},
      {"fill count beyond 32 bits", [&] { O::FillArray(vector2, 1, 1 << 30); },
       "NrElements<=2147483647", "Array has too many elements"},
      {"rows against n", [&] { O::ArrayOfArrays(3, vector2, vector2); }, "n==number of arrays",
       "Number of arrays must match n"},
  };
  for (const Case& c : cases) {
    // Several cases share both condition and message, so the trace is what tells which one failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(this->ErrorOf(c.run), Assertion(c.condition, c.message));
  }
}

// Negative and oversized requests fail before any memory is taken.
TYPED_TEST(ArrayConstruct, RefusedRequestsTakeNothing) {
  using O = Ops<TypeParam>;
  // A vector of size 0 takes one size and no element, so its two addresses mark how far both kinds
  // of memory are used.
  const auto before = O::AllocVector(0);
  // 40000 * 40000 = 1.6e9 still fits 32 bits and only the third factor exceeds them, so the
  // product has to be checked at each step or in a wider type. The returned text is ignored, but
  // ErrorOf still expects the error.
  this->ErrorOf([] { O::AllocDims(3, 40000, 40000, 40000); });
  this->ErrorOf([] { O::AllocMatrix(5, -1); });
  const auto after = O::AllocVector(0);
  EXPECT_EQ(after.dims, before.dims + 1);  // just past the size of `before`
  EXPECT_EQ(after.data, before.data);
}

TYPED_TEST(ArrayConstruct, PrintsSizesThenElements) {
  using O = Ops<TypeParam>;
  const auto a = O::FromScalars(2, this->v(1), this->v(2));
  const auto lines = this->InformationOf([&] { O::Print(a); });
  // The heading with ndims, one size and two elements make four lines; the checks below index
  // them, so another count ends the test.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Dims:  1");
  EXPECT_EQ(lines[1], "  2");
  // Strings are printed bare, while numbers carry a position in front.
  if constexpr (std::is_same_v<TypeParam, const char*>) {
    EXPECT_EQ(lines[2], "text1");
    EXPECT_EQ(lines[3], "text2");
  } else if constexpr (std::is_same_v<TypeParam, double>) {
    // The first number in the brackets counts the elements from 0, unlike the subscripts of
    // Element, which start at 1.
    EXPECT_EQ(lines[2], "  [0, 1] = 1.5");
    EXPECT_EQ(lines[3], "  [1, 1] = 2.5");
  } else {
    EXPECT_EQ(lines[2], "  [0, 1] = 4");
    EXPECT_EQ(lines[3], "  [1, 1] = 11");
  }
}

// A plain TEST has no fixture, so the only reset is the one in the body, between the static and
// the scratch allocation.
TEST(StaticArrays, ComeFromTheStaticBuffersAndSurviveReset) {
  const RealArray a = RealAllocDimsNon(2, 2, 2);
  a.data[3] = 4.0;
  ResetMarks();
  const RealArray scratch = RealAllocDims(2, 2, 2);
  // Had `a` come from scratch memory, the reset would have given its place to this array, and the
  // write would replace the 4.0 checked below.
  scratch.data[3] = -1.0;
  EXPECT_NE(scratch.data, a.data);
  EXPECT_EQ(a.data[3], 4.0);
  EXPECT_EQ(SizesOf(a), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(IntegerNrElements(IntegerAllocDimsNon(1, 3)), 3);
  // With ndims 0 the static allocation also counts one element, like a scalar array.
  EXPECT_EQ(StringNrElements(StringAllocDimsNon(0)), 1);
}

}  // namespace
}  // namespace velkor::testing

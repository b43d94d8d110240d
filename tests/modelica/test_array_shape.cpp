// Reshaping, record slices and the array helpers (counts, floor, when over
// a vector, reversed dimensions, records on existing data), across the three
// families where they have members.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

#include "array_families.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// Checks the array runtime by building small inputs whose elements are numbered in row-major
// order, then comparing sizes, contents and data pointers of the results. The typed tests run once
// per element type in Families and reach the matching functions through Ops, while the plain
// fixtures further down call functions by their full names. Equal data pointers prove that a
// result is a view, unequal ones that it is a copy. Failing calls are wrapped in closures so that
// ErrorOf can run them and hand back the report, which must match the condition text and message
// exactly.
template <class T>
class ArrayShape : public RuntimeTest {};
TYPED_TEST_SUITE(ArrayShape, Families);

TYPED_TEST(ArrayShape, ScalarVectorAndMatrixViews) {
  using O = Ops<TypeParam>;
  // Scalar looks at the number of elements rather than the number of dimensions, so a 1x1x1 array
  // qualifies.
  EXPECT_EQ(O::Scalar(Numbered<TypeParam>({1, 1, 1})), O::value(0));

  // Just one size differs from 1, so the result has size 3; it shares the source's elements
  // instead of copying them.
  const auto a = Numbered<TypeParam>({1, 3, 1});
  const auto v = O::Vector(a);
  EXPECT_EQ(SizesOf(v), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(v.data, a.data);
  // Both 3 and 0 differ from 1, yet this is accepted: an array without elements becomes a vector
  // of size 0, while a 2x3 array is refused further down.
  EXPECT_EQ(SizesOf(O::Vector(Numbered<TypeParam>({3, 0}))), (std::vector<std::int32_t>{0}));

  // A missing second dimension is filled in as 1, which makes a vector a column, not a row.
  const auto col = O::Matrix(Numbered<TypeParam>({4}));
  EXPECT_EQ(SizesOf(col), (std::vector<std::int32_t>{4, 1}));
  const auto b = Numbered<TypeParam>({2, 3, 1});
  const auto m = O::Matrix(b);
  EXPECT_EQ(SizesOf(m), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(m.data, b.data);
  // The 0 asks for a record without dimensions. It still holds one element, so both matrix sizes
  // become 1.
  const auto s = O::Matrix(O::ScalarArray(O::value(5), 0));
  EXPECT_EQ(SizesOf(s), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(ElementsOf(s), Values<TypeParam>({5}));
}

TYPED_TEST(ArrayShape, TransposeAndSymmetric) {
  using O = Ops<TypeParam>;
  // [0 1 2; 3 4 5] transposed.
  const auto t = O::Transpose(Numbered<TypeParam>({2, 3}));
  // The contents are read row by row from the 3x2 result: 0 3, then 1 4, then 2 5.
  EXPECT_EQ(SizesOf(t), (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(ElementsOf(t), Values<TypeParam>({0, 3, 1, 4, 2, 5}));
  // Trailing blocks of a 2x3x2 array move whole.
  const auto a = Numbered<TypeParam>({2, 3, 2});
  // Only the first two dimensions swap; q keeps its place. For example u(3,1,2) at offset
  // (2*2+0)*2+1 = 9 comes from a(1,3,2) at offset (0*3+2)*2+1 = 5.
  const auto u = O::Transpose(a);
  // A fatal assertion, because the loops below index u by these sizes.
  ASSERT_EQ(SizesOf(u), (std::vector<std::int32_t>{3, 2, 2}));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int q = 1; q <= 2; ++q) EXPECT_EQ(O::Element(u, i, j, q), O::Element(a, j, i, q));

  // [0 1; 2 3] becomes [0 1; 1 3].
  EXPECT_EQ(ElementsOf(O::Symmetric(Numbered<TypeParam>({2, 2}))), Values<TypeParam>({0, 1, 1, 3}));
}

TYPED_TEST(ArrayShape, ReverseDims) {
  using O = Ops<TypeParam>;
  const auto v = Numbered<TypeParam>({3});
  // One dimension reversed is itself, so the argument's own record comes back: dims is compared as
  // a pointer too, not just size by size.
  const auto same = O::ReverseDims(v);
  EXPECT_EQ(same.data, v.data);
  EXPECT_EQ(same.dims, v.dims);
  // With two dimensions the reversal gives the same order as Transpose.
  EXPECT_EQ(ElementsOf(O::ReverseDims(Numbered<TypeParam>({2, 3}))),
            Values<TypeParam>({0, 3, 1, 4, 2, 5}));
  const auto a = Numbered<TypeParam>({2, 3, 4});
  // Unlike Transpose, the whole index order turns round, so the last dimension becomes the first.
  // a(2,1,3) at offset 1*12+0*4+2 = 14 lands in r(3,1,2) at offset (2*3+0)*2+1 = 13.
  const auto r = O::ReverseDims(a);
  ASSERT_EQ(SizesOf(r), (std::vector<std::int32_t>{4, 3, 2}));
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(O::Element(r, k, j, i), O::Element(a, i, j, k));
}

TYPED_TEST(ArrayShape, ChecksReportTheirConditions) {
  using O = Ops<TypeParam>;
  // Some condition texts name a function of the family, so those expected strings need the
  // family's prefix.
  const std::string F = O::name;
  struct Case {
    const char* what;
    // The call is deferred, since it has to fail inside ErrorOf and not while the table is being
    // built.
    std::function<void()> run;
    std::string condition, message;
  };
  const std::vector<Case> cases = {
      {"scalar of two", [] { O::Scalar(Numbered<TypeParam>({2})); }, F + "NrElements(a)==1",
       "scalar requires exactly one element"},
      {"scalar of none", [] { O::Scalar(Numbered<TypeParam>({0})); }, F + "NrElements(a)==1",
       "scalar requires exactly one element"},
      {"vector of 2x3",
       [] {
         O::Vector(Numbered<TypeParam>({2, 3}));
       },
       "!found_non_one", "vector requires exactly one vector non-unit dimension"},
      {"matrix of 2x3x2",
       [] {
         // The array has 12 elements but its leading 2x3 sizes hold 6, so the check sees the extra
         // dimension through the element counts.
         O::Matrix(Numbered<TypeParam>({2, 3, 2}));
       },
       F + "NrElements(a)==" + F + "NrElements(res)", "matrix requires size(x,i)=1 for i>2"},
      {"transpose of a vector", [] { O::Transpose(Numbered<TypeParam>({2})); }, "a.ndims>=2",
       "transpose requires ndims>=2"},
      {"symmetric of a vector", [] { O::Symmetric(Numbered<TypeParam>({2})); }, "a.ndims==2",
       "symmetric requires ndims==2"},
      {"symmetric of 2x3",
       [] {
         // Two dimensions satisfy the ndims check, which lets the comparison of 2 with 3 be the
         // one that reports.
         O::Symmetric(Numbered<TypeParam>({2, 3}));
       },
       "a.dims[0]==a.dims[1]", "symmetric requires square matrix"},
      {"reversed copy into the wrong sizes",
       [] {
         // The copy functions are called by family name here, so the element type picks the
         // branch, with strings in the last one. A 2x3 source needs a 3x2 destination;
         // destination.dims[0] = 2 against source.dims[1] = 3 fails at once.
         if constexpr (std::is_same_v<TypeParam, double>)
           RealReverseDimsCopy(Numbered<double>({2, 3}), Numbered<double>({2, 3}));
         else if constexpr (std::is_same_v<TypeParam, std::int32_t>)
           IntegerReverseDimsCopy(Numbered<std::int32_t>({2, 3}), Numbered<std::int32_t>({2, 3}));
         else
           StringReverseDimsCopy(Numbered<const char*>({2, 3}), Numbered<const char*>({2, 3}));
       },
       "destination.dims[k]==source.dims[ndims-1-k]",
       "Reversed copy requires the sizes of the source in reverse order"},
  };
  for (const Case& c : cases) {
    // Names the table row in the failure output, as the rows share one assertion line.
    SCOPED_TRACE(c.what);
    // The this-> is required in typed tests: the base class depends on TypeParam, so a bare
    // ErrorOf would not be looked up there.
    EXPECT_EQ(this->ErrorOf(c.run), Assertion(c.condition, c.message));
  }
}

// Four records of three words; the second word of each holds a field of the
// family's type.
TYPED_TEST(ArrayShape, RecordFieldSlice) {
  using O = Ops<TypeParam>;
  // The arguments are the fill value, the number of dimensions and the sizes. The last size, 3, is
  // the record width in words of a double.
  RealArray records = RealFillDims(0.0, 2, 4, 3);
  for (int r = 0; r < 4; ++r) {
    const TypeParam field = O::value(r);
    // Copying bytes lets a field of another type sit at the start of a double's word. Record 2 has
    // its field in word 2*3+1 = 7.
    std::memcpy(records.data + r * 3 + 1, &field, sizeof field);
  }
  // The offset counts bytes, so sizeof(double) skips the first word. The record width disappears
  // from the result's sizes, leaving one element per record.
  const auto slice = O::FieldSlice(records, sizeof(double));
  EXPECT_EQ(SizesOf(slice), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(ElementsOf(slice), Values<TypeParam>({0, 1, 2, 3}));

  // This offset equals the full record width, so a field of even one byte would end outside the
  // record.
  EXPECT_EQ(this->ErrorOf([&] { O::FieldSlice(records, 3 * sizeof(double)); }),
            Assertion("offset+sizeof(field)<=a.dims[a.ndims-1]*sizeof(double)",
                      "Record field lies outside the record"));
  // Without dimensions there is no last size to use as the record width, so ndims has to be tested
  // before dims is indexed.
  EXPECT_EQ(this->ErrorOf([] { O::FieldSlice(RealScalarArray(1.0, 0), 0); }),
            Assertion("a.ndims>=1 && a.dims[a.ndims-1]>=1",
                      "Record arrays need a dimension and a record width of at least 1"));
}

// Two by one records of four words whose first three words hold an array
// record of two elements.
TYPED_TEST(ArrayShape, RecordArrayFieldSlice) {
  using O = Ops<TypeParam>;
  // The copies below write a whole array record into the words reserved for it; a larger record
  // would spill into the fourth word or beyond.
  static_assert(sizeof(Array<TypeParam>) <= 3 * sizeof(double));
  RealArray records = RealFillDims(0.0, 3, 2, 1, 4);
  std::vector<Array<TypeParam>> fields;
  for (int r = 0; r < 2; ++r) {
    // Record r carries the values 2r and 2r+1, so the two records together give 0, 1, 2, 3 in
    // order.
    const auto field = O::FromScalars(2, O::value(2 * r), O::value(2 * r + 1));
    // This copies the array record, not its two elements: the words in records then point at the
    // storage FromScalars provided.
    std::memcpy(records.data + r * 4, &field, sizeof field);
  }
  // The sizes of the record array without its width, 2x1, are followed by the field's own size 2.
  const auto slice = O::ArrayFieldSlice(records, 0);
  EXPECT_EQ(SizesOf(slice), (std::vector<std::int32_t>{2, 1, 2}));
  EXPECT_EQ(ElementsOf(slice), Values<TypeParam>({0, 1, 2, 3}));

  const auto odd = O::FromScalars(1, O::value(9));
  // Word 4 starts the second record. Its field now has one element while the first record's has
  // two, so no common inner size exists.
  std::memcpy(records.data + 4, &odd, sizeof odd);
  EXPECT_EQ(this->ErrorOf([&] { O::ArrayFieldSlice(records, 0); }),
            Assertion(std::string(O::name) + "MatchingSizes(elemi,elem)",
                      "Can only slice homogenous record arrays"));
  // With no records there is no first field from which the inner sizes could be taken.
  EXPECT_EQ(this->ErrorOf([] { O::ArrayFieldSlice(RealAllocMatrix(0, 4), 0); }),
            Assertion("RealNrElements(a)>0", "Can only make record slices of non-empty arrays"));
  // The records still hold the unequal fields from above, so this text also shows that the offset
  // is checked before the fields are compared.
  EXPECT_EQ(this->ErrorOf([&] { O::ArrayFieldSlice(records, 2 * sizeof(double)); }),
            Assertion("offset+sizeof(field)<=a.dims[a.ndims-1]*sizeof(double)",
                      "Record field lies outside the record"));
}

class ArrayHelpers : public RuntimeTest {};

TEST_F(ArrayHelpers, OuterProducts) {
  // Element (i,j) is a[i]*b[j], so the second row is 2*3, 2*4, 2*5.
  const RealArray r =
      RealOuterProduct(RealFromScalars(2, 1.0, 2.0), RealFromScalars(3, 3.0, 4.0, 5.0));
  EXPECT_EQ(SizesOf(r), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(ElementsOf(r), (std::vector<double>{3, 4, 5, 6, 8, 10}));
  // Integer products wrap modulo 2^32.
  const IntegerArray i =
      IntegerOuterProduct(IntegerFromScalars(1, 65536), IntegerFromScalars(2, 65536, -3));
  // 65536*65536 is exactly 2^32 and leaves 0, while 65536*-3 fits and keeps its sign.
  EXPECT_EQ(ElementsOf(i), (std::vector<std::int32_t>{0, -196608}));
  // A 1x1 matrix holds a single element like the vector beside it, but the check is on the number
  // of dimensions.
  EXPECT_EQ(ErrorOf([] { RealOuterProduct(RealAllocMatrix(1, 1), RealAllocVector(1)); }),
            Assertion("a.ndims==1", "Outerproduct require a vector as first argument"));
  EXPECT_EQ(ErrorOf([] { IntegerOuterProduct(IntegerAllocVector(1), IntegerAllocMatrix(1, 1)); }),
            Assertion("b.ndims==1", "Outerproduct require a vector as second argument"));
}

TEST_F(ArrayHelpers, RecordArraySizesAndElements) {
  const RealArray records = RealFillDims(0.0, 3, 2, 5, 3);
  // The last size, 3, is the record width and is left out of the result.
  EXPECT_EQ(ElementsOf(RecordArraySizes(records)), (std::vector<std::int32_t>{2, 5}));
  // The dimension number is 1-based, so 2 asks for the size 5.
  EXPECT_EQ(RecordArraySize(records, 2), 5);
  EXPECT_EQ(ErrorOf([] { RecordArraySizes(RealScalarArray(0.0, 0)); }),
            Assertion("b.ndims>0 && b.dims[0]>0", "Error in record logic"));

  // The view of element 3 of a 3x4 matrix's rows: its third row.
  const RealArray m = Numbered<double>({3, 4});
  // One leading dimension is consumed at the zero-based index 2, which puts the view at offset 2*4
  // = 8.
  const RealArray row = RecordArrayElement(1, 2, m);
  EXPECT_EQ(SizesOf(row), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(row.data, m.data + 8);
}

TEST_F(ArrayHelpers, FloorToInteger) {
  // Rounding goes toward minus infinity: -2.1 gives -3 where truncation would give -2, and
  // 2147483647.9 still fits after rounding.
  const struct {
    double x;
    // NaN, infinity and values too large for 32 bits are expected as the smallest integer. It is
    // written -2147483647 - 1 because 2147483648 is not an int literal.
    std::int32_t floor;
  } cases[] = {{2.7, 2},
               {-2.1, -3},
               {-2.0, -2},
               {0.0, 0},
               {-0.5, -1},
               {2147483647.9, 2147483647},
               {-2147483648.0, -2147483647 - 1},
               {1e10, -2147483647 - 1},
               {-1e10, -2147483647 - 1},
               {std::numeric_limits<double>::quiet_NaN(), -2147483647 - 1},
               {std::numeric_limits<double>::infinity(), -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(FloorToInteger(c.x), c.floor) << c.x;
}

TEST_F(ArrayHelpers, Counts) {
  // No dimensions means an empty product of sizes, which is 1; a single zero size, as in the next
  // line, makes the count 0.
  EXPECT_EQ(RealNrElements(RealScalarArray(1.0, 0)), 1);
  EXPECT_EQ(IntegerNrElements(IntegerAllocMatrix(2, 0)), 0);
  EXPECT_EQ(StringNrElements(StringAllocDims(3, 2, 3, 4)), 24);
  const std::int32_t sizes[] = {3, 5, 7};
  // With a count of 0 the sizes must not be read, as the pointer is null. A negative count gives
  // the same empty product.
  EXPECT_EQ(DimsProduct(0, nullptr), 1);
  EXPECT_EQ(DimsProduct(-1, sizes), 1);
  EXPECT_EQ(DimsProduct(3, sizes), 105);
  const std::int32_t large[] = {65536, 65537};
  EXPECT_EQ(DimsProduct(2, large), 65536);  // 2^32 + 2^16 taken modulo 2^32
}

TEST_F(ArrayHelpers, BooleanArrayWhen) {
  IntegerArray cond = IntegerFromScalars(2, 0, 1);
  IntegerArray eval = IntegerFromScalars(2, 1, 1);
  IntegerArray armed = IntegerFromScalars(2, 0, 1);
  std::int32_t fired = 0;
  // The first condition is false, which arms its element. The second is true and armed, but the
  // fourth argument is 0, so it neither fires nor loses its armed state.
  EXPECT_EQ(BooleanArrayWhen(cond, eval, armed, 0, &fired), 0);
  EXPECT_EQ(ElementsOf(armed), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(fired, 0);
  // Same inputs with the fourth argument 1: the second element fires, is disarmed, and sets the
  // flag.
  EXPECT_EQ(BooleanArrayWhen(cond, eval, armed, 1, &fired), 1);
  EXPECT_EQ(ElementsOf(armed), (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(fired, 1);
  // The fired flag is never cleared, and an element whose eval is false does not fire.
  eval.data[1] = 0;
  // Armed again by hand, because the previous call disarmed it; otherwise the 0 below could not be
  // put down to the false eval.
  armed.data[1] = 1;
  EXPECT_EQ(BooleanArrayWhen(cond, eval, armed, 1, &fired), 0);
  EXPECT_EQ(ElementsOf(armed), (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(fired, 1);

  EXPECT_EQ(ErrorOf([&] { BooleanArrayWhen(cond, IntegerAllocVector(3), armed, 1, &fired); }),
            Assertion("IntegerMatchingSizes(cond,eval)", "Internal error in array when."));
  // armed may be longer than cond but not shorter; here it has 1 element for 2 conditions.
  EXPECT_EQ(ErrorOf([&] { BooleanArrayWhen(cond, eval, IntegerAllocVector(1), 1, &fired); }),
            Assertion("IntegerNrElements(armed)>=IntegerNrElements(cond)",
                      "Internal error in array when."));
}

TEST_F(ArrayHelpers, RecordsOnExistingData) {
  double window[6] = {1, 2, 3, 4, 5, 6};
  // The arguments after the data are the number of dimensions and the sizes. The record borrows
  // the caller's buffer, which must outlive it.
  const RealArray a = RealArrayOnData(window, 2, 2, 3);
  EXPECT_EQ(a.data, window);
  window[4] = 50;
  // Element (2,2) sits at offset 1*3+1 = 4, so the later write to window[4] shows through the
  // record.
  EXPECT_EQ(RealElement(a, 2, 2), 50);
  std::int32_t ints[2] = {7, 8};
  EXPECT_EQ(IntegerElement(IntegerArrayOnData(ints, 1, 2), 2), 8);
  const char* texts[1] = {"x"};
  // For const char* this compares addresses, so the string pointer itself must come back.
  EXPECT_EQ(StringScalar(StringArrayOnData(texts, 0)), texts[0]);
  EXPECT_EQ(ErrorOf([&] { RealArrayOnData(window, 1, -6); }),
            Assertion("dims[i]>=0", "Array sizes must not be negative"));

  const double reals[] = {1.9, -1.9, 2147483648.0, std::nan("")};
  // Conversion truncates toward zero, so -1.9 gives -1, where FloorToInteger would give -2. Values
  // out of range and NaN give the smallest integer.
  EXPECT_EQ(ElementsOf(IntegerArrayFromReals(reals, 1, 4)),
            (std::vector<std::int32_t>{1, -1, -2147483647 - 1, -2147483647 - 1}));

  // The caller supplies room for the 2*3 elements, which arrive in row-major order.
  double out[6] = {};
  RealCopyOut(out, Numbered<double>({2, 3}));
  EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
}

class SubscriptEngine : public RuntimeTest {};

TEST_F(SubscriptEngine, RangeCounts) {
  const struct {
    std::int32_t start, step, stop;
    // The count needs 64 bits: stepping by 1 through the whole 32-bit range gives 2^32 values.
    std::int64_t count;
  } cases[] = {{2, 2, 6, 3},
               {3, 2, 2, 0},
               {6, -2, 1, 3},
               {3, -2, 4, 0},
               {1, 1, 1, 1},
               {1, 1, 0, 0},
               {5, 3, 6, 1},
               {-2147483647 - 1, 1, 2147483647, 4294967296LL},
               {2147483647, -1, -2147483647 - 1, 4294967296LL},
               {1, 2147483647, 2147483647, 1},
               {-2147483647 - 1, 2147483647, 2147483647, 3}};
  // 6:-2:1 selects 6, 4, 2. The last row selects -2147483648, -1 and 2147483646; adding the step
  // once more would leave the 32-bit range, so counting by a 32-bit loop variable would overflow.
  for (const auto& c : cases)
    EXPECT_EQ(RangeCount(c.start, c.step, c.stop), c.count)
        << c.start << ":" << c.step << ":" << c.stop;
}

TEST_F(SubscriptEngine, RecordsFromSizesAndViews) {
  RealArray a;
  RealAllocFromVa(a, 0, {});
  EXPECT_EQ(a.ndims, 0);
  // A vector of size 0 takes no elements, so its data pointer reveals where the previous
  // allocation ended.
  const RealArray next = RealAllocVector(0);
  EXPECT_EQ(next.data, a.data + 1);  // one element for no dimensions

  IntegerArray i;
  // Set to a known value first, so the last check can show that filling in the sizes leaves data
  // alone.
  i.data = nullptr;
  const std::int32_t sizes[] = {2, 5};
  IntegerDimsFromVa(i, 2, sizes);
  EXPECT_EQ(SizesOf(i), (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(i.data, nullptr);

  // The view of row 3 of a 3x4 matrix.
  const RealArray m = Numbered<double>({3, 4});
  RealArray view;
  // Both pointers lead into m: the sizes start at its second size, the elements at 2*4 = 8.
  RealSubArray(view, 1, 2, m);
  EXPECT_EQ(view.ndims, 1);
  EXPECT_EQ(view.dims, m.dims + 1);
  EXPECT_EQ(view.data, m.data + 8);

  // A temporary copy owns its sizes and elements.
  const StringArray s = Numbered<const char*>({2});
  const StringArray copy = StringTempCopy(s);
  EXPECT_NE(copy.data, s.data);
  EXPECT_NE(copy.dims, s.dims);
  // The elements compare as pointers, so the copy holds the same string addresses, not new texts.
  EXPECT_EQ(ElementsOf(copy), ElementsOf(s));
}

// The walks as a Subscript operation calls them: from the first entry of a
// list ended by the end entry, at positions and dimensions 0.
TEST_F(SubscriptEngine, WalksOfAListWithItsEndEntry) {
  // A[:, 2] of a 3x4 matrix: the second column, element by element.
  const IntegerArray m = Numbered<std::int32_t>({3, 4});
  const SubscriptEntry column[] = {SubscriptAll(), SubscriptIndex(2), SubscriptEnd()};
  // The result must already have its final size, because the walk fills an array it is given.
  IntegerArray result = IntegerAllocVector(3);
  IntegerSubscriptGather(result, 0, 0, m, 0, 0, 1, column);
  // Row i of the column lies at offset (i-1)*4+1, hence 1, 5 and 9.
  EXPECT_EQ(ElementsOf(result), (std::vector<std::int32_t>{m.data[1], m.data[5], m.data[9]}));
  // A[2] with the trailing dimension as one block of 4.
  const SubscriptEntry row[] = {SubscriptIndex(2), SubscriptEnd()};
  RealArray r = RealAllocVector(4);
  const RealArray a = Numbered<double>({3, 4});
  // The block length 4 makes the single index move a whole row, starting at offset (2-1)*4 = 4.
  RealSubscriptGather(r, 0, 0, a, 0, 0, 4, row);
  EXPECT_EQ(ElementsOf(r), (std::vector<double>{4.5, 5.5, 6.5, 7.5}));
  // The column written back, reversed, through the scatter.
  const StringArray s = Numbered<const char*>({3, 4});
  const StringArray value = StringFromScalars(3, Text(90), Text(91), Text(92));
  StringSubscriptScatter(s, 0, 0, value, 0, 0, 1, column);
  EXPECT_EQ(s.data[1], Text(90));
  EXPECT_EQ(s.data[5], Text(91));
  EXPECT_EQ(s.data[9], Text(92));
  // The neighbouring column keeps its old text, so the scatter touched just the selected offsets.
  EXPECT_EQ(s.data[2], Text(2));
}

}  // namespace
}  // namespace velkor::testing

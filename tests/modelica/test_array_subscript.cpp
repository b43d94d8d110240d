// Subscripted reading and assignment against a naive reference on random
// shapes and subscript lists, for all three families; the checks with their
// texts; and the C variadic door to the subscript engine.
#include <cstdarg>
#include <functional>
#include <random>

#include "array_families.hpp"
#include "runtime_capture.hpp"

namespace velkor::testing {
namespace {

// One subscript of a random case and the 1-based indices it selects.
struct Pick {
  // The entry is what the engine receives; indices spells out the same selection by hand, so the
  // reference does not depend on the engine's range arithmetic.
  SubscriptEntry entry;
  std::vector<std::int32_t> indices;  // in selection order
  bool drops = false;                 // a scalar index drops its dimension
};

// The subscripts of a case, as the reference sees them: per dimension the
// selected indices (dimensions without a subscript are taken whole).
struct Case {
  std::vector<std::int32_t> sizes;
  // May be shorter than sizes, so code that indexes it must test d against picks.size() first.
  std::vector<Pick> picks;
  std::vector<std::vector<std::int32_t>> vectors;  // storage of index vectors

  // Derives the expected sizes from the picks alone. For sizes {3,4} and the single index 2 in
  // front, the first dimension drops out and {4} remains.
  std::vector<std::int32_t> resultSizes() const {
    std::vector<std::int32_t> r;
    for (std::size_t d = 0; d < sizes.size(); ++d) {
      if (d < picks.size() && picks[d].drops) continue;
      // Repeated indices count each time, so a selection can be larger than the dimension it
      // reads.
      r.push_back(d < picks.size() ? std::int32_t(picks[d].indices.size()) : sizes[d]);
    }
    return r;
  }
  std::vector<std::int32_t> selected(std::size_t d) const {
    if (d < picks.size()) return picks[d].indices;
    // Past the last pick the dimension is taken whole, written out as 1 to its size.
    std::vector<std::int32_t> all;
    for (std::int32_t i = 1; i <= sizes[d]; ++i) all.push_back(i);
    return all;
  }
  // Row-major offsets in the source of the selected elements, in row-major
  // order of the result.
  std::vector<std::int64_t> offsets() const {
    // Starts from one empty prefix with offset 0; each dimension then turns a prefix o and an
    // index i into o*size+(i-1). For A[:,2] of a 3x4 matrix the prefixes 0, 1, 2 become 1, 5, 9.
    std::vector<std::int64_t> out = {0};
    for (std::size_t d = 0; d < sizes.size(); ++d) {
      std::vector<std::int64_t> next;
      // Prefixes outside and indices inside keep the last dimension running fastest. An empty
      // selection leaves no prefixes, and later dimensions cannot bring any back.
      for (std::int64_t o : out)
        for (std::int32_t i : selected(d)) next.push_back(o * sizes[d] + (i - 1));
      out = std::move(next);
    }
    return out;
  }
};

Case RandomCase(std::mt19937& rng) {
  // The standard fixes the numbers mt19937 produces but not how this distribution maps them, so a
  // trial number names the same case only with the same standard library.
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  const int ndims = uniform(1, 4);
  // Sizes of 0 are included, so arrays without elements take part in the comparison. With at most
  // four dimensions of size 4 a case has at most 256 elements.
  for (int d = 0; d < ndims; ++d) c.sizes.push_back(uniform(0, 4));
  // Fewer subscripts than dimensions, even none, are allowed; the rest of the dimensions are then
  // taken whole.
  const int nsubs = uniform(0, ndims);
  // A subscript adds at most one vector, so emplace_back below does not have to move the earlier
  // ones.
  c.vectors.reserve(std::size_t(nsubs));
  for (int d = 0; d < nsubs; ++d) {
    const int s = c.sizes[std::size_t(d)];
    Pick p;
    // An empty dimension is limited to the first three kinds. The other two draw from 1 to s, and
    // a distribution whose lower bound exceeds its upper one is undefined.
    switch (uniform(s == 0 ? 0 : 0, s == 0 ? 2 : 4)) {
      case 0:
        p.entry = SubscriptAll();
        for (int i = 1; i <= s; ++i) p.indices.push_back(i);
        break;
      case 1: {  // start:stop, empty when stop < start
        // For s = 0 this can only give 1:0, an empty range. A start above stop also occurs for
        // larger sizes, such as 3:1.
        const int start = uniform(1, std::max(s, 1)), stop = uniform(0, s);
        p.entry = SubscriptRange(start, stop);
        for (int i = start; i <= stop; ++i) p.indices.push_back(i);
        break;
      }
      case 2: {  // an index vector, repeats allowed
        auto& v = c.vectors.emplace_back();
        // An empty dimension has no valid index, so its index vector has to be empty as well.
        const int n = s == 0 ? 0 : uniform(0, 4);
        for (int k = 0; k < n; ++k) v.push_back(uniform(1, s));
        // The engine gets its own copy in an array from the runtime. The tests call ResetMarks
        // before building a case, not between building and using it.
        IntegerArray a = IntegerAllocVector(n);
        std::copy(v.begin(), v.end(), a.data);
        p.entry = SubscriptVector(a);
        p.indices = v;
        break;
      }
      case 3: {  // start:step:stop with either sign of step
        int start = uniform(1, s), stop = uniform(1, s), step = uniform(1, 3);
        // The sign is drawn independently of the bounds, so steps that lead away from stop occur
        // and select nothing.
        if (uniform(0, 1)) step = -step;
        p.entry = SubscriptRange(start, step, stop);
        // The end test follows the sign of the step: 4:-3:1 gives 4 and 1, while 1:-1:3 ends
        // before its first index.
        for (int i = start; step > 0 ? i <= stop : i >= stop; i += step) p.indices.push_back(i);
        break;
      }
      default:
        p.entry = SubscriptIndex(uniform(1, s));
        // Reads the index back from the entry just built, so both sides use the same single draw.
        p.indices = {p.entry.start};
        p.drops = true;
    }
    c.picks.push_back(p);
  }
  return c;
}

std::vector<SubscriptEntry> EntriesOf(const Case& c) {
  std::vector<SubscriptEntry> list;
  for (const Pick& p : c.picks) list.push_back(p.entry);
  // The end entry closes the list. A case without picks yields a list of just this entry, which
  // selects the whole array.
  list.push_back(SubscriptEnd());
  return list;
}

template <class T>
class ArraySubscript : public RuntimeTest {};
TYPED_TEST_SUITE(ArraySubscript, Families);

TYPED_TEST(ArraySubscript, ReadingMatchesTheReference) {
  using O = Ops<TypeParam>;
  // The generator is local with a fixed seed, so the tests for the three families run through the
  // same cases.
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    // Has to come before anything of the trial is allocated, since the case, the source and the
    // result are all used until the end of the loop body.
    ResetMarks();
    const Case c = RandomCase(rng);
    const auto a = Numbered<TypeParam>(c.sizes);
    const auto list = EntriesOf(c);
    const auto r = O::Subscript(a, list);
    // Sizes are compared before contents, and a fatal assertion ends the test at the first trial
    // that differs, with its number in the message.
    ASSERT_EQ(SizesOf(r), c.resultSizes()) << "trial " << trial;
    std::vector<TypeParam> expected;
    // The reference reads through flat offsets and makes no use of the subscript engine.
    for (std::int64_t o : c.offsets()) expected.push_back(a.data[o]);
    ASSERT_EQ(ElementsOf(r), expected) << "trial " << trial;
  }
}

TYPED_TEST(ArraySubscript, AssignmentMatchesTheReference) {
  using O = Ops<TypeParam>;
  std::mt19937 rng(77);
  for (int trial = 0; trial < 400; ++trial) {
    ResetMarks();
    const Case c = RandomCase(rng);
    const auto target = Numbered<TypeParam>(c.sizes);
    const auto resultSizes = c.resultSizes();
    // The value gets exactly the sizes that reading with the same list would give. If scalar
    // indices drop every dimension, it has none and holds one element.
    auto value =
        O::AllocDims(std::int32_t(resultSizes.size()), std::span<const std::int32_t>(resultSizes));
    // The target has at most 256 elements, numbered from 0, so values from 500 on cannot be
    // mistaken for elements left in place.
    for (int k = 0; k < O::NrElements(value); ++k) value.data[k] = O::value(500 + k);

    // Taken before the assignment, which changes target in place.
    std::vector<TypeParam> expected = ElementsOf(target);
    const auto offsets = c.offsets();
    // Runs in selection order, so when an index vector repeats an index the later value overwrites
    // the earlier one, as the engine is expected to do.
    for (std::size_t k = 0; k < offsets.size(); ++k)
      expected[std::size_t(offsets[k])] = value.data[k];

    O::SubscriptAssign(value, target, EntriesOf(c));
    ASSERT_EQ(ElementsOf(target), expected) << "trial " << trial;
  }
}

TYPED_TEST(ArraySubscript, SpecialLists) {
  using O = Ops<TypeParam>;
  const auto m = Numbered<TypeParam>({3, 4});
  // Only the end entry: the whole array.
  EXPECT_EQ(ElementsOf(O::Subscript(m, std::vector{SubscriptEnd()})), ElementsOf(m));
  // A span without an end entry, and entries after an end entry, both stop
  // where they should.
  const std::vector<SubscriptEntry> row2 = {SubscriptIndex(2)};
  // Row 2 starts at offset (2-1)*4 = 4.
  EXPECT_EQ(ElementsOf(O::Subscript(m, row2)), Values<TypeParam>({4, 5, 6, 7}));
  // Index 9 would be out of range for the second dimension of size 4, so a walk that read past the
  // end entry would report an error.
  const std::vector<SubscriptEntry> cut = {SubscriptIndex(2), SubscriptEnd(), SubscriptIndex(9)};
  EXPECT_EQ(ElementsOf(O::Subscript(m, cut)), Values<TypeParam>({4, 5, 6, 7}));
  // A[2, 3] is a record without dimensions.
  const auto one =
      O::Subscript(m, std::vector{SubscriptIndex(2), SubscriptIndex(3), SubscriptEnd()});
  // Two scalar indices drop both dimensions, but one element remains, the one at offset 1*4+2 = 6.
  EXPECT_EQ(one.ndims, 0);
  EXPECT_EQ(ElementsOf(one), Values<TypeParam>({6}));
  // Empty ranges select nothing and are not checked against the bounds.
  const auto v = Numbered<TypeParam>({2});
  // The ranges 3:2:2 and 3:-2:4 lead away from their stop, and 9:1 starts beyond the size 2; the
  // emptiness test has to come before the bounds test.
  for (const SubscriptEntry e :
       {SubscriptRange(3, 2, 2), SubscriptRange(3, -2, 4), SubscriptRange(9, 1)}) {
    const auto r = O::Subscript(v, std::vector{e, SubscriptEnd()});
    EXPECT_EQ(SizesOf(r), (std::vector<std::int32_t>{0}));
    // The value must have size 0 to match the empty selection; the comparison after the loop shows
    // that v kept its elements.
    O::SubscriptAssign(O::AllocVector(0), v, std::vector{e, SubscriptEnd()});
  }
  EXPECT_EQ(ElementsOf(v), Values<TypeParam>({0, 1}));
}

// A value that is a view of the target's own elements is read whole first:
// v[2:3] := v[1:2] turns {a, b, c} into {a, a, b}.
TYPED_TEST(ArraySubscript, AssignmentFromOverlappingValue) {
  using O = Ops<TypeParam>;
  const auto v = Numbered<TypeParam>({3});
  const auto view = O::Vector(O::Promote(v, 1));  // shares v's elements
  // Copies the record but not its storage, so data still points at v's elements.
  Array<TypeParam> firstTwo = view;
  // The sizes need storage of their own before the next line writes 2, because otherwise view's
  // size would change too.
  firstTwo.dims = IntegerAllocVector(1).data;
  firstTwo.dims[0] = 2;
  // Copying element by element in place would put a into v[2] and then read that a again for v[3],
  // giving {a, a, a}.
  O::SubscriptAssign(firstTwo, v, std::vector{SubscriptRange(2, 3), SubscriptEnd()});
  EXPECT_EQ(ElementsOf(v), Values<TypeParam>({0, 0, 1}));

  // Repeated vector indices are written in list order: the last one wins.
  const auto w = Numbered<TypeParam>({3});
  // Index 3 appears twice: it receives 10 first and 30 last, while index 1 receives 20 and element
  // 2 is not selected.
  IntegerArray idx = IntegerFromScalars(3, 3, 1, 3);
  const auto value = O::FromScalars(3, O::value(10), O::value(20), O::value(30));
  O::SubscriptAssign(value, w, std::vector{SubscriptVector(idx), SubscriptEnd()});
  EXPECT_EQ(ElementsOf(w), Values<TypeParam>({20, 1, 30}));
}

TYPED_TEST(ArraySubscript, ChecksReportTheirConditions) {
  using O = Ops<TypeParam>;
  const auto m = Numbered<TypeParam>({3, 4});
  // Matches one row of m, so the write cases that use it get past the size check unless the list
  // itself is at fault.
  const auto row = O::AllocVector(4);
  // One element but two dimensions, so the check on the index's dimensions refuses it before an
  // index is read.
  const IntegerArray matrixIndex = IntegerAllocMatrix(1, 1);
  // The 1 is valid and the 5 exceeds the second size 4, so the range check fails on the second
  // index rather than the first.
  IntegerArray bad = IntegerFromScalars(2, 1, 5);
  // The closure keeps its own copy of the list, as the parameter is gone by the time it runs. m is
  // held by reference and outlives the table.
  auto read = [&](std::vector<SubscriptEntry> list) {
    return [&m, list] { O::Subscript(m, list); };
  };
  // Copying value copies the array record; its elements stay shared with the caller.
  auto write = [&](Array<TypeParam> value, std::vector<SubscriptEntry> list) {
    return [&m, value, list] { O::SubscriptAssign(value, m, list); };
  };
  const auto I = SubscriptIndex;
  const auto A = SubscriptAll();
  struct Check {
    const char* what;
    std::function<void()> run;
    std::string condition, message;
  };
  // Inputs are chosen so that the expected check is the first to fail. The write case for a bad
  // vector index takes a value of size 2, not row, because {1,5} has two indices and a value of
  // size 4 would fail the size check instead. In the cases past the value, the first : uses up the
  // 3-vector's one dimension and the next subscript finds none.
  const std::vector<Check> checks = {
      {"three scalars", read({I(1), I(1), I(1)}), "ndims>0",
       "Internal error in subscriptring of array"},
      {"three subscripts", read({A, A, A}), "nargs<=a.ndims", "Too many subscripts for array"},
      {"range start", read({SubscriptRange(0, 2)}), "(start>=1)&&(start<=a.dims[a_dim])",
       "Range subscripting: start out of range"},
      {"range stop", read({SubscriptRange(2, 4)}), "(stop >=1)&&(stop <=a.dims[a_dim])",
       "Range subscripting: end out of range"},
      {"range step 0", read({SubscriptRange(1, 0, 3)}), "step!=0",
       "Range subscripting: step must not be zero"},
      {"matrix index", read({SubscriptVector(matrixIndex)}), "v.ndims==1",
       "Array subscripting: only vectors (and scalars) allowed as indicies"},
      {"vector index", read({A, SubscriptVector(bad)}),
       "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])",
       "Array subscripting: vector index out of range"},
      {"scalar 0", read({I(0)}), "(i>=1)&&(i<=a.dims[a_dim])",
       "Array subscripting: scalar index out of range"},
      {"unknown kind", read({MakeSubscript(SubscriptKind(9))}), "(kind>=0)&&(kind<=5)",
       "Internal error in subscripting: unknown subscript kind"},
      {"3-vector into a row", write(O::AllocVector(3), {I(2), A}),
       "out.dims[out_dim]==a.dims[a_dim]",
       "Assignment array subscripting: A[:]=B must have identical sizes"},
      {": past the target", write(row, {I(1), I(1), A}), "out_dim<out.ndims",
       "Internal error in subscripting (:)"},
      {"scalar past the target", write(row, {I(1), I(1), I(1)}), "out_dim<out.ndims",
       "Internal error in scalar subscripting"},
      {"range past the target", write(row, {I(1), I(1), SubscriptRange(1, 2)}), "out_dim<out.ndims",
       "Internal error in subscripting: range"},
      {"vector past the target", write(row, {I(1), I(1), SubscriptVector(bad)}),
       "out_dim<out.ndims", "Internal error in vector subscripting"},
      {"vector past the value", write(O::AllocVector(3), {A, SubscriptVector(bad)}),
       "a_dim<a.ndims", "Internal error in vector subscripting"},
      {"range step 0", write(row, {I(1), SubscriptRange(1, 0, 3)}), "step!=0",
       "Range subscripting: step must not be zero"},
      {": past the value", write(O::AllocVector(3), {A, A}), "a_dim<a.ndims",
       "Internal error in subscripting (:)"},
      {"range past the value", write(O::AllocVector(3), {A, SubscriptRange(1, 2)}), "a_dim<a.ndims",
       "Internal error in subscripting: range "},
      {"range start", write(row, {I(1), SubscriptRange(0, 3)}),
       "(start>=1)&&(start<=out.dims[out_dim])",
       "Assignment array subscripting: start of range out of bounds"},
      {"range stop", write(row, {I(1), SubscriptRange(1, 5)}),
       "(stop>=1)&&(stop<=out.dims[out_dim])",
       "Assignment array subscripting: end of range out of bounds"},
      {"range size", write(row, {I(1), SubscriptRange(1, 3)}), "a.dims[a_dim]==num",
       "Assignment array subscripting: A[a:b]=B must have identical sizes"},
      {"matrix index", write(row, {I(1), SubscriptVector(matrixIndex)}), "v.ndims==1",
       "Assignment array subscripting: array index must be a vector"},
      {"vector size", write(row, {I(1), SubscriptVector(bad)}), "a.dims[a_dim]==v.dims[0]",
       "Assignment array subscripting: A[vect]=B must have identical sizes"},
      {"vector index", write(O::AllocVector(2), {I(1), SubscriptVector(bad)}),
       "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])",
       "Assignment array subscripting: vector index out of bounds"},
      {"scalar index", write(row, {I(4)}), "(i>=1)&&(i<=out.dims[out_dim])",
       "Assignment array subscripting: scalar index out of bounds"},
      {"dimensions left", write(m, {I(1)}), "a.ndims-a_dim==out.ndims-out_dim",
       "Assignment array subscripting: unequal number of dimensions"},
      {"sizes left", write(O::AllocVector(3), {I(1)}), "a.dims[i]==out.dims[(i-a_dim)+out_dim]",
       "Internal error in subscripting"},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.what);
    // Both the condition text and the message must match, which tells apart checks that share a
    // message.
    EXPECT_EQ(this->ErrorOf(c.run), Assertion(c.condition, c.message));
  }
  // Nothing was written by the failed assignments.
  EXPECT_EQ(ElementsOf(m), ElementsOf(Numbered<TypeParam>({3, 4})));
}

// The C variadic door: a list read by FillVaHandler drives the same walk.
RealArray SubscriptFromVa(RealArray a, ...) {
  std::va_list args;
  va_start(args, a);
  // The list is a span and owns nothing, so the buffer has to stay alive until RealSubscript
  // returns.
  SubscriptEntry buffer[num_VA_handler];
  const std::span<SubscriptEntry> list =
      FillVaHandler(&args, std::span<SubscriptEntry, num_VA_handler>(buffer));
  // Ending the argument list here is fine because the entries have been read out of it already.
  va_end(args);
  return RealSubscript(a, list);
}

std::int32_t EntriesFromVa(int count, ...) {
  std::va_list args;
  // va_start needs a named parameter before the variable ones; the value of count is not used.
  va_start(args, count);
  SubscriptEntry buffer[num_VA_handler];
  const auto list = FillVaHandler(&args, std::span<SubscriptEntry, num_VA_handler>(buffer));
  va_end(args);
  // The end entry is included in the size, so 95 subscripts give 96.
  return std::int32_t(list.size());
}

class VariadicSubscripts : public RuntimeTest {};

TEST_F(VariadicSubscripts, ReadsEveryKindOfEntry) {
  const RealArray a = Numbered<double>({2, 6, 3});
  IntegerArray v = IntegerFromScalars(2, 2, 1);
  // a[:, 2:2:6, v] with the vector passed by address, then a[2, 3:4, 1].
  const RealArray r = SubscriptFromVa(a, 0, 2, 2, 2, 6, 3, &v, 5);
  // The sizes come from the whole first dimension, the range 2, 4, 6 and the two indices in v.
  EXPECT_EQ(SizesOf(r), (std::vector<std::int32_t>{2, 3, 2}));
  // The first element is a(1,2,2), as v starts with 2: offset (0*6+1)*3+1 = 4.
  EXPECT_EQ(r.data[0], a.data[(0 * 6 + 1) * 3 + 1]);
  // The last of the 2*3*2 = 12 elements is a(2,6,1), as v ends with 1: offset 11*3 = 33.
  EXPECT_EQ(r.data[11], a.data[(1 * 6 + 5) * 3 + 0]);
  // The arguments read as 4,2 for index 2, then 1,3,4 for the range 3:4, then 4,1 for index 1, and
  // 5 for the end.
  const RealArray s = SubscriptFromVa(a, 4, 2, 1, 3, 4, 4, 1, 5);
  // The two scalar indices drop their dimensions, leaving a vector with the elements at offsets
  // 8*3 = 24 and 9*3 = 27.
  EXPECT_EQ(ElementsOf(s), (std::vector<double>{a.data[(6 + 2) * 3], a.data[(6 + 3) * 3]}));
}

// 95 subscripts and the end entry fit; one more entry does not.
TEST_F(VariadicSubscripts, HoldAtMostNinetySixEntries) {
  // Entries are read without being applied to an array, so the limit on subscripts per dimension
  // does not come into play.
  auto call = [](auto... entries) { return EntriesFromVa(0, entries...); };
  auto ninetyFive = [&](auto... more) {
    return [=] {
      // The index pack exists to repeat an argument 95 times: void(I) discards the index and the
      // comma expression yields 0, which is a complete : entry by itself.
      return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return call((void(I), 0)..., more...);
      }
      (std::make_index_sequence<95>());
    }();
  };
  EXPECT_EQ(ninetyFive(5), 96);
  // The extra 0 makes 96 subscripts, and the end entry would then be number 97.
  EXPECT_EQ(ErrorOf([&] { ninetyFive(0, 5); }),
            Assertion("i+4<num_VA_handler", "Out of memory for va_list"));
}

}  // namespace
}  // namespace velkor::testing

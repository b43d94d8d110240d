/*
 * Reads and writes the part of an array that a subscript list selects, with one template for
 * reading and one for assigning behind the Real, Integer and String entry points. Both cut the
 * list at its end entry and check the rest against the array's dimensions before the walk
 * functions move any element. Reading sizes a new array from the checked entries and gathers into
 * it. Assigning follows the target and the value with separate dimension counters, because a
 * scalar index uses up a dimension of the target but none of the value. It then scatters from a
 * copy of the value.
 */
#include "modelica/array_subscript.hpp"

#include "modelica/array_family.hpp"
#include "modelica/subscript_walk.hpp"

namespace velkor {

namespace {

// The entries before the end entry (or all of them).
SubscriptList Active(SubscriptList list) {
  // {Index, End, Whole} gives one entry. A list that is empty or starts with End gives none, which
  // selects the whole array.
  std::size_t n = 0;
  while (n < list.size() && list[n].kind != SubscriptKind::End) ++n;
  return list.first(n);
}

// Must run before the switches on kind: they have no default, so an unknown kind would slip
// through them unchecked, and in a read its size of -1 would go into the element count.
void CheckKind(const SubscriptEntry& e) {
  const auto kind = static_cast<std::int32_t>(e.kind);
  Require(kind >= 0 && kind <= static_cast<std::int32_t>(SubscriptKind::End),
          "(kind>=0)&&(kind<=5)", "Internal error in subscripting: unknown subscript kind");
}

// Called ahead of RangeCount, since a range that does not advance has no element count. Plain
// start:stop entries are tested too, so they must carry a nonzero step as well.
void CheckStep(const SubscriptEntry& e) {
  Require(e.step != 0, "step!=0", "Range subscripting: step must not be zero");
}

// The size that entry e adds to the result of reading dimension a_dim of a,
// after checking it; a scalar index adds none.
template <class T>
std::int32_t SelectedSize(const SubscriptEntry& e, const Array<T>& a, std::int32_t a_dim) {
  // Needs a_dim < a.ndims; Subscript has compared the number of entries with the rank before it
  // calls this.
  const std::int32_t size = a.dims[a_dim];
  switch (e.kind) {
    case SubscriptKind::Whole:
      return size;
    case SubscriptKind::Range:
    case SubscriptKind::SteppedRange: {
      CheckStep(e);
      const std::int64_t count = RangeCount(e.start, e.step, e.stop);
      // A range without elements skips the bounds tests, so it is legal even on a dimension of
      // size 0. Otherwise stop itself must be in bounds, not just the last element reached: 1:3:6
      // on size 5 fails although it selects only 1 and 4.
      if (count > 0) {
        Require((e.start >= 1) && (e.start <= size), "(start>=1)&&(start<=a.dims[a_dim])",
                "Range subscripting: start out of range");
        Require((e.stop >= 1) && (e.stop <= size), "(stop >=1)&&(stop <=a.dims[a_dim])",
                "Range subscripting: end out of range");
      }
      // Within 1..size at both ends, the count is at most the size.
      return static_cast<std::int32_t>(count);
    }
    case SubscriptKind::Vector: {
      const IntegerArray& v = e.vector;
      // Tested first because the code below takes dims[0] as the vector's length. Repeated indices
      // are accepted, so {2, 2} selects position 2 twice, and an empty vector gives size 0.
      Require(v.ndims == 1, "v.ndims==1",
              "Array subscripting: only vectors (and scalars) allowed as indicies");
      for (std::int32_t i = 0; i < v.dims[0]; ++i)
        Require((v.data[i] >= 1) && (v.data[i] <= size),
                "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])",
                "Array subscripting: vector index out of range");
      return v.dims[0];
    }
    case SubscriptKind::Index:
      Require((e.start >= 1) && (e.start <= size), "(i>=1)&&(i<=a.dims[a_dim])",
              "Array subscripting: scalar index out of range");
      // Not a size: Subscript tests for Index and drops this value.
      return -1;
    case SubscriptKind::End:
      break;
  }
  return -1;
}

// The result has one dimension fewer for each scalar index. For a 4x5x6 array read with [2, :],
// ndims goes from 3 to 2, the result's sizes are 5 and 6, its element count is 30, and the
// trailing block holds 6 elements.
template <Element T>
Array<T> Subscript(Array<T> a, SubscriptList list) {
  const SubscriptList entries = Active(list);
  std::int32_t ndims = a.ndims;
  for (const SubscriptEntry& e : entries) {
    CheckKind(e);
    if (e.kind != SubscriptKind::Index) continue;
    Require(ndims > 0, "ndims>0", "Internal error in subscriptring of array");
    --ndims;
  }
  const std::int64_t nargs = std::int64_t(entries.size());
  // Has to precede the loops below, which use the entry number k as an index into a.dims.
  Require(nargs <= a.ndims, "nargs<=a.ndims", "Too many subscripts for array");

  // The checks run in a first pass, so that nothing is allocated for a list
  // that fails; the second records the result's sizes.
  CountCheck count;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // Called for a scalar index too, for the sake of its bounds check.
    const std::int32_t size = SelectedSize(entries[k], a, std::int32_t(k));
    if (entries[k].kind != SubscriptKind::Index) count.add(size);
  }
  // Covers just the dimensions without an entry, which are taken whole; they count towards the
  // result's total as well.
  CountCheck blockCount;
  for (std::int32_t k = std::int32_t(nargs); k < a.ndims; ++k) {
    count.add(a.dims[k]);
    blockCount.add(a.dims[k]);
  }
  Array<T> result = AllocRecord<T>(ndims, count.finish());
  std::int32_t r = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // Nothing has changed since the first pass, so the checks pass again and the sizes are the
    // ones already counted.
    const std::int32_t size = SelectedSize(entries[k], a, std::int32_t(k));
    // r moves only when a dimension is kept, so the sizes close up over the scalar indices and r
    // ends at ndims.
    if (entries[k].kind != SubscriptKind::Index) result.dims[r++] = size;
  }
  for (std::int32_t k = std::int32_t(nargs); k < a.ndims; ++k) result.dims[r++] = a.dims[k];

  walk::Gather(result, 0, 0, a, 0, 0, blockCount.finish(), entries.data(),
               entries.data() + entries.size());
  return result;
}

// The checks of one entry of an assignment's subscript list against the
// target `out` and the value `a`; moves on the dimensions it consumes.
template <Element T>
void CheckAssignedEntry(const SubscriptEntry& e, const Array<T>& a, const Array<T>& out,
                        std::int32_t& out_dim, std::int32_t& a_dim) {
  CheckKind(e);
  // Nothing has compared the length of the list with the ranks beforehand, so the counters are
  // tested here before dims is read through them.
  switch (e.kind) {
    case SubscriptKind::Whole:
      Require(out_dim < out.ndims, "out_dim<out.ndims", "Internal error in subscripting (:)");
      Require(a_dim < a.ndims, "a_dim<a.ndims", "Internal error in subscripting (:)");
      // Sizes must be equal; a value dimension of 1 is not stretched to fit.
      Require(out.dims[out_dim] == a.dims[a_dim], "out.dims[out_dim]==a.dims[a_dim]",
              "Assignment array subscripting: A[:]=B must have identical sizes");
      ++out_dim, ++a_dim;
      break;
    case SubscriptKind::Range:
    case SubscriptKind::SteppedRange: {
      Require(out_dim < out.ndims, "out_dim<out.ndims", "Internal error in subscripting: range");
      Require(a_dim < a.ndims, "a_dim<a.ndims", "Internal error in subscripting: range ");
      CheckStep(e);
      const std::int64_t num = RangeCount(e.start, e.step, e.stop);
      if (num > 0) {
        Require((e.start >= 1) && (e.start <= out.dims[out_dim]),
                "(start>=1)&&(start<=out.dims[out_dim])",
                "Assignment array subscripting: start of range out of bounds");
        Require((e.stop >= 1) && (e.stop <= out.dims[out_dim]),
                "(stop>=1)&&(stop<=out.dims[out_dim])",
                "Assignment array subscripting: end of range out of bounds");
      }
      // For the range 2:4 the value must have size 3 here. An empty range has skipped the bounds
      // tests and needs a value dimension of 0.
      Require(a.dims[a_dim] == num, "a.dims[a_dim]==num",
              "Assignment array subscripting: A[a:b]=B must have identical sizes");
      ++out_dim, ++a_dim;
      break;
    }
    case SubscriptKind::Vector: {
      const IntegerArray& v = e.vector;
      Require(out_dim < out.ndims, "out_dim<out.ndims", "Internal error in vector subscripting");
      Require(a_dim < a.ndims, "a_dim<a.ndims", "Internal error in vector subscripting");
      Require(v.ndims == 1, "v.ndims==1",
              "Assignment array subscripting: array index must be a vector");
      Require(a.dims[a_dim] == v.dims[0], "a.dims[a_dim]==v.dims[0]",
              "Assignment array subscripting: A[vect]=B must have identical sizes");
      // Repeated indices pass, so one target element may be written more than once.
      for (std::int32_t i = 0; i < v.dims[0]; ++i)
        Require((v.data[i] >= 1) && (v.data[i] <= out.dims[out_dim]),
                "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])",
                "Assignment array subscripting: vector index out of bounds");
      ++out_dim, ++a_dim;
      break;
    }
    case SubscriptKind::Index:
      Require(out_dim < out.ndims, "out_dim<out.ndims", "Internal error in scalar subscripting");
      Require((e.start >= 1) && (e.start <= out.dims[out_dim]), "(i>=1)&&(i<=out.dims[out_dim])",
              "Assignment array subscripting: scalar index out of bounds");
      // a_dim stays put. For A[2, :] = b with A 3x4 and b of size 4, the index moves out_dim to 1,
      // and the next entry compares A's second dimension with b's first.
      ++out_dim;
      break;
    case SubscriptKind::End:
      break;
  }
}

// The target record is passed by value but refers to the caller's elements, so the writes reach
// the caller's array.
template <Element T>
void SubscriptAssign(Array<T> value, Array<T> target, SubscriptList list) {
  const SubscriptList entries = Active(list);
  const Array<T>& a = value;
  const Array<T>& out = target;
  std::int32_t out_dim = 0, a_dim = 0;
  // The whole list is checked before the first write, so a failed check leaves the target
  // unchanged.
  for (const SubscriptEntry& e : entries) CheckAssignedEntry(e, a, out, out_dim, a_dim);
  // Dimensions left over on both sides must pair up. Assigning a 3x4 value to A[1] of a 2x3x4
  // array leaves 2 - 0 and 3 - 1, which agree, and the block is then 12 elements.
  Require(a.ndims - a_dim == out.ndims - out_dim, "a.ndims-a_dim==out.ndims-out_dim",
          "Assignment array subscripting: unequal number of dimensions");
  CountCheck block;
  for (std::int32_t i = a_dim; i < a.ndims; ++i) {
    Require(a.dims[i] == out.dims[(i - a_dim) + out_dim], "a.dims[i]==out.dims[(i-a_dim)+out_dim]",
            "Internal error in subscripting");
    block.add(a.dims[i]);
  }
  // Scattered from a copy, so that a value sharing elements with the target
  // is read whole before anything is written.
  const Array<T> copy = TempCopy(value);
  walk::Scatter(target, 0, 0, copy, 0, 0, block.finish(), entries.data(),
                entries.data() + entries.size());
}

}  // namespace

// The overloads that take entries one by one append an end entry and arrive here too.
RealArray RealSubscript(RealArray a, SubscriptList s) { return Subscript(a, s); }
IntegerArray IntegerSubscript(IntegerArray a, SubscriptList s) { return Subscript(a, s); }
StringArray StringSubscript(StringArray a, SubscriptList s) { return Subscript(a, s); }

// The value comes first and the target second, the reverse of how an assignment is written.
void RealSubscriptAssign(RealArray v, RealArray t, SubscriptList s) { SubscriptAssign(v, t, s); }
void IntegerSubscriptAssign(IntegerArray v, IntegerArray t, SubscriptList s) {
  SubscriptAssign(v, t, s);
}
void StringSubscriptAssign(StringArray v, StringArray t, SubscriptList s) {
  SubscriptAssign(v, t, s);
}

}  // namespace velkor

// Subscripted reading and assignment of Real, Integer and String arrays:
// a[...] on either side of an assignment, with a list of subscripts (":",
// start:stop, start:step:stop, an index vector, one index), entry k for
// dimension k; dimensions after the last entry are taken whole. Every
// subscript is checked against the array before anything is copied; a
// failed check (an index out of range, sizes that differ, too many
// subscripts, a range step of 0) is a model error and does not return.
//
// The list is a span of entries, which may end with SubscriptEnd (entries
// after it are ignored), or the entries given one by one.
#pragma once

#include <concepts>
#include <span>

#include "modelica/array.hpp"
#include "modelica/subscript.hpp"

namespace velkor {

using SubscriptList = std::span<const SubscriptEntry>;

// A new array of the selected elements, in row-major order of the result.
RealArray RealSubscript(RealArray a, SubscriptList subscripts);
IntegerArray IntegerSubscript(IntegerArray a, SubscriptList subscripts);
StringArray StringSubscript(StringArray a, SubscriptList subscripts);

// Writes the elements of value into the selected elements of target. The
// value is copied first, so it may share elements with the target.
void RealSubscriptAssign(RealArray value, RealArray target, SubscriptList subscripts);
void IntegerSubscriptAssign(IntegerArray value, IntegerArray target, SubscriptList subscripts);
void StringSubscriptAssign(StringArray value, StringArray target, SubscriptList subscripts);

template <std::same_as<SubscriptEntry>... E>
RealArray RealSubscript(RealArray a, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  return RealSubscript(a, SubscriptList(list));
}
template <std::same_as<SubscriptEntry>... E>
IntegerArray IntegerSubscript(IntegerArray a, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  return IntegerSubscript(a, SubscriptList(list));
}
template <std::same_as<SubscriptEntry>... E>
StringArray StringSubscript(StringArray a, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  return StringSubscript(a, SubscriptList(list));
}
template <std::same_as<SubscriptEntry>... E>
void RealSubscriptAssign(RealArray value, RealArray target, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  RealSubscriptAssign(value, target, SubscriptList(list));
}
template <std::same_as<SubscriptEntry>... E>
void IntegerSubscriptAssign(IntegerArray value, IntegerArray target, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  IntegerSubscriptAssign(value, target, SubscriptList(list));
}
template <std::same_as<SubscriptEntry>... E>
void StringSubscriptAssign(StringArray value, StringArray target, E... subscripts) {
  const SubscriptEntry list[] = {subscripts..., SubscriptEnd()};
  StringSubscriptAssign(value, target, SubscriptList(list));
}

}  // namespace velkor

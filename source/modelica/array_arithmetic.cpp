/*
 * Computes array arithmetic, reductions and logic through a few shared templates. The elementwise
 * functions hand an element operation and their message texts to Combine or Map, which check sizes
 * and run the loop; sums, products and extremes fold one array into a value. Forms that return a
 * fresh array allocate it first and then take the same path as those writing into a given one.
 * RealDiff, which reduces two arrays, has its own loop, and the Boolean operations share Logic,
 * which allocates its result itself.
 */
#include "modelica/array_arithmetic.hpp"

#include <cmath>
#include <limits>

#include "modelica/array_family.hpp"

namespace velkor {

namespace {

// res := op(a, b), element by element, once the sizes are checked.
template <Element T, class Operation>
Array<T> Combine(Array<T> res, Array<T> a, Array<T> b, Operation op, const char* operandsMessage,
                 const char* resultMessage) {
  // The operands are compared first, so when the result disagrees as well, the message is the one
  // about the operands.
  Require(SameSizes(a, b), Family<T>::texts.matchingOperands, operandsMessage);
  Require(SameSizes(res, a), Family<T>::texts.matchingResult, resultMessage);
  const std::int32_t n = CountElements(a);
  // Step i reads and writes index i only, which is why res may be a or b itself. A result
  // overlapping an operand at a shifted position would read elements already overwritten.
  for (std::int32_t i = 0; i < n; ++i) res.data[i] = op(a.data[i], b.data[i]);
  return res;
}

// res := op(a), element by element, once the sizes are checked.
template <Element T, class Operation>
Array<T> Map(Array<T> res, Array<T> a, Operation op, const char* resultMessage) {
  Require(SameSizes(res, a), Family<T>::texts.matchingResult, resultMessage);
  const std::int32_t n = CountElements(a);
  for (std::int32_t i = 0; i < n; ++i) res.data[i] = op(a.data[i]);
  return res;
}

template <Element T>
Array<T> Add(Array<T> res, Array<T> a, Array<T> b) {
  return Combine(res, a, b, Plus<T>, "Add of arrays require arguments of matching size",
                 "Add of arrays require result of matching size");
}

template <Element T>
Array<T> Sub(Array<T> res, Array<T> a, Array<T> b) {
  return Combine(res, a, b, Minus<T>, "Subtract of arrays require arguments of matching size",
                 "Subtract of arrays require result of matching size");
}

template <Element T>
Array<T> Scale(Array<T> res, Array<T> a, T s) {
  return Map(
      res, a, [s](T x) { return Times(s, x); },
      "Array times scalar require result of matching size");
}

template <Element T>
Array<T> Negate(Array<T> res, Array<T> a) {
  return Map(res, a, Negated<T>, "Negating a matrix require result of matching size");
}

// The elements in their order, each combined with what came before.
template <class T, class Step>
T Fold(Array<T> a, T start, Step step) {
  // The order matters for Real arrays because rounding depends on it: summing 1e16, 1, -1e16 gives
  // 0, while 1e16, -1e16, 1 gives 1. An empty array returns start unchanged.
  for (T x : Elements(a)) start = step(start, x);
  return start;
}

// A term joins as s + t when positive and as s - t otherwise.
template <class T>
T AddMagnitude(T s, T t) {
  // For 3 and -4 the sum runs 0 + 3 = 3, then 3 - (-4) = 7. A NaN fails the comparison, is
  // subtracted, and so still makes the sum NaN.
  return t > 0 ? Plus(s, t) : Minus(s, t);
}

template <class T>
T Sum(Array<T> a) {
  return Fold(a, T(0), Plus<T>);
}

template <class T>
T SumAbs(Array<T> a) {
  return Fold(a, T(0), AddMagnitude<T>);
}

template <class T>
T Max(Array<T> a) {
  // Uses lowest() because min() of a floating type is its smallest positive normal value, which
  // would beat an array of negative numbers. An empty array yields this start value.
  return Fold(a, std::numeric_limits<T>::lowest(), [](T m, T x) { return x > m ? x : m; });
}

template <class T>
T Min(Array<T> a) {
  return Fold(a, std::numeric_limits<T>::max(), [](T m, T x) { return x < m ? x : m; });
}

template <class T>
T Product(Array<T> a) {
  // Starting from 1 makes the product of an empty array 1, as the sums start from 0.
  return Fold(a, T(1), Times<T>);
}

template <class Rule>
IntegerArray Logic(IntegerArray a, const IntegerArray* b, const char* message, Rule rule) {
  IntegerArray res = NewArrayLike(a);
  if (b) Require(SameSizes(a, *b), "IntegerMatchingSizes(a,b)", message);
  const std::int32_t n = CountElements(a);
  // Operands count as true when non-zero, and the result is brought back to 0 or 1: {2, 0} and {5,
  // 1} give {1, 0} for and, {1, 1} for or. Without b the rule receives 0 as its second argument.
  for (std::int32_t k = 0; k < n; ++k) res.data[k] = rule(a.data[k], b ? b->data[k] : 0) ? 1 : 0;
  return res;
}

}  // namespace

RealArray RealAdd(RealArray res, RealArray a, RealArray b) { return Add(res, a, b); }
// The new array takes its sizes from a, so a b of another size is caught by the operand check in
// Combine.
RealArray RealAddNew(RealArray a, RealArray b) { return Add(NewArrayLike(a), a, b); }
IntegerArray IntegerAdd(IntegerArray res, IntegerArray a, IntegerArray b) { return Add(res, a, b); }
IntegerArray IntegerAddNew(IntegerArray a, IntegerArray b) { return Add(NewArrayLike(a), a, b); }

RealArray RealSub(RealArray res, RealArray a, RealArray b) { return Sub(res, a, b); }
RealArray RealSubNew(RealArray a, RealArray b) { return Sub(NewArrayLike(a), a, b); }
IntegerArray IntegerSub(IntegerArray res, IntegerArray a, IntegerArray b) { return Sub(res, a, b); }
IntegerArray IntegerSubNew(IntegerArray a, IntegerArray b) { return Sub(NewArrayLike(a), a, b); }

RealArray RealScale(RealArray res, RealArray a, double s) { return Scale(res, a, s); }
RealArray RealScaleNew(RealArray a, double s) { return Scale(NewArrayLike(a), a, s); }
IntegerArray IntegerScale(IntegerArray res, IntegerArray a, std::int32_t s) {
  return Scale(res, a, s);
}
IntegerArray IntegerScaleNew(IntegerArray a, std::int32_t s) {
  return Scale(NewArrayLike(a), a, s);
}

RealArray RealScaleDiv(RealArray a, double t) {
  // Negative zero equals zero and is refused too. A NaN passes the check and turns the elements
  // into NaN.
  Require(t != 0, "t!=0", "Division by zero in function RealScaleDiv");
  // Multiplied by one rounded reciprocal: a result may differ from a[i] / t
  // in the last bit, and is the same on every run.
  return RealScaleNew(a, 1 / t);
}

RealArray RealNegate(RealArray res, RealArray a) { return Negate(res, a); }
RealArray RealNegateNew(RealArray a) { return Negate(NewArrayLike(a), a); }
IntegerArray IntegerNegate(IntegerArray res, IntegerArray a) { return Negate(res, a); }
IntegerArray IntegerNegateNew(IntegerArray a) { return Negate(NewArrayLike(a), a); }

double RealSum(RealArray a) { return Sum(a); }
double RealSumAbs(RealArray a) { return SumAbs(a); }

double RealDiff(RealArray a, RealArray b) {
  const std::int32_t max_elem = CountElements(a);
  // Only the counts are compared, so a 2 by 3 matrix can be set against a vector of 6, paired in
  // storage order.
  Require(max_elem == CountElements(b), "max_elem==RealNrElements(b)", "Diff");
  double s = 0.0;
  // The 1 in the divisor keeps it from being zero. The measure is not symmetric: a = 3, b = 5 adds
  // 2/4 = 0.5, while a = 5, b = 3 adds 2/6.
  for (std::int32_t i = 0; i < max_elem; ++i)
    s = AddMagnitude(s, (a.data[i] - b.data[i]) / (std::fabs(a.data[i]) + 1));
  return s;
}

double RealMax(RealArray a) { return Max(a); }
double RealMin(RealArray a) { return Min(a); }
double RealProduct(RealArray a) { return Product(a); }
std::int32_t IntegerSum(IntegerArray a) { return Sum(a); }
std::int32_t IntegerSumAbs(IntegerArray a) { return SumAbs(a); }
std::int32_t IntegerMax(IntegerArray a) { return Max(a); }
std::int32_t IntegerMin(IntegerArray a) { return Min(a); }
std::int32_t IntegerProduct(IntegerArray a) { return Product(a); }

IntegerArray BooleanNot(IntegerArray a) {
  // The message may be null here because Logic uses it only when a second operand is given.
  return Logic(a, nullptr, nullptr, [](std::int32_t x, std::int32_t) { return x == 0; });
}
IntegerArray BooleanAnd(IntegerArray a, IntegerArray b) {
  return Logic(a, &b, "and of arrays require arguments of matching size",
               [](std::int32_t x, std::int32_t y) { return x != 0 && y != 0; });
}
IntegerArray BooleanOr(IntegerArray a, IntegerArray b) {
  return Logic(a, &b, "or of arrays require arguments of matching size",
               [](std::int32_t x, std::int32_t y) { return x != 0 || y != 0; });
}

}  // namespace velkor

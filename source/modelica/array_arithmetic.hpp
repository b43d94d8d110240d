// Elementwise arithmetic and reductions of Real and Integer arrays, and the
// elementwise logic of Boolean arrays (Integer arrays of 0 and 1). Integer
// arithmetic is 32-bit two's complement and wraps on overflow. The forms
// without `New` write into the result they are given (which may be an
// operand) and return it; the `New` forms allocate it like their first
// operand. Failed checks are model errors (RuntimeAssert) and do not return;
// they run before any element is written.
#pragma once

#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

RealArray RealAdd(RealArray res, RealArray a, RealArray b);
RealArray RealAddNew(RealArray a, RealArray b);
IntegerArray IntegerAdd(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerAddNew(IntegerArray a, IntegerArray b);

RealArray RealSub(RealArray res, RealArray a, RealArray b);
RealArray RealSubNew(RealArray a, RealArray b);
IntegerArray IntegerSub(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerSubNew(IntegerArray a, IntegerArray b);

// res[i] := s * a[i].
RealArray RealScale(RealArray res, RealArray a, double s);
RealArray RealScaleNew(RealArray a, double s);
IntegerArray IntegerScale(IntegerArray res, IntegerArray a, std::int32_t s);
IntegerArray IntegerScaleNew(IntegerArray a, std::int32_t s);
// a[i] * (1/t) in a new array; t must not be zero.
RealArray RealScaleDiv(RealArray a, double t);

// The sign flipped (Real: zeros and NaN too; Integer: -2147483648 stays).
RealArray RealNegate(RealArray res, RealArray a);
RealArray RealNegateNew(RealArray a);
IntegerArray IntegerNegate(IntegerArray res, IntegerArray a);
IntegerArray IntegerNegateNew(IntegerArray a);

// Reductions in index order, strictly left to right.
double RealSum(RealArray a);
double RealSumAbs(RealArray a);
// Sum of |a[i] - b[i]| / (|a[i]| + 1); the element counts must agree.
double RealDiff(RealArray a, RealArray b);
// Start at the most negative (largest) finite value; NaN never replaces it.
double RealMax(RealArray a);
double RealMin(RealArray a);
double RealProduct(RealArray a);
std::int32_t IntegerSum(IntegerArray a);
std::int32_t IntegerSumAbs(IntegerArray a);
std::int32_t IntegerMax(IntegerArray a);
std::int32_t IntegerMin(IntegerArray a);
std::int32_t IntegerProduct(IntegerArray a);

// New arrays of 0 and 1.
IntegerArray BooleanNot(IntegerArray a);
IntegerArray BooleanAnd(IntegerArray a, IntegerArray b);
IntegerArray BooleanOr(IntegerArray a, IntegerArray b);

}  // namespace velkor

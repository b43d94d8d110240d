// Linear algebra on Real and Integer arrays (diagonal and identity
// matrices, cross product and skew matrix of 3-vectors, matrix and vector
// products, integer powers of matrices), evenly spaced vectors, and the
// conversions between Integer and Real arrays. Sums of products start at 0
// and add in ascending order, one rounding after each product; Integer
// arithmetic wraps. A product's result must not share elements with an
// operand. Failed checks are model errors (RuntimeAssert) and do not return.
#pragma once

#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

RealArray RealDiagonal(RealArray v);
IntegerArray IntegerDiagonal(IntegerArray v);
// n x n with ones on the diagonal; n must not be negative.
RealArray RealIdentity(std::int32_t n);
IntegerArray IntegerIdentity(std::int32_t n);
RealArray RealCross(RealArray x, RealArray y);
IntegerArray IntegerCross(IntegerArray x, IntegerArray y);
RealArray RealSkew(RealArray x);
IntegerArray IntegerSkew(IntegerArray x);

// res := a*b for a matrix and a matrix, a matrix and a vector, a vector and
// a matrix; the New forms allocate the result from the operands' sizes.
RealArray RealMatMul(RealArray res, RealArray a, RealArray b);
RealArray RealMatVec(RealArray res, RealArray a, RealArray b);
RealArray RealVecMat(RealArray res, RealArray a, RealArray b);
RealArray RealMatMulNew(RealArray a, RealArray b);
RealArray RealMatVecNew(RealArray a, RealArray b);
RealArray RealVecMatNew(RealArray a, RealArray b);
IntegerArray IntegerMatMul(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerMatVec(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerVecMat(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerMatMulNew(IntegerArray a, IntegerArray b);
IntegerArray IntegerMatVecNew(IntegerArray a, IntegerArray b);
IntegerArray IntegerVecMatNew(IntegerArray a, IntegerArray b);
double RealDot(RealArray a, RealArray b);
std::int32_t IntegerDot(IntegerArray a, IntegerArray b);

// a to the power n >= 0 by repeated squaring: a itself for n 1, the
// identity for n 0.
RealArray RealPower(RealArray a, std::int32_t n);
IntegerArray IntegerPower(IntegerArray a, std::int32_t n);

// start, start+stride, ... not beyond stop (with a rounding tolerance for
// Real); empty when no element fits or the count would pass int32.
RealArray RealRange(double start, double stop, double stride);
IntegerArray IntegerRange(std::int32_t start, std::int32_t stop, std::int32_t stride);
// n >= 2 points from x1 to x2, the last exactly x2.
RealArray RealLinspace(double x1, double x2, std::int32_t n);

// New elements on the argument's sizes (shared, not copied): exact doubles,
// and floors (FloorToInteger).
RealArray RealFromInteger(IntegerArray a);
IntegerArray RealToInteger(RealArray a);

}  // namespace velkor

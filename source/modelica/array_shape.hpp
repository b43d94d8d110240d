// Reshaping of arrays (scalar, vector, matrix, transpose, outer product,
// symmetric) and slices of record arrays, for the Real, Integer and String
// families. Results are new arrays at the current mark, except the views
// (Vector, Matrix, RecordArrayElement), which share the argument's elements.
// Failed checks are model errors (RuntimeAssert) and do not return.
//
// A record array is a RealArray whose last size is the width of one record
// in 8-byte words; a field lies at a byte offset within its record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

// The one element of a.
double RealScalar(RealArray a);
std::int32_t IntegerScalar(IntegerArray a);
const char* StringScalar(StringArray a);

// A vector view of an array with at most one size above 1.
RealArray RealVector(RealArray a);
IntegerArray IntegerVector(IntegerArray a);
StringArray StringVector(StringArray a);

// A matrix view {first size, second size or 1}; every further size must be
// 1. An array without dimensions gives the 1 x 1 matrix of its element.
RealArray RealMatrix(RealArray a);
IntegerArray IntegerMatrix(IntegerArray a);
StringArray StringMatrix(StringArray a);

// The first two dimensions exchanged; trailing blocks move whole.
RealArray RealTranspose(RealArray a);
IntegerArray IntegerTranspose(IntegerArray a);
StringArray StringTranspose(StringArray a);

// The matrix a[i]*b[j] of two vectors (Integer products wrap).
RealArray RealOuterProduct(RealArray a, RealArray b);
IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b);

// The upper triangle of a square matrix mirrored into the lower one.
RealArray RealSymmetric(RealArray a);
IntegerArray IntegerSymmetric(IntegerArray a);
StringArray StringSymmetric(StringArray a);

// Element r is the field at byte `offset` of record r; the field must lie
// within the record.
RealArray RealRecordFieldSlice(RealArray a, std::size_t offset);
IntegerArray IntegerRecordFieldSlice(RealArray a, std::size_t offset);
StringArray StringRecordFieldSlice(RealArray a, std::size_t offset);

// The array-valued fields (array records stored at byte `offset` of each
// record, all of the same sizes) one after the other, as one array of sizes
// {sizes of a but the last, sizes of the field}.
RealArray RealRecordArrayFieldSlice(RealArray a, std::size_t offset);
IntegerArray IntegerRecordArrayFieldSlice(RealArray a, std::size_t offset);
StringArray StringRecordArrayFieldSlice(RealArray a, std::size_t offset);

// RealSize of a record array.
std::int32_t RecordArraySize(RealArray a, std::int32_t i);
// The view of element b over the first k dimensions (RealSubArray).
RealArray RecordArrayElement(std::int32_t k, std::int32_t b, RealArray a);
// The sizes of a record array without the record width.
IntegerArray RecordArraySizes(RealArray a);

}  // namespace velkor

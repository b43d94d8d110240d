// Matrix files for models: read a Real matrix of known size, the size of a
// matrix, the list of a file's matrices, and scalars and arrays of Real,
// Integer or String by name; write a Real matrix (alone, or in place of its
// namesake among the file's other matrices) and a list of named variables.
//
// Results are built on the calling thread's current scratch mark (names and
// texts in its simple-string area). Every failed read or bad argument is a
// model error (RuntimeAssert) that does not return; the library's message is
// quoted where it failed. Files are opened for reading without a class
// check; reading files are always closed and matrices freed, also when a
// report unwinds. Arrays of more than two dimensions (Strings: more than
// one) are stored as one column of their elements after an integer matrix
// "<name>.size" of their sizes. Matrices without elements are read like any
// other: they neither end a search nor hide the matrices after them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/amat_put.hpp"
#include "modelica/array.hpp"

namespace velkor {

// Room for "<name>.size" and its terminator: names of arrays stored with a
// size matrix have at most SizeMatrixNameSize - 6 characters.
inline constexpr std::size_t SizeMatrixNameSize = 200;

// The matrix `matrixName` as rows x cols Reals (element (i, j) of the file is
// element (i, j) of the result); it must have exactly these sizes and
// numeric elements.
RealArray RealReadMatrix(const char* fileName, const char* matrixName, std::int32_t rows,
                         std::int32_t cols);

// {rows, columns} of the matrix `matrixName`.
IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName);

// One row per matrix of the file, in file order: its name and "Integer",
// "Real" or "Unknown". A damaged matrix ends the list; a file without
// matrices gives 0 rows.
StringArray ListMatrices(const char* fileName);

// Writes the two-dimensional `matrix` as a double matrix named `matrixName`.
// Without append the file then holds this matrix alone; with append every
// other matrix of an existing file is kept, in its order, and the new one
// follows them (a matrix of the same name is replaced). The file is written
// under a temporary name beside it and then put in place, so on a failure
// (the old file cannot be read, a write, flush or close fails) the old file
// stays as it was. 1 written, 0 failed; only a matrix of other than two
// dimensions is a model error.
std::int32_t RealWriteMatrix(const char* fileName, const char* matrixName, RealArray matrix,
                             std::int32_t append);

// The matrix `matrixName` as an array of ndims dimensions, its elements in
// the order in which they are stored (the order WriteVariables writes). One
// dimension: a matrix with one non-unit size becomes a vector. Two: the
// stored rows and columns. More: the sizes come from "<name>.size", which
// must come first and agree with the element count. Real reads any numeric
// matrix, Integer only an integer matrix, String only a text matrix (one
// dimension only; row texts keep their trailing blanks).
RealArray RealReadArray(const char* fileName, const char* matrixName, std::int32_t ndims);
IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, std::int32_t ndims);
StringArray StringReadArray(const char* fileName, const char* matrixName, std::int32_t ndims);

// The one element of the matrix `matrixName`.
double RealReadScalar(const char* fileName, const char* matrixName);
std::int32_t IntegerReadScalar(const char* fileName, const char* matrixName);
const char* StringReadScalar(const char* fileName, const char* matrixName);

// Type codes of WriteVariables (those of the matrix record).
enum VariableTypeCode : std::int32_t {
  IntegerVariable = 1,
  RealVariable = 3,
  StringVariable = 4,
};

// Writes `count` variables into a new binary file. Each is described by four
// arguments: its name (const char*), its type code (int), its number of
// dimensions (int) and its value: for 0 dimensions the value itself (int,
// double or const char*), otherwise a pointer to its array record
// (const IntegerArray*, const RealArray*, const StringArray*; Booleans as
// Integer), whose own dimension count must agree. An n x m array is stored as
// n rows and m columns with its elements in row-major order. A file that
// cannot be opened, a write, flush or close that fails, an unknown type
// code and a name too long for its size matrix are model errors; the file
// is closed either way.
void WriteVariables(const char* fileName, std::int32_t count, ...);

// Writes the integer matrix "<name>.size" of the ndims `sizes` into an open
// file; the result of amatPutMatrix, or amatFailure for a name with more
// than SizeMatrixNameSize - 6 characters.
std::int32_t WriteSizeMatrix(AmatPutFile* file, std::int32_t ndims, const std::int32_t* sizes,
                             const char* name);

}  // namespace velkor

// Matrix files: sequences of named two-dimensional matrices, either binary
// (the little-endian layout of version 4 matrix files) or a line-oriented
// text form whose first line is "#1". This header holds what the writer, the
// reader and the trajectory object share: the matrix record and its types,
// the file forms, the result codes and the message of the last failure.
//
// Every operation that can fail returns one of the codes below and leaves the
// reason in the calling thread's message buffer; success leaves it alone.
// Memory handed over in records is on the C heap (std::malloc / std::free).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// Element types of a matrix record; the value is stored as an int32.
enum class AmatType : std::int32_t {
  voidMatrix = 0,       // no type set
  integerMatrix = 1,    // one block of nrow*ncol int32, column-major
  realMatrix = 2,       // one block of nrow*ncol float, column-major
  doubleMatrix = 3,     // one block of nrow*ncol double, column-major
  charMatrix = 4,       // nrow zero-terminated row texts (char**), a null row is empty
  realRowMatrix = 5,    // nrow rows (float**), each of ncol values
  doubleRowMatrix = 6,  // nrow rows (double**), each of ncol values
};

enum class AmatFormat : std::int32_t { amatTextFormat = 0, amatBinFormat = 1 };

// Storage order of the matrices of a binary file (recorded in its class
// matrix). With binTrans every matrix is stored transposed, so that rows can
// be appended to the last one.
enum class AmatStorage : std::int32_t { binNormal = 0, binTrans = 1 };

// Result codes.
inline constexpr std::int32_t amatOk = 0;
inline constexpr std::int32_t amatFailure = 1;      // writer; reader: no elements
inline constexpr std::int32_t amatMismatch = 2;     // reader: not the matrix required
inline constexpr std::int32_t amatEndOfFile = 3;    // reader: end of file, or version differs
inline constexpr std::int32_t amatNullPointer = 4;  // a required pointer is null
inline constexpr std::int32_t amatReadError = 4;    // reader: any other failure
inline constexpr std::int32_t amatOpenError = 5;    // reader: cannot open, not a matrix file

// A matrix. Element (i, j), counted from 0, lies at i + j*nrow of a block;
// a row matrix holds it as entry j of row i. The record owns nothing by
// itself: whoever fills it decides, and amatFreeMatrix frees name and data.
struct AmatMatrix {
  const char* name = nullptr;
  std::int32_t nrow = 0;
  std::int32_t ncol = 0;  // charMatrix: 0 means as wide as the longest row
  AmatType type = AmatType::voidMatrix;
  void* data = nullptr;
  std::int32_t nrowAlloc = 0;  // reader: capacity of a row matrix's row array
  std::int32_t nrowRead = 0;   // reader: rows of a row matrix already read
};

// The calling thread's message of the last failure, "No message." until the
// first one. At most amatMessageSize - 1 characters.
inline constexpr std::size_t amatMessageSize = 1504;
const char* amatMessage();

// Clears every field; a null pointer is ignored.
void amatInitMatrix(AmatMatrix* matrix);

// Fills the record without copying anything; a null pointer is ignored.
void amatSetMatrix(const char* name, std::int32_t nrow, std::int32_t ncol, AmatType type,
                   void* data, AmatMatrix* matrix);

// Frees the name and the data (for char and row matrices the nrow rows
// first) and clears the record; a null pointer is ignored.
void amatFreeMatrix(AmatMatrix* matrix);

// Frees the first n texts of `rows` and then the array; null is ignored.
void amatFreeRows(char** rows, std::int32_t n);

// The type's name as the reader's messages give it ("voidMatrix", ...,
// "unknown" outside the seven types).
const char* amatTypeName(AmatType type);

}  // namespace velkor

// Reading matrix files: open a file (text or binary, told apart by its first
// bytes), check its class matrix, read one matrix after another, close.
//
// The handle is the caller's storage; it owns its path copy, its stream and
// the rows of the class matrix from a successful amatGetOpen to amatGetClose.
// A failed open leaves it closed. Sizes and name lengths in a file are
// checked against what the file can hold before anything is allocated, and
// storage that a caller supplies is never written beyond the sizes it
// predefines, so a cut, damaged or hostile file gives a code and a message,
// leaks nothing and leaves no file open after amatGetClose.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/amat.hpp"

namespace velkor {

struct AmatGetFile {
  char* path = nullptr;         // own copy; null while closed
  std::FILE* stream = nullptr;  // null while closed
  AmatFormat format = AmatFormat::amatTextFormat;
  std::int32_t transposed = 0;        // 1: every matrix is stored as its transpose ("binTrans")
  AmatMatrix classMatrix;             // rows: class, version, description [, storage order]
  std::int32_t headerPending = 0;     // the next read takes the header held in `current`
  std::int32_t pendingPrecision = 0;  // binary precision digit of that header
  AmatMatrix current;                 // working record of amatGetMatrix; owns nothing between calls
  std::int32_t imaginary = 0;         // binary: the matrix being read has an imaginary part
};

// Opens `path`. With className "NoClass" no class matrix is read; otherwise
// the first matrix must be the class matrix ("Aclass" or "class") of that
// class (null: the empty class) and, when `version` is given, of that
// version. Codes: 0 open; 1 first matrix not text; 2 not a class matrix, or
// another class; 3 another version; 4 null argument or the file ends before
// its first matrix; 5 cannot open or read, no memory, not a matrix file.
std::int32_t amatGetOpen(const char* path, const char* className, const char* version,
                         AmatGetFile* file);

// Reads the next matrix into `matrix`, whose fields state demands:
// - name: null for any (the name read is allocated), else the name required;
// - nrow, ncol: > 0 exactly this count, < 0 at most its magnitude, 0 any;
// - type: voidMatrix for the file's own element type (floating-point data
//   as `preferredType` when that is realMatrix or doubleMatrix), or the type
//   wanted (float data stays float when doubleMatrix or doubleRowMatrix is
//   asked for; the record's type tells what came);
// - data: null to allocate, else storage the caller supplies for the sizes
//   and type it predefines. A row matrix whose row array is supplied with a
//   `position` grows: rows now in the file beyond nrow are appended (the
//   array is enlarged when nrowAlloc is too small) and read from `position`.
// `trim` non-zero drops trailing white space from binary char rows, 0 only
// trailing NUL bytes. Codes: 0 read; 1 the matrix has no elements (name and
// type handed over, nrow and ncol 0, no storage); 2 not the matrix demanded;
// 3 no further matrix, or a text number cut short by the end of the file;
// 4 any other failure. On a failure the record is unchanged, except that a
// grown row array stays in it.
std::int32_t amatGetMatrix(AmatGetFile* file, AmatMatrix* matrix, AmatType preferredType,
                           const std::fpos_t* position, std::int32_t trim);

// amatGetMatrix with no preferred type, no position and trimming.
std::int32_t amatGetMatrixNext(AmatGetFile* file, AmatMatrix* matrix);

// Compares a header as read (name, nrow, ncol, type: the element kind) with
// the demands of `demand`. Codes 0, 1 (no elements), 2 (demand not met),
// 4 (negative sizes, null argument).
std::int32_t amatCheckMatrix(const AmatGetFile* file, const AmatMatrix* header,
                             const AmatMatrix* demand);

// Closes an open handle and frees its copies; nothing for a null or closed one.
void amatGetClose(AmatGetFile* file);

}  // namespace velkor

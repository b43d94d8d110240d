// Writing matrix files: open a file (text or binary, with or without a class
// matrix), write whole matrices, grow one matrix row by row, close.
//
// The handle is the caller's storage; the writer owns its path, stream and
// row-name copies from amatPutOpen to amatPutClose and never takes over a
// matrix record. An empty or null path writes to standard output, which the
// writer flushes but never closes: it belongs to the host. After a write
// failure the file stays open and partly written; the caller closes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "files/amat.hpp"

namespace velkor {

struct AmatPutFile {
  char* path = nullptr;         // own copy; null when closed or on standard output
  std::FILE* stream = nullptr;  // null when closed
  AmatFormat format = AmatFormat::amatTextFormat;
  AmatStorage bstruct = AmatStorage::binNormal;
  std::int32_t ownsFile = 0;  // 1 when opened by name, 0 on standard output
  // Header of the binary matrix last written: type code, mrows, ncols,
  // imagf, namlen. For a matrix that grows by rows, its ncols counts them.
  std::int32_t header[5] = {};
  char* rowName = nullptr;  // own copy of the name of the matrix that grows by rows
  std::fpos_t headerPos{};  // where its header (binary) or dimensions (text) stand
  AmatType rowType = AmatType::voidMatrix;
  std::int32_t rowLength = 0;
  std::int32_t rowCount = 0;
};

// Opens `path` for writing (replacing a file that exists) and writes the
// start of the file: "#1" in a text file, then the class matrix "Aclass" of
// `className` (none for a null or empty class). Codes 0, 1, 4.
std::int32_t amatPutOpen(const char* path, AmatFormat format, AmatStorage bstruct,
                         const char* className, const char* version, const char* description,
                         AmatPutFile* file);

// Writes one whole matrix. The comment (a line before the declaration),
// the row comments (nrow texts or null) and the comment column matter for
// text files only, the pad character for binary char matrices only.
std::int32_t amatPutMatrixFull(AmatPutFile* file, AmatMatrix matrix, const char* comment,
                               const char* const* rowComments, std::int32_t commentColumn,
                               char pad);
std::int32_t amatPutMatrixComment(AmatPutFile* file, AmatMatrix matrix, const char* comment,
                                  const char* const* rowComments, std::int32_t commentColumn);
std::int32_t amatPutMatrix(AmatPutFile* file, AmatMatrix matrix);
std::int32_t amatPutMatrixPad(AmatPutFile* file, AmatMatrix matrix, char pad);

// One matrix into a new file without class matrix, stored as it is; the file
// is closed again (standard output flushed). A failed close fails. Codes 0, 1.
std::int32_t amatPutMatrixFile(const char* path, AmatFormat format, AmatMatrix matrix);

// Closes the file (standard output is only flushed) and frees the handle's
// copies; nothing for a null or closed handle.
void amatPutClose(AmatPutFile* file);

// amatPutClose that reports a failed flush or close with code 1.
std::int32_t amatPutCloseChecked(AmatPutFile* file);

// Row-wise writing of a matrix of realMatrix or doubleMatrix type (the row
// types are taken as these) at the end of a file opened by name with
// binTrans. After every row the file is complete: the header or dimensions
// count the rows written and the stream has been flushed. Between
// amatPutRinit and amatPutRclose nothing else is written to the file.
std::int32_t amatPutRinit(AmatPutFile* file, const char* name, std::int32_t rowLength,
                          AmatType type);
// Appends one row; `row` holds at least rowLength values.
std::int32_t amatPutRrow(AmatPutFile* file, std::span<const float> row);
// Finishes the growing matrix; the file stays open. Codes 0, 1.
std::int32_t amatPutRclose(AmatPutFile* file);

}  // namespace velkor

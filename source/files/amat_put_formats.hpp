// The writers of one matrix in one file form, which amatPutMatrixFull picks
// by the file's format and the matrix type. Each checks its handle and name
// (code 4), writes the layout of its form and tests every output step
// (code 1 with the write message). Data pointers follow the matrix types of
// amat.hpp; a null row array of a char matrix stands for rows all empty.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/amat_put.hpp"

namespace velkor {

std::int32_t amatBinPutInteger(AmatPutFile* file, const char* name, std::int32_t nrow,
                               std::int32_t ncol, const std::int32_t* data);
std::int32_t amatBinPutReal(AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const float* data);
std::int32_t amatBinPutDouble(AmatPutFile* file, const char* name, std::int32_t nrow,
                              std::int32_t ncol, const double* data);
std::int32_t amatBinPutRealRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                std::int32_t ncol, const float* const* rows);
std::int32_t amatBinPutDoubleRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                  std::int32_t ncol, const double* const* rows);
std::int32_t amatBinPutChar(AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const char* const* rows, char pad);

std::int32_t amatTextPutInteger(AmatPutFile* file, const char* name, std::int32_t nrow,
                                std::int32_t ncol, const std::int32_t* data, const char* comment,
                                const char* const* rowComments, std::int32_t commentColumn);
std::int32_t amatTextPutReal(AmatPutFile* file, const char* name, std::int32_t nrow,
                             std::int32_t ncol, const float* data, const char* comment,
                             const char* const* rowComments, std::int32_t commentColumn);
std::int32_t amatTextPutDouble(AmatPutFile* file, const char* name, std::int32_t nrow,
                               std::int32_t ncol, const double* data, const char* comment,
                               const char* const* rowComments, std::int32_t commentColumn);
std::int32_t amatTextPutRealRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                 std::int32_t ncol, const float* const* rows, const char* comment,
                                 const char* const* rowComments, std::int32_t commentColumn);
std::int32_t amatTextPutDoubleRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                   std::int32_t ncol, const double* const* rows,
                                   const char* comment, const char* const* rowComments,
                                   std::int32_t commentColumn);
std::int32_t amatTextPutChar(AmatPutFile* file, const char* name, std::int32_t nrow,
                             std::int32_t ncol, const char* const* rows, const char* comment);

// Shared by the writers: reports the write failure of matrix name(nrow,ncol)
// with `reason` as last text and returns amatFailure.
std::int32_t amatReportWriteError(const AmatPutFile* file, const char* name, std::int32_t nrow,
                                  std::int32_t ncol, const char* reason);

// Checks what every writer needs before it writes: a handle with a stream
// and a name (code 4), dimensions not negative (code 1), data when the
// matrix has elements (code 4). Returns 0 or the code already reported.
std::int32_t amatCheckWrite(const AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const void* data);

// Writes the 20 bytes of file->header and the name with its zero byte.
bool amatWriteBinHeader(AmatPutFile* file, const char* name);

// CLocaleFprintf that tells whether the output succeeded.
bool amatEmit(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes `text` with a line end as the two characters '\' 'n' and a
// backslash doubled, as char rows and row comments are stored in text files.
bool amatEmitEscaped(std::FILE* stream, const char* text);

}  // namespace velkor

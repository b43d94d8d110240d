// Opening and closing a matrix file for writing, the class matrix that heads
// it, and the choice of the writer for each matrix.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_put.hpp"
#include "files/amat_put_formats.hpp"
#include "files/amat_report.hpp"
#include "platform/directories.hpp"

namespace velkor {

namespace {

// Opens a matrix file, writes matrices to it and closes it. amatPutOpen sets up the handle and, if
// a class is given, sends the class matrix down the same path as the caller's matrices. The
// whole-matrix calls end in amatPutMatrixFull, which picks the text or binary writer from the
// handle's format and the matrix type. The handle carries stream, format and storage order from
// call to call, so it must be opened first, and closed before it is opened again. Closing goes
// through closeStream, which also resets the stream and the copies.
char* copyText(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

bool isBinary(const AmatPutFile* file) { return file->format != AmatFormat::amatTextFormat; }

// Closes a file opened by name; standard output is the host's and is only
// flushed. Frees the handle's copies. Reports nothing.
bool closeStream(AmatPutFile* file) {
  bool closed = true;
  if (file->stream != nullptr) {
    // A stream that lost bytes on the way has not delivered the file either.
    closed = std::ferror(file->stream) == 0;
    // Evaluated before the two results are joined, so the stream is closed or flushed even when it
    // already carries an error.
    const bool finished =
        file->ownsFile != 0 ? std::fclose(file->stream) == 0 : std::fflush(file->stream) == 0;
    closed = closed && finished;
  }
  std::free(file->path);
  std::free(file->rowName);
  // A null stream marks the handle as closed: a second close returns at once and amatCheckWrite
  // turns writes away.
  file->stream = nullptr;
  file->path = nullptr;
  file->rowName = nullptr;
  return closed;
}

// The class matrix: class, version, description and, in binary files, the
// storage order of the other matrices. Always stored binNormal, blank-padded.
std::int32_t putClassMatrix(AmatPutFile* file, AmatStorage bstruct, const char* className,
                            const char* version, const char* description) {
  // className must not be null, which amatPutOpen has checked; a missing version or description
  // becomes a single blank so that no row is null.
  const char* rows[4] = {className, version != nullptr ? version : " ",
                         description != nullptr ? description : " ",
                         bstruct != AmatStorage::binNormal ? "binTrans" : "binNormal"};
  AmatMatrix matrix;
  // The row with the storage order is left out of text files. In a binary file the column count
  // can stay 0, because amatBinPutChar takes the width from the rows: nine bytes when binNormal is
  // the longest.
  amatSetMatrix("Aclass", isBinary(file) ? 4 : 3, 0, AmatType::charMatrix, rows, &matrix);
  return amatPutMatrixFull(file, matrix, nullptr, nullptr, 0, ' ');
}

}  // namespace

std::int32_t amatReportWriteError(const AmatPutFile* file, const char* name, std::int32_t nrow,
                                  std::int32_t ncol, const char* reason) {
  amatReport("Error when writing matrix \"%.400s(%d,%d)\" to file \"%.400s\":\n%.400s\n",
             NullToEmpty(name), nrow, ncol, amatShownPath(file->path), reason);
  return amatFailure;
}

// Null data are accepted for an empty matrix, so 0 rows by 5 columns passes without data while 2
// by 5 does not.
std::int32_t amatCheckWrite(const AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const void* data) {
  // A handle that was never opened, or is closed, has no stream to write to.
  if (file == nullptr || file->stream == nullptr || name == nullptr) return amatReportNullPointer();
  if (nrow < 0 || ncol < 0)
    return amatReportWriteError(file, name, nrow, ncol, "Dimensions must be >= 0.");
  if (nrow > 0 && ncol > 0 && data == nullptr) return amatReportNullPointer();
  return amatOk;
}

std::int32_t amatPutOpen(const char* path, AmatFormat format, AmatStorage bstruct,
                         const char* className, const char* version, const char* description,
                         AmatPutFile* file) {
  if (file == nullptr) return amatReportNullPointer();
  *file = AmatPutFile{};
  file->format = format;
  const bool named = path != nullptr && path[0] != '\0';
  // Tested before the file is opened, because opening for writing would already empty an existing
  // file.
  if (format != AmatFormat::amatTextFormat && format != AmatFormat::amatBinFormat) {
    amatReport(
        "Wrong argument \"format\" (= %d) in function amatPutOpen for file \"%.400s\".\n"
        "(format = amatTextFormat or amatBinFormat required).\n",
        static_cast<int>(format), named ? path : "stdout");
    return amatFailure;
  }
  if (named) {
    errno = 0;
    // A binary file needs the b, since on Windows text mode would write each byte 10 as two bytes.
    file->stream = OpenFile(path, format == AmatFormat::amatBinFormat ? "wb" : "w");
    if (file->stream == nullptr) {
      amatReport(
          "Error opening file \"%.400s\": %.400s, please make sure it is a valid file name "
          "and the running process have write access to the current working directory\n",
          path, amatSystemError());
      return amatFailure;
    }
    // Set before the path is copied: if the copy fails, closeStream must close this file and not
    // just flush it.
    file->ownsFile = 1;
    file->path = copyText(path);
    if (file->path == nullptr) {
      amatReport(
          "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for "
          "writing of matrices:\n%.400s\n",
          path, amatSystemError());
      closeStream(file);
      return amatFailure;
    }
  } else {
    file->stream = stdout;
  }
  const bool hasClass = className != nullptr && className[0] != '\0';
  errno = 0;
  // Only a text file has this first line; in a binary file the class matrix or the first matrix
  // stands at the very start.
  bool started = format != AmatFormat::amatTextFormat || amatEmit(file->stream, "#1\n");
  if (started && hasClass) {
    // bstruct still holds binNormal here, as the class matrix is stored.
    started = putClassMatrix(file, bstruct, className, version, description) == amatOk;
  }
  if (!started) {
    // Reported before closeStream, whose own calls could change errno and lose the reason.
    amatReport("Error writing class description of class \"%.400s\" to\nfile \"%.400s\":\n%.400s\n",
               hasClass ? className : "", named ? path : "stdout", amatSystemError());
    closeStream(file);
    return amatFailure;
  }
  // Binary matrices written from here on follow the requested order; the class matrix must not,
  // since it is what tells a reader that order.
  file->bstruct = bstruct;
  return amatOk;
}

// The record comes by value and its data are only read. The cast in each case relies on
// matrix.type matching the storage: one block for the plain numeric types, an array of row
// pointers for the row types and char. Binary writers take no comments and text writers no pad, so
// those arguments are dropped there.
std::int32_t amatPutMatrixFull(AmatPutFile* file, AmatMatrix matrix, const char* comment,
                               const char* const* rowComments, std::int32_t commentColumn,
                               char pad) {
  if (file == nullptr) return amatReportNullPointer();
  const char* name = matrix.name;
  const std::int32_t nrow = matrix.nrow;
  const std::int32_t ncol = matrix.ncol;
  const bool text = !isBinary(file);
  switch (matrix.type) {
    case AmatType::voidMatrix:
      amatReport(
          "Error when writing matrix \"%.400s(%d,%d)\" to file \"%.400s\":\nThe datatype of "
          "the matrix is not specified (matrix.type = voidMatrix).\n",
          NullToEmpty(name), nrow, ncol, amatShownPath(file->path));
      return amatFailure;
    case AmatType::integerMatrix: {
      const auto* data = static_cast<const std::int32_t*>(matrix.data);
      return text ? amatTextPutInteger(file, name, nrow, ncol, data, comment, rowComments,
                                       commentColumn)
                  : amatBinPutInteger(file, name, nrow, ncol, data);
    }
    case AmatType::realMatrix: {
      const auto* data = static_cast<const float*>(matrix.data);
      return text ? amatTextPutReal(file, name, nrow, ncol, data, comment, rowComments,
                                    commentColumn)
                  : amatBinPutReal(file, name, nrow, ncol, data);
    }
    case AmatType::doubleMatrix: {
      const auto* data = static_cast<const double*>(matrix.data);
      return text ? amatTextPutDouble(file, name, nrow, ncol, data, comment, rowComments,
                                      commentColumn)
                  : amatBinPutDouble(file, name, nrow, ncol, data);
    }
    case AmatType::charMatrix: {
      const auto* rows = static_cast<const char* const*>(matrix.data);
      return text ? amatTextPutChar(file, name, nrow, ncol, rows, comment)
                  : amatBinPutChar(file, name, nrow, ncol, rows, pad);
    }
    case AmatType::realRowMatrix: {
      const auto* rows = static_cast<const float* const*>(matrix.data);
      return text ? amatTextPutRealRows(file, name, nrow, ncol, rows, comment, rowComments,
                                        commentColumn)
                  : amatBinPutRealRows(file, name, nrow, ncol, rows);
    }
    case AmatType::doubleRowMatrix: {
      const auto* rows = static_cast<const double* const*>(matrix.data);
      return text ? amatTextPutDoubleRows(file, name, nrow, ncol, rows, comment, rowComments,
                                          commentColumn)
                  : amatBinPutDoubleRows(file, name, nrow, ncol, rows);
    }
  }
  // Reached only by a type value that is none of the enumerators above, as every case returns.
  amatReport(
      "Error should never occur when writing matrix \"%.400s(%d,%d)\" to\nfile \"%.400s\" "
      "(matrix.type = %d)\n",
      NullToEmpty(name), nrow, ncol, amatShownPath(file->path), static_cast<int>(matrix.type));
  return amatFailure;
}

std::int32_t amatPutMatrixComment(AmatPutFile* file, AmatMatrix matrix, const char* comment,
                                  const char* const* rowComments, std::int32_t commentColumn) {
  return amatPutMatrixFull(file, matrix, comment, rowComments, commentColumn, ' ');
}

std::int32_t amatPutMatrix(AmatPutFile* file, AmatMatrix matrix) {
  return amatPutMatrixFull(file, matrix, nullptr, nullptr, 0, ' ');
}

std::int32_t amatPutMatrixPad(AmatPutFile* file, AmatMatrix matrix, char pad) {
  return amatPutMatrixFull(file, matrix, nullptr, nullptr, 0, pad);
}

// The empty class name means no class matrix, so the file holds this one matrix alone, and
// binNormal keeps the order of its columns. Every code other than amatOk comes out as amatFailure.
std::int32_t amatPutMatrixFile(const char* path, AmatFormat format, AmatMatrix matrix) {
  AmatPutFile file;
  if (amatPutOpen(path, format, AmatStorage::binNormal, "", "", "", &file) != amatOk)
    return amatFailure;
  const std::int32_t written = amatPutMatrix(&file, matrix);
  // Close whatever the write gave; the write's message outranks the close's.
  if (written != amatOk) {
    closeStream(&file);
    return amatFailure;
  }
  return amatPutCloseChecked(&file) == amatOk ? amatOk : amatFailure;
}

// Drops the result of the close; a caller that must know whether the bytes arrived uses
// amatPutCloseChecked.
void amatPutClose(AmatPutFile* file) {
  if (file == nullptr || file->stream == nullptr) return;
  closeStream(file);
}

std::int32_t amatPutCloseChecked(AmatPutFile* file) {
  // A closed handle counts as success, so a second close does nothing.
  if (file == nullptr || file->stream == nullptr) return amatOk;
  const bool named = file->ownsFile != 0;
  char shown[401];
  // closeStream frees the path, so the text for the message is copied first; 401 holds the 400
  // characters shown and the terminator.
  CLocaleSnprintf(shown, sizeof shown, "%s", amatShownPath(file->path));
  errno = 0;
  if (closeStream(file)) return amatOk;
  amatReport("Error when %s file \"%.400s\":\n%.400s\n", named ? "closing" : "flushing", shown,
             amatSystemError());
  return amatFailure;
}

}  // namespace velkor

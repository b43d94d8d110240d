// A matrix that grows by rows at the end of an open file. Each row is one
// stored column (the file is binTrans), so appending a row appends data, and
// the header (binary) or the dimensions (text) are rewritten in place after
// it; text dimensions have blanks reserved behind them to grow into.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_elements.hpp"
#include "files/amat_put.hpp"
#include "files/amat_put_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

constexpr std::int32_t valuesPerLine = 5;
constexpr std::int32_t headerColumns = 2;  // ncols in the header counts the rows

const char* shownPath(const AmatPutFile* file) { return amatShownPath(file->path); }

std::int32_t reportRowWise(const AmatPutFile* file) {
  amatReport("Error when writing matrix \"%.400s\" row-wise to file \"%.400s\":\n%.400s\n",
             NullToEmpty(file->rowName), shownPath(file), amatSystemError());
  return amatFailure;
}

std::int32_t reportRow(const AmatPutFile* file, std::int32_t row, const char* reason) {
  amatReport(
      "Error when writing row %d of matrix \"%.400s\" row-wise\nto file \"%.400s\": %.400s\n", row,
      NullToEmpty(file->rowName), shownPath(file), reason);
  return amatFailure;
}

std::int32_t reportFormat(const AmatPutFile* file, const char* name) {
  amatReport(
      "Error should never occur when writing matrix \"%.400s\" to\nfile \"%.400s\" "
      "(file.format = %d)\n",
      NullToEmpty(name), shownPath(file), static_cast<int>(file->format));
  return amatFailure;
}

std::int32_t textPutRinit(AmatPutFile* file) {
  errno = 0;
  const bool ok =
      amatEmit(file->stream, "%s%s", file->rowType == AmatType::doubleMatrix ? "double " : "float ",
               file->rowName) &&
      std::fgetpos(file->stream, &file->headerPos) == 0 &&
      amatEmit(file->stream, " (0,%d)                             \n", file->rowLength);
  return ok ? amatOk : reportRowWise(file);
}

std::int32_t binPutRinit(AmatPutFile* file) {
  errno = 0;
  if (std::fgetpos(file->stream, &file->headerPos) != 0) return reportRowWise(file);
  file->header[0] = file->rowType == AmatType::doubleMatrix ? 0 : 10;
  file->header[1] = file->rowLength;
  file->header[headerColumns] = 0;
  file->header[3] = 0;
  file->header[4] = static_cast<std::int32_t>(std::strlen(file->rowName) + 1);
  return amatWriteBinHeader(file, file->rowName) ? amatOk : reportRowWise(file);
}

// Rewrites the dimensions (text) or the header (binary) in place and goes
// back to the end.
std::int32_t rewriteHeader(AmatPutFile* file) {
  std::fpos_t end;
  errno = 0;
  if (std::fgetpos(file->stream, &end) != 0 || std::fsetpos(file->stream, &file->headerPos) != 0)
    return reportRowWise(file);
  const bool written = file->format == AmatFormat::amatTextFormat
                           ? amatEmit(file->stream, "(%d,%d) ", file->rowCount, file->rowLength)
                           : amatWriteBinHeader(file, file->rowName);
  const bool back = std::fsetpos(file->stream, &end) == 0;
  return written && back ? amatOk : reportRowWise(file);
}

bool textPutRow(AmatPutFile* file, std::span<const float> row) {
  for (std::int32_t j = 0; j < file->rowLength; ++j) {
    if (!amatEmit(file->stream, " %14.7E", static_cast<double>(row[static_cast<std::size_t>(j)])))
      return false;
    if ((j + 1) % valuesPerLine == 0 && j + 1 < file->rowLength &&
        !amatEmit(file->stream, "\n    "))
      return false;
  }
  return amatEmit(file->stream, "\n");
}

template <typename Stored>
bool binPutRow(AmatPutFile* file, std::span<const float> row) {
  // One block per row, converted in pieces that fit on the stack.
  unsigned char bytes[512];
  std::size_t used = 0;
  for (std::int32_t j = 0; j < file->rowLength; ++j) {
    if (used + sizeof(Stored) > sizeof bytes) {
      if (std::fwrite(bytes, 1, used, file->stream) != used) return false;
      used = 0;
    }
    storeLittleEndian(bytes + used, static_cast<Stored>(row[static_cast<std::size_t>(j)]));
    used += sizeof(Stored);
  }
  return used == 0 || std::fwrite(bytes, 1, used, file->stream) == used;
}

// What amatPutRinit refuses, each with its message: a stream that is no
// file, a type other than real or double (`mapped`, the row types taken as
// these), a negative row length, a file not opened transposed, a row-wise
// matrix still open, and an unknown format.
std::int32_t checkRowWise(AmatPutFile* file, const char* name, std::int32_t rowLength,
                          AmatType type, AmatType& mapped) {
  if (file->ownsFile == 0) {
    amatReport(
        "Not possible to use functions amatPutRxxx, in order to write\nmatrix \"%.400s\" "
        "row-wise, because output stream is no file, but stdout.\n",
        name);
    return amatFailure;
  }
  mapped = type;
  if (type == AmatType::realRowMatrix) mapped = AmatType::realMatrix;
  if (type == AmatType::doubleRowMatrix) mapped = AmatType::doubleMatrix;
  if (mapped != AmatType::realMatrix && mapped != AmatType::doubleMatrix) {
    amatReport(
        "Wrong argument \"type\" (= %d) in function amatPutRinit,\nwhen initializing "
        "writing of matrix \"%.400s\" to file \"%.400s\".\n(type = realMatrix or "
        "doubleMatrix required).\n",
        static_cast<int>(type), name, shownPath(file));
    return amatFailure;
  }
  if (rowLength < 0) {
    amatReport(
        "Wrong argument \"rowLength\" (= %d) in function amatPutRinit,\nwhen initializing "
        "writing of matrix \"%.400s\" to file \"%.400s\".\n(rowLength >= 0 required).\n",
        rowLength, name, shownPath(file));
    return amatFailure;
  }
  if (file->bstruct != AmatStorage::binTrans) {
    amatReport(
        "In order to write matrix \"%.400s\" row-wise to file \"%.400s\",\nthe file has to "
        "be opened with \"bstruct = binTrans\" and not\nwith \"bstruct = binNormal\" "
        "(function amatPutOpen).\n",
        name, shownPath(file));
    return amatFailure;
  }
  if (file->rowName != nullptr) {
    // A second growing matrix would land inside the first.
    amatReport(
        "Not possible to write matrix \"%.400s\" row-wise to file \"%.400s\",\nbecause "
        "matrix \"%.400s\" is still written row-wise (function amatPutRclose missing).\n",
        name, shownPath(file), file->rowName);
    return amatFailure;
  }
  if (file->format != AmatFormat::amatTextFormat && file->format != AmatFormat::amatBinFormat)
    return reportFormat(file, name);
  return amatOk;
}

}  // namespace

std::int32_t amatPutRinit(AmatPutFile* file, const char* name, std::int32_t rowLength,
                          AmatType type) {
  if (file == nullptr || file->stream == nullptr || name == nullptr) return amatReportNullPointer();
  AmatType mapped = type;
  if (const std::int32_t code = checkRowWise(file, name, rowLength, type, mapped); code != amatOk)
    return code;
  const std::size_t length = std::strlen(name) + 1;
  errno = 0;
  file->rowName = static_cast<char*>(std::malloc(length));
  if (file->rowName == nullptr) {
    amatReport(
        "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for "
        "writing of matrix \"%.400s\":\n%.400s\n",
        shownPath(file), name, amatSystemError());
    return amatFailure;
  }
  std::memcpy(file->rowName, name, length);
  file->rowType = mapped;
  file->rowLength = rowLength;
  file->rowCount = 0;
  const std::int32_t code =
      file->format == AmatFormat::amatTextFormat ? textPutRinit(file) : binPutRinit(file);
  if (code != amatOk) {
    std::free(file->rowName);
    file->rowName = nullptr;
  }
  return code;
}

std::int32_t amatPutRrow(AmatPutFile* file, std::span<const float> row) {
  if (file == nullptr || file->stream == nullptr || file->rowName == nullptr)
    return amatReportNullPointer();
  const bool text = file->format == AmatFormat::amatTextFormat;
  if (!text && file->format != AmatFormat::amatBinFormat) return reportFormat(file, file->rowName);
  const std::int32_t rowNumber = (text ? file->rowCount : file->header[headerColumns]) + 1;
  if (row.size() < static_cast<std::size_t>(file->rowLength))
    return reportRow(file, rowNumber, "the row holds fewer values than the row length");
  errno = 0;
  if (text) {
    if (!textPutRow(file, row)) return reportRow(file, rowNumber, amatSystemError());
    ++file->rowCount;
  } else {
    const bool written = file->rowType == AmatType::doubleMatrix ? binPutRow<double>(file, row)
                                                                 : binPutRow<float>(file, row);
    if (!written) return reportRow(file, rowNumber, amatSystemError());
    ++file->header[headerColumns];
  }
  // A failed rewrite leaves its message; the close rewrites again.
  rewriteHeader(file);
  // A stream that lost bytes on the way (now or before) has not got the row:
  // the header must not claim it, or the file could no longer be read.
  errno = 0;
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0) {
    char reason[256];
    (void)std::snprintf(reason, sizeof reason, "%s", amatSystemError());
    if (text) {
      --file->rowCount;
    } else {
      --file->header[headerColumns];
    }
    rewriteHeader(file);
    return reportRow(file, rowNumber, reason);
  }
  return amatOk;
}

std::int32_t amatPutRclose(AmatPutFile* file) {
  // Nothing grows on a closed handle or one without a row-wise matrix.
  if (file == nullptr || file->stream == nullptr || file->rowName == nullptr) return amatOk;
  std::int32_t code = amatOk;
  if (file->format == AmatFormat::amatTextFormat) {
    errno = 0;
    if (!amatEmit(file->stream, "\n")) code = reportRowWise(file);
    if (rewriteHeader(file) != amatOk) code = amatFailure;
  } else if (file->format == AmatFormat::amatBinFormat) {
    code = rewriteHeader(file);
  } else {
    code = reportFormat(file, file->rowName);
  }
  std::free(file->rowName);
  file->rowName = nullptr;
  return code;
}

}  // namespace velkor

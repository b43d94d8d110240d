// Binary matrices: a 20-byte header (type code, mrows, ncols, imagf, namlen),
// the name with its zero byte, then the stored matrix column by column. With
// binTrans the stored matrix is the transpose, so the data run row by row.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "files/amat_elements.hpp"
#include "files/amat_put_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

// Type codes written: 1000*M + 100*O + 10*P + T with M = 0 (little-endian),
// P the precision and T = 1 for text.
template <AmatElement T>
constexpr std::int32_t binaryTypeCode() {
  // With P = 2 for 32-bit integers, P = 1 for float and P = 0 for double the formula gives 20, 10
  // and 0.
  if constexpr (std::is_same_v<T, std::int32_t>) return 20;
  if constexpr (std::is_same_v<T, float>) return 10;
  return 0;
}
// 10*5 + 1: P = 5 for single bytes and T = 1 for text.
constexpr std::int32_t charTypeCode = 51;

// Gathers encoded bytes and writes them in blocks; remembers a failure.
struct ByteOutput {
  std::FILE* stream;
  unsigned char bytes[4096];
  // Never exceeds the size of `bytes`. There is no destructor that writes, so what is still
  // counted here is lost unless finish is called.
  std::size_t used = 0;
  bool failed = false;

  explicit ByteOutput(std::FILE* s) : stream(s) {}

  void flush() {
    // After a failure nothing more is written, yet `used` still returns to 0 so that later puts
    // stay within the buffer.
    if (used != 0 && !failed && std::fwrite(bytes, 1, used, stream) != used) failed = true;
    used = 0;
  }
  void reserve(std::size_t n) {
    // With 4094 bytes used a 4-byte value would end at 4098, so the buffer is written out first
    // and a value is never split.
    if (used + n > sizeof bytes) flush();
  }
  void put(unsigned char byte) {
    reserve(1);
    bytes[used++] = byte;
  }
  template <AmatElement T>
  void put(T value) {
    reserve(sizeof(T));
    storeLittleEndian(bytes + used, value);
    used += sizeof(T);
  }
  // Whether everything reached the stream.
  bool finish() {
    flush();
    return !failed;
  }
};

// A column-major block, or an array of rows.
template <AmatElement T>
struct BlockElements {
  const T* data;
  std::int32_t nrow;
  T at(std::int32_t i, std::int32_t j) const {
    return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nrow];
  }
};
template <AmatElement T>
struct RowElements {
  const T* const* rows;
  T at(std::int32_t i, std::int32_t j) const { return rows[i][j]; }
};

template <AmatElement T, typename Elements>
bool putNumericData(std::FILE* stream, std::int32_t nrow, std::int32_t ncol, bool transposed,
                    Elements elements) {
  const auto count = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
  // A big-endian host and arrays of rows take the general path below, where put orders the bytes.
  if constexpr (std::is_same_v<Elements, BlockElements<T>> &&
                std::endian::native == std::endian::little) {
    // The stored form of an untransposed block is the block itself.
    if (!transposed)
      return count == 0 || std::fwrite(elements.data, sizeof(T), count, stream) == count;
  }
  ByteOutput out(stream);
  // A column of the stored transpose is a row of the matrix, so i is the outer loop. The 2 by 3
  // block 1, 2, 3, 4, 5, 6 is written as 1, 3, 5, 2, 4, 6.
  if (transposed) {
    for (std::int32_t i = 0; i < nrow; ++i)
      for (std::int32_t j = 0; j < ncol; ++j) out.put(elements.at(i, j));
  } else {
    for (std::int32_t j = 0; j < ncol; ++j)
      for (std::int32_t i = 0; i < nrow; ++i) out.put(elements.at(i, j));
  }
  return out.finish();
}

// The arguments are checked before the first byte goes out, so a refused call leaves the file as
// it was; a failure during writing can leave a partial matrix.
template <AmatElement T, typename Elements>
std::int32_t putNumeric(AmatPutFile* file, const char* name, std::int32_t nrow, std::int32_t ncol,
                        const void* data, Elements elements) {
  if (const std::int32_t code = amatCheckWrite(file, name, nrow, ncol, data); code != amatOk)
    return code;
  if constexpr (std::is_same_v<Elements, RowElements<T>>) {
    // Null rows are accepted when there are no columns, as nothing is read from them.
    for (std::int32_t i = 0; i < nrow && ncol > 0; ++i)
      if (elements.rows[i] == nullptr) return amatReportNullPointer();
  }
  const bool transposed = file->bstruct == AmatStorage::binTrans;
  const auto namlen = static_cast<std::int32_t>(std::strlen(name) + 1);
  file->header[0] = binaryTypeCode<T>();
  // The header describes the stored matrix: 2 rows by 3 columns with binTrans go in as 3 and 2.
  // Error messages keep the caller's order.
  file->header[1] = transposed ? ncol : nrow;
  file->header[2] = transposed ? nrow : ncol;
  file->header[3] = 0;
  file->header[4] = namlen;
  if (!amatWriteBinHeader(file, name) ||
      !putNumericData<T>(file->stream, nrow, ncol, transposed, elements)) {
    return amatReportWriteError(file, name, nrow, ncol, amatSystemError());
  }
  return amatOk;
}

}  // namespace

// Writes the five values as they stand in file->header, so the caller fills them first; the last
// must be the name length plus one. finish empties this buffer into the stream before the data are
// written, which keeps header and data in order.
bool amatWriteBinHeader(AmatPutFile* file, const char* name) {
  ByteOutput out(file->stream);
  for (const std::int32_t value : file->header) out.put(value);
  for (const char* c = name; *c != '\0'; ++c) out.put(static_cast<unsigned char>(*c));
  // The cast picks the one-byte put; a plain 0 is an int and would go out as four bytes.
  out.put(static_cast<unsigned char>(0));
  return out.finish();
}

std::int32_t amatBinPutInteger(AmatPutFile* file, const char* name, std::int32_t nrow,
                               std::int32_t ncol, const std::int32_t* data) {
  return putNumeric<std::int32_t>(file, name, nrow, ncol, data,
                                  BlockElements<std::int32_t>{data, nrow});
}
std::int32_t amatBinPutReal(AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const float* data) {
  return putNumeric<float>(file, name, nrow, ncol, data, BlockElements<float>{data, nrow});
}
std::int32_t amatBinPutDouble(AmatPutFile* file, const char* name, std::int32_t nrow,
                              std::int32_t ncol, const double* data) {
  return putNumeric<double>(file, name, nrow, ncol, data, BlockElements<double>{data, nrow});
}
std::int32_t amatBinPutRealRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                std::int32_t ncol, const float* const* rows) {
  return putNumeric<float>(file, name, nrow, ncol, rows, RowElements<float>{rows});
}
std::int32_t amatBinPutDoubleRows(AmatPutFile* file, const char* name, std::int32_t nrow,
                                  std::int32_t ncol, const double* const* rows) {
  return putNumeric<double>(file, name, nrow, ncol, rows, RowElements<double>{rows});
}

// Every row takes W bytes, W the longest row. Untransposed, a row shorter
// than W carries a zero byte right after its text and then the pad; stored
// transposed, it carries the pad alone.
std::int32_t amatBinPutChar(AmatPutFile* file, const char* name, std::int32_t nrow,
                            std::int32_t ncol, const char* const* rows, char pad) {
  // Zero columns and null data are passed on purpose: the width comes from the rows, and null rows
  // count as empty texts.
  if (const std::int32_t code = amatCheckWrite(file, name, nrow, 0, nullptr); code != amatOk)
    return code;
  const std::int32_t shownColumns = nrow == 0 ? 0 : ncol;
  const auto count = static_cast<std::size_t>(nrow);
  // malloc may return null for 0 bytes, which would look like a failure, so at least one element
  // is requested.
  auto* lengths =
      static_cast<std::size_t*>(std::malloc((count == 0 ? 1 : count) * sizeof(std::size_t)));
  if (lengths == nullptr)
    return amatReportWriteError(file, name, nrow, shownColumns, "not enough memory\n");
  std::size_t width = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char* row = rows != nullptr ? rows[k] : nullptr;
    lengths[k] = row != nullptr ? std::strlen(row) : 0;
    if (lengths[k] > width) width = lengths[k];
  }
  // The header stores the width as a signed 32-bit number.
  if (width > static_cast<std::size_t>(INT32_MAX)) {
    std::free(lengths);
    return amatReportWriteError(file, name, nrow, shownColumns, "row too long");
  }
  const auto w = static_cast<std::int32_t>(width);
  const bool transposed = file->bstruct == AmatStorage::binTrans;
  file->header[0] = charTypeCode;
  file->header[1] = transposed ? w : nrow;
  file->header[2] = transposed ? nrow : w;
  file->header[3] = 0;
  file->header[4] = static_cast<std::int32_t>(std::strlen(name) + 1);
  bool written = amatWriteBinHeader(file, name);
  if (written) {
    ByteOutput out(file->stream);
    // With the pad * and the rows ab and abcd, W is 4: untransposed, ab becomes a, b, 0, *;
    // transposed, it becomes a, b, *, *. A row of full width gets no zero byte.
    const auto byteAt = [&](std::size_t k, std::size_t j, bool zeroAfterText) {
      // A null row has length 0, so rows[k] is read only where there is text.
      if (j < lengths[k]) return static_cast<unsigned char>(rows[k][j]);
      if (j == lengths[k] && zeroAfterText) return static_cast<unsigned char>(0);
      return static_cast<unsigned char>(pad);
    };
    if (transposed) {
      for (std::size_t k = 0; k < count; ++k)
        for (std::size_t j = 0; j < width; ++j) out.put(byteAt(k, j, false));
    } else {
      // Column by column, the same two rows go out as a, a, b, b, 0, c, *, d.
      for (std::size_t j = 0; j < width; ++j)
        for (std::size_t k = 0; k < count; ++k) out.put(byteAt(k, j, true));
    }
    written = out.finish();
  }
  std::free(lengths);
  if (!written) return amatReportWriteError(file, name, nrow, shownColumns, amatSystemError());
  return amatOk;
}

}  // namespace velkor

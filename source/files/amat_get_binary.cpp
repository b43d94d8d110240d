// Binary matrices as read: the 20-byte header with its decimal type code
// (1000*M + 100*O + 10*P + T), the name, then the data column by column of
// the stored matrix (row by row of the matrix in a transposed file), each
// element converted to the type that amatGetMatrix chose.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_elements.hpp"
#include "files/amat_get_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

constexpr std::size_t headerBytes = 20;
constexpr std::int32_t charPrecisionDouble = 0;  // one double per character
constexpr std::int32_t charPrecisionByte = 5;    // one unsigned byte per character

std::int32_t reportHeader(const AmatGetFile* file, std::int32_t code) {
  amatReport("Error reading matrix header from file \"%.400s\":\n%.400s\n", file->path,
             amatReadErrorText(std::ferror(file->stream) == 0));
  return code;
}

std::int32_t reportNumericData(const AmatGetFile* file, const AmatMatrix* m) {
  amatReport("Error when reading numeric data of matrix \"%.400s(%d,%d)\" from file\n\"%.400s\"\n",
             NullToEmpty(m->name), m->nrow, m->ncol, file->path);
  return amatReadError;
}

// Reads `count` stored values in chunks and hands each to `sink` in file order.
template <AmatElement Stored, typename Sink>
bool readStored(std::FILE* stream, std::size_t count, Sink&& sink) {
  constexpr std::size_t chunk = 64;
  unsigned char bytes[chunk * sizeof(Stored)];
  while (count > 0) {
    const std::size_t n = count < chunk ? count : chunk;
    if (std::fread(bytes, sizeof(Stored), n, stream) != n) return false;
    for (std::size_t k = 0; k < n; ++k) sink(loadLittleEndian<Stored>(bytes + k * sizeof(Stored)));
    count -= n;
  }
  return true;
}

// `count` values straight into `target` when nothing needs converting.
template <AmatElement Stored, AmatElement Delivered>
bool readRun(std::FILE* stream, Delivered* target, std::size_t count) {
  if constexpr (std::is_same_v<Stored, Delivered> && std::endian::native == std::endian::little) {
    return std::fread(target, sizeof(Stored), count, stream) == count;
  }
  std::size_t k = 0;
  return readStored<Stored>(stream, count,
                            [&](Stored v) { target[k++] = convertElement<Delivered>(v); });
}

template <AmatElement Stored, AmatElement Delivered>
bool readBlock(AmatGetFile* file, AmatMatrix* m) {
  auto* block = static_cast<Delivered*>(m->data);
  const auto nrow = static_cast<std::size_t>(m->nrow);
  const auto ncol = static_cast<std::size_t>(m->ncol);
  if (file->transposed == 0) return readRun<Stored>(file->stream, block, nrow * ncol);
  std::size_t i = 0, j = 0;
  return readStored<Stored>(file->stream, nrow * ncol, [&](Stored v) {
    block[i + j * nrow] = convertElement<Delivered>(v);
    if (++j == ncol) j = 0, ++i;
  });
}

// Untransposed, every row is read again; transposed, the rows from
// nrowRead on, each in one run.
template <AmatElement Stored, AmatElement Delivered>
bool readRows(AmatGetFile* file, AmatMatrix* m) {
  auto** rows = static_cast<Delivered**>(m->data);
  const auto nrow = static_cast<std::size_t>(m->nrow);
  const auto ncol = static_cast<std::size_t>(m->ncol);
  if (file->transposed == 0) {
    std::size_t i = 0, j = 0;
    return readStored<Stored>(file->stream, nrow * ncol, [&](Stored v) {
      rows[i][j] = convertElement<Delivered>(v);
      if (++i == nrow) i = 0, ++j;
    });
  }
  for (std::int32_t i = m->nrowRead; i < m->nrow; ++i) {
    if (!readRun<Stored>(file->stream, rows[i], ncol)) return false;
    m->nrowRead = i + 1;
  }
  return true;
}

template <AmatElement Stored>
std::int32_t readNumeric(AmatGetFile* file, AmatMatrix* m) {
  if (file == nullptr || m == nullptr) return amatReportNullPointer();
  bool read = false;
  switch (m->type) {
    case AmatType::integerMatrix:
      read = readBlock<Stored, std::int32_t>(file, m);
      break;
    case AmatType::realMatrix:
      read = readBlock<Stored, float>(file, m);
      break;
    case AmatType::doubleMatrix:
      read = readBlock<Stored, double>(file, m);
      break;
    case AmatType::realRowMatrix:
      read = readRows<Stored, float>(file, m);
      break;
    case AmatType::doubleRowMatrix:
      read = readRows<Stored, double>(file, m);
      break;
    default:
      amatReport("Error should never occur when reading file \"%.400s\"\n(matrix.type = %d).\n",
                 file->path, static_cast<int>(m->type));
      return amatReadError;
  }
  return read ? amatOk : reportNumericData(file, m);
}

// Skips `bytes` bytes of the stream by reading them.
bool skipBytes(std::FILE* stream, std::uint64_t bytes) {
  char sink[512];
  while (bytes > 0) {
    const std::size_t n = bytes < sizeof sink ? static_cast<std::size_t>(bytes) : sizeof sink;
    if (std::fread(sink, 1, n, stream) != n) return false;
    bytes -= n;
  }
  return true;
}

// The name of the header, as long as `namlen`, compared with the one the
// record asks for: only its first amatNameLength characters, the rest is
// skipped. Codes 0, 2, 4; `shownName` is the name read.
std::int32_t compareName(AmatGetFile* file, const AmatMatrix& matrix, AmatNameBuffer& name,
                         std::int32_t namlen, const char*& shownName) {
  const auto length = static_cast<std::size_t>(namlen > 0 ? namlen : 0);
  const std::size_t kept = length > amatNameLength + 1 ? amatNameLength : length;
  const bool read =
      std::fread(name, 1, kept, file->stream) == kept && skipBytes(file->stream, length - kept);
  if (!read) return reportHeader(file, amatReadError);
  name[kept] = '\0';
  if (std::strcmp(name, matrix.name) != 0) {
    amatReport(
        "Error when reading matrix \"%.400s\" from file \"%.400s\",\nbecause matrix-name = "
        "\"%.400s\" required.\n",
        name, file->path, matrix.name);
    return amatMismatch;
  }
  shownName = name;
  return amatOk;
}

// The name of the header, as long as `namlen`, into storage of its own that
// the record then holds (amatGetMatrix releases it on a failure). Codes 0, 4.
std::int32_t storeName(AmatGetFile* file, AmatMatrix& matrix, std::int32_t namlen,
                       const char*& shownName) {
  auto* stored =
      namlen >= 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(namlen) + 1)) : nullptr;
  if (stored == nullptr) {
    amatReport(
        "Error when reading matrix from file \"%.400s\",\nbecause it is not possible to "
        "allocate storage for\nthe matrix name (length = %d)\n:%.400s\n",
        file->path, namlen, std::strerror(ENOMEM));
    return amatReadError;
  }
  matrix.name = stored;
  const auto length = static_cast<std::size_t>(namlen);
  if (std::fread(stored, 1, length, file->stream) != length)
    return reportHeader(file, amatReadError);
  stored[length] = '\0';
  shownName = stored;
  return amatOk;
}

// The record's type from the precision digit P and the text flag T of the
// header's type code; `precision` is P. Codes 0, 4.
std::int32_t takeTypeCode(const AmatGetFile* file, AmatMatrix& matrix, std::int32_t typeCode,
                          const char* shownName, std::int32_t& precision) {
  precision = (typeCode % 100) / 10;
  const std::int32_t textFlag = typeCode % 10;
  if (textFlag == 1) {
    matrix.type = AmatType::charMatrix;
  } else if (textFlag != 0) {
    amatReport(
        "Wrong type flag (= %d) of matrix \"%.400s\" on file \"%.400s\".\nThe type flag must "
        "be 0 (= numeric matrix) or 1 (= character matrix).\n",
        textFlag, shownName, file->path);
    return amatReadError;
  } else if (precision == 0) {
    matrix.type = AmatType::doubleMatrix;
  } else if (precision == 1) {
    matrix.type = AmatType::realMatrix;
  } else if (precision == 2) {
    matrix.type = AmatType::integerMatrix;
  } else {
    amatReport(
        "Wrong precision flag (= %d) of numeric matrix \"%.400s\" on file \"%.400s\"\nFlag "
        "must be 0 (= 64-bit) or 1 (32-bit).\n",
        precision, shownName, file->path);
    return amatReadError;
  }
  return amatOk;
}

// `count` characters of the stream into `target`, stored as bytes or as
// doubles (of which the low byte of the integer part counts).
bool readStoredCharacters(std::FILE* stream, std::int32_t precision, char* target,
                          std::size_t count) {
  if (precision == charPrecisionByte) return std::fread(target, 1, count, stream) == count;
  std::size_t k = 0;
  return readStored<double>(stream, count, [&](double v) {
    target[k++] = static_cast<char>(static_cast<std::uint32_t>(truncateToInt32(v)) & 0xFFu);
  });
}

// The length of a row of `width` characters without its trailing padding:
// white space when `trim` is set, NUL characters otherwise.
std::size_t keptLength(const char* row, std::size_t width, std::int32_t trim) {
  std::size_t kept = width;
  while (kept > 0 && (trim != 0 ? CLocaleIsSpace(static_cast<unsigned char>(row[kept - 1])) != 0
                                : row[kept - 1] == '\0'))
    --kept;
  return kept;
}

}  // namespace

std::int32_t amatReadBinHeader(AmatGetFile* file, AmatMatrix* matrix, AmatNameBuffer& name,
                               std::int32_t* precision) {
  if (file == nullptr || matrix == nullptr || precision == nullptr) return amatReportNullPointer();
  unsigned char bytes[headerBytes];
  if (std::fread(bytes, 1, headerBytes, file->stream) != headerBytes) {
    // A header cut short by the end of the file is the file's end.
    return reportHeader(file, std::ferror(file->stream) == 0 ? amatEndOfFile : amatReadError);
  }
  const std::int32_t typeCode = loadLittleEndian<std::int32_t>(bytes);
  const std::int32_t mrows = loadLittleEndian<std::int32_t>(bytes + 4);
  const std::int32_t ncols = loadLittleEndian<std::int32_t>(bytes + 8);
  const std::int32_t imagf = loadLittleEndian<std::int32_t>(bytes + 12);
  const std::int32_t namlen = loadLittleEndian<std::int32_t>(bytes + 16);
  if (typeCode / 1000 != 0) {
    amatReport(
        "Cannot read matrix from file \"%.400s\".\nThe file has incorrect format (note that "
        "binary files must be saved with '-v4' in MATLAB).\n",
        file->path);
    return amatReadError;
  }
  // A name longer than the rest of the file is a file cut inside the name.
  if (namlen > 0 && static_cast<std::uint64_t>(namlen) > amatRemainingBytes(file)) {
    amatReport("Error reading matrix header from file \"%.400s\":\n%.400s\n", file->path,
               amatEndOfFileText);
    return amatReadError;
  }
  const char* shownName = nullptr;
  if (const std::int32_t code = matrix->name != nullptr
                                    ? compareName(file, *matrix, name, namlen, shownName)
                                    : storeName(file, *matrix, namlen, shownName);
      code != amatOk)
    return code;
  if (const std::int32_t code = takeTypeCode(file, *matrix, typeCode, shownName, *precision);
      code != amatOk)
    return code;
  matrix->nrow = file->transposed != 0 ? ncols : mrows;
  matrix->ncol = file->transposed != 0 ? mrows : ncols;
  file->imaginary = imagf != 0 ? 1 : 0;
  return amatOk;
}

std::int32_t amatReadBinInteger(AmatGetFile* file, AmatMatrix* matrix) {
  return readNumeric<std::int32_t>(file, matrix);
}
std::int32_t amatReadBinReal(AmatGetFile* file, AmatMatrix* matrix) {
  return readNumeric<float>(file, matrix);
}
std::int32_t amatReadBinDouble(AmatGetFile* file, AmatMatrix* matrix) {
  return readNumeric<double>(file, matrix);
}

std::int32_t amatBinGetData(AmatGetFile* file, AmatMatrix* matrix, std::int32_t sourceKind,
                            std::int32_t precision, std::int32_t trim) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  // Size of the real part as stored, before a char reader narrows ncol.
  std::uint64_t elementBytes = 0;
  std::int32_t code;
  const auto elements =
      static_cast<std::uint64_t>(matrix->nrow) * static_cast<std::uint64_t>(matrix->ncol);
  switch (static_cast<AmatType>(sourceKind)) {
    case AmatType::integerMatrix:
      elementBytes = 4;
      code = amatReadBinInteger(file, matrix);
      break;
    case AmatType::realMatrix:
      elementBytes = 4;
      code = amatReadBinReal(file, matrix);
      break;
    case AmatType::doubleMatrix:
      elementBytes = 8;
      code = amatReadBinDouble(file, matrix);
      break;
    case AmatType::charMatrix:
      elementBytes = precision == charPrecisionDouble ? 8 : 1;
      code = amatReadBinChar(file, matrix, precision, trim);
      break;
    default:
      amatReport("Error should never occur when reading file \"%.400s\"\n(matrix.type = %d).\n",
                 file->path, sourceKind);
      return amatReadError;
  }
  // An imaginary part follows the real one; it is not delivered.
  if (code == amatOk && file->imaginary != 0 && !skipBytes(file->stream, elements * elementBytes)) {
    return reportNumericData(file, matrix);
  }
  return code;
}

std::int32_t amatReadBinChar(AmatGetFile* file, AmatMatrix* matrix, std::int32_t precision,
                             std::int32_t trim) {
  if (file == nullptr || matrix == nullptr) return amatReportNullPointer();
  const std::int32_t nrow = matrix->nrow;
  const std::int32_t ncol = matrix->ncol;
  const char* name = NullToEmpty(matrix->name);
  if (precision != charPrecisionDouble && precision != charPrecisionByte) {
    amatReport(
        "Wrong precision flag (= %d) of character matrix \"%.400s(%d,%d)\"\non file "
        "\"%.400s\".\nFlag must be 0 (= 64-bit) or 5 (= 8-bit unsigned integer).\n",
        precision, name, nrow, ncol, file->path);
    return amatReadError;
  }
  const auto rows = static_cast<std::size_t>(nrow);
  const auto width = static_cast<std::size_t>(ncol);
  const auto noMemory = [&](std::size_t characters) {
    return amatReportTextStorage(file, matrix, characters);
  };
  const auto cut = [&] { return amatReportTextData(file, matrix); };
  const auto readCharacters = [&](char* target, std::size_t count) {
    return readStoredCharacters(file->stream, precision, target, count);
  };
  char* block = nullptr;
  if (file->transposed == 0) {
    // Stored column by column: all characters first.
    block = static_cast<char*>(std::calloc(rows * width > 0 ? rows * width : 1, 1));
    if (block == nullptr) return noMemory(rows * width);
    if (!readCharacters(block, rows * width)) {
      std::free(block);
      return cut();
    }
  }
  char* working = static_cast<char*>(std::malloc(width + 1));
  if (working == nullptr) {
    std::free(block);
    return noMemory(width + 1);
  }
  auto** texts = static_cast<char**>(matrix->data);
  for (std::size_t r = 0; r < rows; ++r) texts[r] = nullptr;
  std::int32_t code = amatOk;
  std::size_t widest = 0;
  for (std::size_t r = 0; r < rows && code == amatOk; ++r) {
    if (block != nullptr) {
      for (std::size_t c = 0; c < width; ++c) working[c] = block[r + c * rows];
    } else if (!readCharacters(working, width)) {
      code = cut();
      break;
    }
    const std::size_t kept = keptLength(working, width, trim);
    if (kept == 0) continue;
    texts[r] = static_cast<char*>(std::malloc(kept + 1));
    if (texts[r] == nullptr) {
      code = noMemory(kept + 1);
      break;
    }
    std::memcpy(texts[r], working, kept);
    texts[r][kept] = '\0';
    if (kept > widest) widest = kept;
  }
  std::free(working);
  std::free(block);
  return amatFinishTextRows(matrix, widest, code);
}

}  // namespace velkor

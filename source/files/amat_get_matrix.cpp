// Reading the next matrix: its header is checked against the demands of the
// caller's record, the delivered type is settled, storage is provided
// (allocated, supplied, or a supplied row array grown by the rows appended to
// the file since the last read), the data are read and handed over.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_get_formats.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

constexpr std::int32_t initialRowCapacity = 10;

bool isRowType(AmatType type) {
  return type == AmatType::realRowMatrix || type == AmatType::doubleRowMatrix;
}

bool isNumericKind(AmatType kind) {
  return kind == AmatType::integerMatrix || kind == AmatType::realMatrix ||
         kind == AmatType::doubleMatrix;
}

std::size_t deliveredElementSize(AmatType type) {
  return type == AmatType::doubleMatrix || type == AmatType::doubleRowMatrix ? 8 : 4;
}

// Bytes that the elements take in the file: every number of a text file
// needs at least one character, a binary element its stored width (twice
// over with an imaginary part).
std::uint64_t storedElementBytes(const AmatGetFile* file, AmatType kind, std::int32_t precision) {
  if (file->format == AmatFormat::amatTextFormat) return 1;
  std::uint64_t bytes = 8;
  if (kind == AmatType::integerMatrix || kind == AmatType::realMatrix) bytes = 4;
  if (kind == AmatType::charMatrix && precision != 0) bytes = 1;
  return file->imaginary != 0 ? 2 * bytes : bytes;
}

const char* nameOf(const AmatMatrix& m) { return NullToEmpty(m.name); }

std::int32_t reportNoStorage(const AmatGetFile* file, const AmatMatrix& m, std::uint64_t elements) {
  amatReport(
      "Error when reading numeric matrix \"%.400s(%d,%d)\" from file\n\"%.400s\", since it is "
      "not possible to allocate storage for\n%llu numeric elements.\n",
      nameOf(m), m.nrow, m.ncol, file->path, static_cast<unsigned long long>(elements));
  return amatReadError;
}

// The sizes of the header fit what is left of the file.
std::int32_t checkCapacity(const AmatGetFile* file, const AmatMatrix& m, std::int32_t precision) {
  const std::uint64_t rows = static_cast<std::uint64_t>(m.nrow);
  const std::uint64_t columns = static_cast<std::uint64_t>(m.ncol);
  const std::uint64_t remaining = amatRemainingBytes(file);
  const std::uint64_t perElement = storedElementBytes(file, m.type, precision);
  // Each row of a text char matrix needs its line end; rows and columns are
  // below 2^31, so their product does not overflow.
  const bool fits = m.type == AmatType::charMatrix && file->format == AmatFormat::amatTextFormat
                        ? rows <= remaining
                        : rows * columns <= remaining / perElement;
  if (fits) return amatOk;
  if (m.type == AmatType::charMatrix) {
    amatReport("Error reading data of text matrix \"%.40s(%d,%d)\" from file \"%.400s\":\n%.400s\n",
               nameOf(m), m.nrow, m.ncol, file->path, amatEndOfFileText);
  } else {
    amatReport(
        "Error when reading numeric data of matrix \"%.400s(%d,%d)\" from file\n\"%.400s\"\n",
        nameOf(m), m.nrow, m.ncol, file->path);
  }
  return amatReadError;
}

// Steps of amatCheckMatrix that also hold for a growing row matrix: the type
// class and sizes that are not negative.
std::int32_t checkKindAndSigns(const AmatGetFile* file, const AmatMatrix* h, const AmatMatrix* d) {
  const AmatType wanted = d->type;
  const bool wantsNumeric = wanted == AmatType::integerMatrix || wanted == AmatType::realMatrix ||
                            wanted == AmatType::doubleMatrix || isRowType(wanted);
  if (wantsNumeric && !isNumericKind(h->type)) {
    amatReport(
        "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause matrix "
        "should be of type \"integer\", \"real\" or \"double\"\nand not of type \"%.400s\".\n",
        nameOf(*h), h->nrow, h->ncol, file->path,
        h->type == AmatType::charMatrix ? "char" : "unknown");
    return amatMismatch;
  }
  if (wanted == AmatType::charMatrix && h->type != AmatType::charMatrix) {
    const char* found = "unknown";
    if (h->type == AmatType::integerMatrix) found = "integer";
    if (h->type == AmatType::realMatrix || h->type == AmatType::realRowMatrix) found = "real";
    if (h->type == AmatType::doubleMatrix || h->type == AmatType::doubleRowMatrix) found = "double";
    amatReport(
        "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause matrix "
        "should be of type \"char\" and not of type \"%.400s\".\n",
        nameOf(*h), h->nrow, h->ncol, file->path, found);
    return amatMismatch;
  }
  if (h->nrow < 0) {
    amatReport(
        "Wrong row dimension (= %d) of matrix \"%.400s\" on file \"%.400s\".\nDimension must "
        "be >= 0.\n",
        h->nrow, nameOf(*h), file->path);
    return amatReadError;
  }
  if (h->ncol < 0) {
    amatReport(
        "Wrong column dimension (= %d) of matrix \"%.400s\" on file \"%.400s\".\nDimension "
        "must be >= 0.\n",
        h->ncol, nameOf(*h), file->path);
    return amatReadError;
  }
  return amatOk;
}

std::int32_t reportDemand(const AmatGetFile* file, const AmatMatrix* h, const char* demand,
                          std::int32_t value) {
  amatReport(
      "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause %s %d "
      "required.\n",
      nameOf(*h), h->nrow, h->ncol, file->path, demand, value);
  return amatMismatch;
}

// The type delivered for the record's type and the kind stored; voidMatrix
// when the record's type is out of range.
AmatType deliveredType(AmatType wanted, AmatType kind, AmatType preferred) {
  const bool floating = kind == AmatType::realMatrix || kind == AmatType::doubleMatrix;
  switch (wanted) {
    case AmatType::voidMatrix:
      if (floating && (preferred == AmatType::realMatrix || preferred == AmatType::doubleMatrix))
        return preferred;
      return kind;
    case AmatType::doubleMatrix:
      return kind == AmatType::realMatrix ? AmatType::realMatrix : AmatType::doubleMatrix;
    case AmatType::doubleRowMatrix:
      return kind == AmatType::realMatrix ? AmatType::realRowMatrix : AmatType::doubleRowMatrix;
    case AmatType::integerMatrix:
    case AmatType::realMatrix:
    case AmatType::charMatrix:
    case AmatType::realRowMatrix:
      return wanted;
  }
  return AmatType::voidMatrix;
}

// Storage the call allocates for a record without any, in `current`.
struct FreshStorage {
  void* data = nullptr;
  std::int32_t rowsMade = 0;
};

std::int32_t allocateStorage(AmatGetFile* file, AmatMatrix& m) {
  const auto rows = static_cast<std::size_t>(m.nrow);
  const auto columns = static_cast<std::size_t>(m.ncol);
  const std::uint64_t elements = static_cast<std::uint64_t>(rows) * columns;
  m.nrowRead = 0;
  // Sizes are below 2^31 each; only a stream of unknown length gets here
  // with a product whose bytes could overflow.
  if (elements > SIZE_MAX / sizeof(double)) return reportNoStorage(file, m, elements);
  if (m.type == AmatType::charMatrix) {
    m.data = std::calloc(rows, sizeof(char*));
    return m.data != nullptr ? amatOk : reportNoStorage(file, m, elements);
  }
  if (!isRowType(m.type)) {
    m.data = std::malloc(rows * columns * deliveredElementSize(m.type));
    return m.data != nullptr ? amatOk : reportNoStorage(file, m, elements);
  }
  const std::int32_t capacity = std::max(m.nrow, initialRowCapacity);
  auto** array =
      static_cast<void**>(std::calloc(static_cast<std::size_t>(capacity), sizeof(void*)));
  if (array == nullptr) return reportNoStorage(file, m, elements);
  for (std::size_t i = 0; i < rows; ++i) {
    array[i] = std::malloc(columns * deliveredElementSize(m.type));
    if (array[i] == nullptr) {
      for (std::size_t k = 0; k < i; ++k) std::free(array[k]);
      std::free(array);
      return reportNoStorage(file, m, elements);
    }
  }
  m.data = array;
  m.nrowAlloc = capacity;
  return amatOk;
}

// Releases what allocateStorage made.
void releaseStorage(AmatMatrix& m) {
  if (m.data == nullptr) return;
  if (m.type == AmatType::charMatrix || isRowType(m.type)) {
    // Row texts are released by the char readers themselves on a failure.
    auto** array = static_cast<void**>(m.data);
    for (std::int32_t i = 0; i < m.nrow; ++i) std::free(array[i]);
  }
  std::free(m.data);
  m.data = nullptr;
}

// A supplied row array that grows: rows nrow .. N-1 are appended (N the rows
// now in the file), the array enlarged when its capacity is short; the
// stream goes to `position`, where the rows still to read begin.
std::int32_t growRows(AmatGetFile* file, AmatMatrix* record, AmatMatrix& m,
                      const std::fpos_t* position, std::int32_t* rowsAdded) {
  const std::int32_t held = record->nrow;
  const std::int32_t total = m.nrow;
  std::int32_t capacity = record->nrowAlloc;
  const auto columns = static_cast<std::size_t>(m.ncol);
  if (held < 0 || record->nrowRead < 0 || record->nrowRead > held ||
      (capacity >= 0 && capacity < held)) {
    amatReport(
        "Programming error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\".\n"
        "The row storage supplied is inconsistent\n(matrix.nrow = %d, matrix.nrowRead = %d, "
        "matrix.nrowAlloc = %d)\n",
        nameOf(m), m.nrow, m.ncol, file->path, held, record->nrowRead, capacity);
    return amatReadError;
  }
  // The rows held keep their buffers: the file must still have them, as wide.
  if (total < held) return reportDemand(file, &m, "row dimension >=", held);
  if (held > 0 && m.ncol != record->ncol)
    return reportDemand(file, &m, "column dimension =", record->ncol);
  auto** rows = static_cast<void**>(record->data);
  if (capacity < 0) {
    const std::int32_t shift = held - record->nrowRead;
    if (shift > 0) std::rotate(rows, rows + shift, rows + held);
  }
  const std::int64_t slots = capacity >= 0 ? capacity : held;
  if (total > slots) {
    const std::int64_t wanted = capacity >= 0 ? std::max<std::int64_t>(2 * slots, total) : total;
    const auto newCapacity = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, INT32_MAX));
    auto** grown = static_cast<void**>(
        std::realloc(rows, static_cast<std::size_t>(newCapacity) * sizeof(void*)));
    if (grown == nullptr) return reportNoStorage(file, m, static_cast<std::uint64_t>(total));
    // Slots beyond the rows held point nowhere, as in a fresh array.
    std::fill(grown + held, grown + newCapacity, nullptr);
    rows = grown;
    record->data = grown;
    if (capacity >= 0) record->nrowAlloc = newCapacity;
  }
  if (capacity < 0) record->nrowAlloc = -1 - total;
  const auto releaseNewRows = [&](std::int32_t made) {
    for (std::int32_t k = held; k < made; ++k) {
      std::free(rows[k]);
      rows[k] = nullptr;
    }
    return reportNoStorage(file, m, static_cast<std::uint64_t>(total));
  };
  for (std::int32_t i = held; i < total; ++i) {
    rows[i] = std::malloc(columns * deliveredElementSize(m.type));
    if (rows[i] == nullptr) return releaseNewRows(i);
  }
  if (std::fsetpos(file->stream, position) != 0) return releaseNewRows(total);
  *rowsAdded = total - held;
  m.data = record->data;
  m.nrowAlloc = record->nrowAlloc;
  m.nrowRead = record->nrowRead;
  return amatOk;
}

// Supplied storage: the record must predefine what the storage holds.
std::int32_t checkSupplied(const AmatGetFile* file, const AmatMatrix* record, const AmatMatrix& m) {
  const bool predefined = record->nrow != 0 && record->type != AmatType::voidMatrix &&
                          (record->type == AmatType::charMatrix || record->ncol != 0);
  if (!predefined) {
    amatReport(
        "Programming error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\".\n"
        "Function amatGetMatrix is called with storage supplied for the\nmatrix data "
        "(matrix.data != NULL), but row dimension, column dimension\nand matrix type are not "
        "all predefined\n(matrix.nrow = %d, matrix.ncol = %d, matrix.type = %.400s)\n",
        nameOf(m), m.nrow, m.ncol, file->path, record->nrow, record->ncol,
        amatTypeName(record->type));
    return amatReadError;
  }
  if (isRowType(m.type)) {
    const auto* const* rows = static_cast<const void* const*>(record->data);
    for (std::int32_t i = 0; i < m.nrow; ++i)
      if (rows[i] == nullptr) return amatReportNullPointer();
  }
  return amatOk;
}

std::int32_t readData(AmatGetFile* file, AmatMatrix& m, AmatType kind, std::int32_t precision,
                      std::int32_t trim) {
  if (file->format == AmatFormat::amatBinFormat)
    return amatBinGetData(file, &m, static_cast<std::int32_t>(kind), precision, trim);
  return amatTextGetData(file, &m);
}

// The header of the next matrix into the handle's working record: the one
// that the last call read ahead and kept, or one read now in the file's form.
std::int32_t readHeader(AmatGetFile* file, const AmatMatrix& matrix, std::int32_t& precision) {
  AmatMatrix& m = file->current;
  if (file->headerPending != 0) {
    file->headerPending = 0;
    m.name = matrix.name;
    m.data = matrix.data;
    precision = file->pendingPrecision;
    return amatOk;
  }
  m = AmatMatrix{matrix.name, 0, 0, AmatType::voidMatrix, matrix.data, 0, 0};
  file->imaginary = 0;
  AmatNameBuffer name;
  if (file->format == AmatFormat::amatBinFormat)
    return amatReadBinHeader(file, &m, name, &precision);
  if (file->format == AmatFormat::amatTextFormat) return amatTextGetHeader(file, &m, name);
  amatReport("Error should never occur when reading file \"%.400s\"\n(FileFormat = %d).\n",
             file->path, static_cast<int>(file->format));
  return amatReadError;
}

// After a failed read into a growing record: the record keeps its rows, and
// the rows appended for this call go again.
void dropAddedRows(AmatMatrix& matrix, std::int32_t rowsAdded) {
  if (rowsAdded <= 0) return;
  auto** rows = static_cast<void**>(matrix.data);
  for (std::int32_t i = matrix.nrow; i < matrix.nrow + rowsAdded; ++i) {
    std::free(rows[i]);
    rows[i] = nullptr;
  }
}

// The matrix read into the working record `m` goes to the caller's record
// (its name only when the caller gave none, its storage when it was made
// here); the working record is emptied.
void handOver(AmatMatrix& matrix, AmatMatrix& m, bool nameGiven, bool fresh) {
  if (!nameGiven) matrix.name = m.name;
  matrix.nrow = m.nrow;
  matrix.ncol = m.ncol;
  matrix.type = m.type;
  matrix.nrowRead = m.nrowRead;
  matrix.nrowAlloc = m.nrowAlloc;
  if (fresh) matrix.data = m.data;
  m = AmatMatrix{};
}

}  // namespace

std::int32_t amatCheckMatrix(const AmatGetFile* file, const AmatMatrix* h, const AmatMatrix* d) {
  if (file == nullptr || h == nullptr || d == nullptr) return amatReportNullPointer();
  if (const std::int32_t code = checkKindAndSigns(file, h, d); code != amatOk) return code;
  if (h->nrow == 0 || h->ncol == 0) {
    amatReport(
        "Error when reading matrix \"%.400s(%d,%d)\" from file \"%.400s\",\nbecause number "
        "of matrix elements is zero.\n",
        nameOf(*h), h->nrow, h->ncol, file->path);
    return amatFailure;
  }
  if (d->nrow > 0 && h->nrow != d->nrow) return reportDemand(file, h, "row dimension =", d->nrow);
  if (d->ncol > 0 && h->ncol != d->ncol)
    return reportDemand(file, h, "column dimension =", d->ncol);
  // The magnitude of INT32_MIN is beyond every count, so it demands nothing.
  const std::int64_t rowLimit = -static_cast<std::int64_t>(d->nrow);
  const std::int64_t columnLimit = -static_cast<std::int64_t>(d->ncol);
  if (d->nrow < 0 && h->nrow > rowLimit)
    return reportDemand(file, h, "row dimension <=",
                        static_cast<std::int32_t>(std::min<std::int64_t>(rowLimit, INT32_MAX)));
  if (d->ncol < 0 && h->ncol > columnLimit)
    return reportDemand(file, h, "column dimension <=",
                        static_cast<std::int32_t>(std::min<std::int64_t>(columnLimit, INT32_MAX)));
  return amatOk;
}

std::int32_t amatGetMatrix(AmatGetFile* file, AmatMatrix* matrix, AmatType preferredType,
                           const std::fpos_t* position, std::int32_t trim) {
  if (file == nullptr || matrix == nullptr || file->stream == nullptr)
    return amatReportNullPointer();
  AmatMatrix& m = file->current;
  std::int32_t precision = 0;
  const bool nameGiven = matrix->name != nullptr;
  // Whatever the call allocates is released on a failure.
  const auto fail = [&](std::int32_t code, bool fresh) {
    if (fresh) releaseStorage(m);
    if (!nameGiven) std::free(const_cast<char*>(m.name));
    m = AmatMatrix{};
    return code == amatMismatch || code == amatEndOfFile ? code : amatReadError;
  };
  if (const std::int32_t code = readHeader(file, *matrix, precision); code != amatOk)
    return fail(code, false);
  const AmatType kind = m.type;
  const AmatType delivered = deliveredType(matrix->type, kind, preferredType);
  const bool grows = position != nullptr && matrix->data != nullptr && isRowType(matrix->type) &&
                     delivered == matrix->type;
  const std::int32_t checked =
      grows ? checkKindAndSigns(file, &m, matrix) : amatCheckMatrix(file, &m, matrix);
  if (checked != amatOk && checked != amatFailure) return fail(checked, false);
  if (delivered == AmatType::voidMatrix) {
    amatReport(
        "Error should never occur when reading matrix \"%.400s(%d,%d)\"\nfrom file "
        "\"%.400s\" (matrix->type = %d)\n",
        nameOf(m), m.nrow, m.ncol, file->path, static_cast<int>(matrix->type));
    return fail(amatReadError, false);
  }
  m.type = delivered;
  if (checked == amatFailure && !grows) {
    // No elements: name and type are handed over, no storage.
    if (!nameGiven) matrix->name = m.name;
    matrix->nrow = 0;
    matrix->ncol = 0;
    matrix->type = delivered;
    m = AmatMatrix{};
    return amatFailure;
  }
  if (const std::int32_t code =
          checkCapacity(file, AmatMatrix{m.name, m.nrow, m.ncol, kind}, precision);
      code != amatOk)
    return fail(code, false);
  const bool fresh = matrix->data == nullptr;
  std::int32_t rowsAdded = 0;
  std::int32_t code;
  if (fresh) {
    code = allocateStorage(file, m);
  } else if (grows) {
    code = growRows(file, matrix, m, position, &rowsAdded);
  } else {
    code = checkSupplied(file, matrix, m);
    m.nrowRead = 0;
    m.nrowAlloc = matrix->nrowAlloc;
  }
  if (code != amatOk) return fail(code, false);
  code = readData(file, m, kind, precision, trim);
  if (code != amatOk) {
    dropAddedRows(*matrix, rowsAdded);
    return fail(code, fresh);
  }
  handOver(*matrix, m, nameGiven, fresh);
  return amatOk;
}

std::int32_t amatGetMatrixNext(AmatGetFile* file, AmatMatrix* matrix) {
  return amatGetMatrix(file, matrix, AmatType::voidMatrix, nullptr, 1);
}

}  // namespace velkor

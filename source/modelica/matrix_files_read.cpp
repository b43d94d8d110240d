// Reading matrix files for models: a Real matrix of known size, the size of
// a matrix, the list of matrices, arrays and scalars by name.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/scratch.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/array_family.hpp"
#include "modelica/array_shape.hpp"
#include "modelica/matrix_files.hpp"
#include "modelica/matrix_files_records.hpp"
#include "modelica/strings.hpp"

namespace velkor {

namespace {

constexpr const char* NumericCondition =
    "amatrix.type==doubleMatrix || amatrix.type==realMatrix || amatrix.type==integerMatrix";
constexpr const char* NoStrings = "No string matrices allowed";
constexpr const char* ReadFailed = "Read of matrix failed";
constexpr const char* DimensionIncorrect = "Matrix dimension incorrect";
constexpr const char* IntegerRequired = "Integer matrix required";
constexpr const char* DimensionsRequired =
    "Current version can only read scalars, vectors, and matrices";

bool isNumeric(AmatType type) {
  return type == AmatType::integerMatrix || type == AmatType::realMatrix ||
         type == AmatType::doubleMatrix;
}

// Element k of a numeric matrix's block, as a double.
double realElement(const AmatMatrix& m, std::size_t k) {
  // Callers check the type with isNumeric first, so the default branch stands for doubleMatrix;
  // the block of any other type would be misread as doubles here.
  switch (m.type) {
    case AmatType::integerMatrix:
      return static_cast<const std::int32_t*>(m.data)[k];
    case AmatType::realMatrix:
      return static_cast<const float*>(m.data)[k];
    default:
      return static_cast<const double*>(m.data)[k];
  }
}

// One factor is widened before multiplying: 50000 x 50000 gives 2500000000, which a 32-bit product
// could not hold.
std::int64_t elementCount(const AmatMatrix& m) { return std::int64_t{m.nrow} * m.ncol; }

const char* copyToSimpleString(const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  // A text beyond the area is refused by the allocation itself.
  const std::size_t limit = std::numeric_limits<std::int32_t>::max();
  char* copy = AllocateSimpleString(static_cast<std::int32_t>(std::min(length, limit)));
  // memcpy must not be given a null pointer, even for zero bytes; with the guard a null text
  // becomes the empty string.
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

const char* listedType(AmatType type) {
  switch (type) {
    case AmatType::integerMatrix:
      return "Integer";
    case AmatType::realMatrix:
    case AmatType::doubleMatrix:
      return "Real";
    default:
      return "Unknown";
  }
}

// What the Real and Integer array readers differ in.
template <class T>
struct ArrayReading;

template <>
struct ArrayReading<double> {
  static constexpr const char* condition = NumericCondition;
  static constexpr const char* message = NoStrings;
  // Decides whether readArray looks at the search's code when the matrix was not found. Integer
  // skips that check and goes straight to the ReadFailed report.
  static constexpr bool endIsReported = true;
  static bool accepts(AmatType type) { return isNumeric(type); }
  static double element(const AmatMatrix& m, std::size_t k) { return realElement(m, k); }
  static RealArray vector(RealArray a) { return RealVector(a); }
};

template <>
struct ArrayReading<std::int32_t> {
  static constexpr const char* condition = "amatrix.type==integerMatrix";
  static constexpr const char* message = IntegerRequired;
  static constexpr bool endIsReported = false;
  static bool accepts(AmatType type) { return type == AmatType::integerMatrix; }
  static std::int32_t element(const AmatMatrix& m, std::size_t k) {
    return static_cast<const std::int32_t*>(m.data)[k];
  }
  static IntegerArray vector(IntegerArray a) { return IntegerVector(a); }
};

// The sizes held by a size matrix, each checked: they must not be negative.
void takeSizes(const AmatMatrix& m, std::int32_t ndims, std::int32_t* sizes) {
  Require(m.type == AmatType::integerMatrix, "amatrix.type == integerMatrix", IntegerRequired);
  const auto* stored = static_cast<const std::int32_t*>(m.data);
  for (std::int32_t k = 0; k < ndims; ++k) {
    // readArray has matched nrow with ndims, so the first column holds the ndims sizes. A matrix
    // without a block is refused like a negative size.
    if (stored == nullptr || stored[k] < 0) RuntimeAssertFailed("size(k)>=0", DimensionIncorrect);
    sizes[k] = stored[k];
  }
}

// Whether the product of the sizes is `count`, without overflow.
bool productIs(const std::int32_t* sizes, std::int32_t ndims, std::int64_t count) {
  // Sizes {2, 3, 4} against 24 give 2, 6, 24 and match. After the first factor the product is at
  // most count before each multiplication, and the caller has limited count to 32 bits, so 64 bits
  // suffice. The early exit relies on takeSizes having refused negative sizes.
  std::int64_t product = 1;
  for (std::int32_t k = 0; k < ndims; ++k) {
    if (sizes[k] == 0) return count == 0;
    product *= sizes[k];
    if (product > count) {
      // Later sizes of 0 would still bring it down to 0.
      for (std::int32_t rest = k + 1; rest < ndims; ++rest)
        if (sizes[rest] == 0) return count == 0;
      return false;
    }
  }
  return product == count;
}

// Walks the file's matrices in order; the callback returns true to stop and false to go on. For
// more than two dimensions it picks up "<name>.size" on the way and then the array itself. What it
// finds is handed out through captured locals, and the record is put together only after the file
// is closed.
template <class T>
Array<T> readArray(const char* fileName, const char* matrixName, std::int32_t ndims) {
  using Reading = ArrayReading<T>;
  Require(ndims >= 1, "(ndims >= 1)", DimensionsRequired);
  const std::int32_t recordDims = std::max(ndims, 2);
  std::int32_t* sizes = AllocSizes(recordDims);
  char sizeName[SizeMatrixNameSize] = "";
  if (ndims > 2) {
    const std::size_t length = matrixName != nullptr ? std::strlen(matrixName) : 0;
    // The 6 are ".size" and the terminator: a name of 194 characters just fills the 200 bytes.
    Require(length + 6 <= SizeMatrixNameSize, "strlen(matrixName)+6<=200",
            "Matrix name too long for its size matrix");
    CLocaleSnprintf(sizeName, sizeof sizeName, "%s.size", matrixName);
  }
  ReadingFile in(fileName);
  Require(in.open(), "found", ReadFailed);
  bool sizesRead = false;
  bool found = false;
  T* elements = nullptr;
  const std::int32_t code = SearchMatrices(in, 1, [&](const AmatMatrix& m) {
    // The row count is part of the match: a size matrix for another number of dimensions is passed
    // over, and the array then fails at the check of sizesRead.
    if (ndims > 2 && m.nrow == ndims && HasName(m, sizeName)) {
      takeSizes(m, ndims, sizes);
      sizesRead = true;
      return false;
    }
    if (!HasName(m, matrixName)) return false;
    Require(Reading::accepts(m.type), Reading::condition, Reading::message);
    const std::int64_t count = elementCount(m);
    // The allocation takes a 32-bit count; a larger one would be changed by the cast below.
    Require(count <= std::numeric_limits<std::int32_t>::max(), "nrow*ncol<=2147483647",
            DimensionIncorrect);
    elements = Family<T>::allocate(static_cast<std::int32_t>(count));
    // Elements keep their stored order; nothing is transposed, unlike in RealReadMatrix. The
    // second value of a 2 x 3 matrix is element (1, 0) of the file but element (0, 1) of the
    // record.
    for (std::int64_t k = 0; k < count; ++k)
      elements[k] = Reading::element(m, static_cast<std::size_t>(k));
    if (sizesRead) {
      Require(productIs(sizes, ndims, count), "DimensionProduct(sizes)==amatrix.nrow*amatrix.ncol",
              DimensionIncorrect);
    } else {
      // Beyond two dimensions the sizes cannot come from the matrix itself.
      Require(ndims <= 2, "sizesRead", "Size matrix required before the array");
      sizes[0] = m.nrow;
      sizes[1] = m.ncol;
    }
    found = true;
    return true;
  });
  // A code above amatFailure is reported here with the library's message. A code up to amatFailure
  // passes and ends in the ReadFailed check after the close.
  if (!found && Reading::endIsReported) Require(code <= amatFailure, "ret<=1", amatMessage());
  in.close();
  Require(found, "found", ReadFailed);
  const Array<T> record{recordDims, sizes, elements};
  return ndims == 1 ? Reading::vector(record) : record;
}

}  // namespace

RealArray RealReadMatrix(const char* fileName, const char* matrixName, std::int32_t rows,
                         std::int32_t cols) {
  RealArray result = RealAllocMatrix(rows, cols);
  ReadingFile in(fileName);
  Require(in.open(), "ret==0", amatMessage());
  bool found = false;
  SearchMatrices(in, 1, [&](const AmatMatrix& m) {
    if (!HasName(m, matrixName)) return false;
    // A matrix without elements comes without its shape: it matches an
    // empty request of any shape.
    const bool empty = elementCount(m) == 0;
    // A request for 0 x 5 thus matches any empty matrix, while one for 2 x 3 wants 6 elements and
    // fails against it.
    const bool sized = empty ? std::int64_t{rows} * cols == 0 : rows == m.nrow && cols == m.ncol;
    Require(sized, "rows==amatrix.nrow && cols==amatrix.ncol", DimensionIncorrect);
    Require(empty || isNumeric(m.type), NumericCondition, NoStrings);
    // The file's block runs by columns, the result by rows. In a 2 x 3 matrix, element (0, 1) goes
    // to index 0 * 3 + 1 = 1 and comes from index 0 + 1 * 2 = 2.
    for (std::int32_t i = 0; i < rows && !empty; ++i)
      for (std::int32_t j = 0; j < cols; ++j)
        result.data[std::size_t(i) * std::size_t(cols) + std::size_t(j)] =
            realElement(m, std::size_t(i) + std::size_t(j) * std::size_t(rows));
    found = true;
    return true;
  });
  // Without the matrix the search ended at the end of the file or at a
  // damaged matrix, whose message the library holds.
  Require(found, "ret<=1", amatMessage());
  return result;
}

IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName) {
  IntegerArray result = IntegerAllocVector(2);
  ReadingFile in(fileName);
  Require(in.open(), "ret==0", amatMessage());
  bool found = false;
  SearchMatrices(in, 1, [&](const AmatMatrix& m) {
    if (!HasName(m, matrixName)) return false;
    result.data[0] = m.nrow;
    result.data[1] = m.ncol;
    found = true;
    return true;
  });
  Require(found, "ret<=1", amatMessage());
  return result;
}

StringArray ListMatrices(const char* fileName) {
  // The first pass only counts, so that the table can be allocated once at its full size. The
  // inner block ends the first reading before the file is opened again.
  std::int32_t count = 0;
  {
    ReadingFile in(fileName);
    Require(in.open(), "ret==0", amatMessage());
    SearchMatrices(in, 1, [&](const AmatMatrix&) {
      ++count;
      return count == std::numeric_limits<std::int32_t>::max();
    });
  }
  // With every cell an empty string, the table stays readable when the second pass cannot open the
  // file or finds fewer matrices.
  StringArray table = StringFill(StringAllocMatrix(count, 2), "");
  ReadingFile in(fileName);
  if (!in.open()) return table;
  std::int32_t row = 0;
  // The file may have grown since it was counted: the table keeps its rows.
  SearchMatrices(in, 1, [&](const AmatMatrix& m) {
    if (row == count) return true;
    // Cells lie row by row: the second matrix, row 1, takes indices 2 and 3. The name is copied
    // because the table outlives the matrix shown to the callback; the type is a literal and needs
    // no copy.
    table.data[2 * std::size_t(row)] = copyToSimpleString(m.name);
    table.data[2 * std::size_t(row) + 1] = listedType(m.type);
    ++row;
    return false;
  });
  return table;
}

RealArray RealReadArray(const char* fileName, const char* matrixName, std::int32_t ndims) {
  return readArray<double>(fileName, matrixName, ndims);
}

IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, std::int32_t ndims) {
  return readArray<std::int32_t>(fileName, matrixName, ndims);
}

StringArray StringReadArray(const char* fileName, const char* matrixName, std::int32_t ndims) {
  Require(ndims >= 1, "(ndims >= 1)", DimensionsRequired);
  Require(ndims <= 1, "(ndims<=1)&&(ndims>=1)",
          "Current version can only read scalars and vectors");
  ReadingFile in(fileName);
  Require(in.open(), "found", ReadFailed);
  StringArray result{1, AllocSizes(1), nullptr};
  bool found = false;
  // Trailing blanks of the rows are kept: they may belong to the texts.
  const std::int32_t code = SearchMatrices(in, 0, [&](const AmatMatrix& m) {
    if (!HasName(m, matrixName)) return false;
    Require(m.type == AmatType::charMatrix, "amatrix.type == charMatrix",
            "Only string matrices allowed");
    // Each row is one text, so the row count alone gives the vector's length.
    result.dims[0] = m.nrow;
    result.data = const_cast<const char**>(AllocStrings(m.nrow));
    const auto* rows = static_cast<const char* const*>(m.data);
    for (std::int32_t i = 0; i < m.nrow; ++i)
      result.data[i] = rows != nullptr && rows[i] != nullptr ? copyToSimpleString(rows[i]) : "";
    found = true;
    return true;
  });
  if (!found) Require(code <= amatFailure, "ret<=1", amatMessage());
  in.close();
  Require(found, "found", ReadFailed);
  return result;
}

double RealReadScalar(const char* fileName, const char* matrixName) {
  // Two dimensions are asked for because then the sizes come from the matrix itself and no size
  // matrix is needed.
  return RealScalar(RealReadArray(fileName, matrixName, 2));
}

std::int32_t IntegerReadScalar(const char* fileName, const char* matrixName) {
  return IntegerScalar(IntegerReadArray(fileName, matrixName, 2));
}

const char* StringReadScalar(const char* fileName, const char* matrixName) {
  // Read as a vector, since StringReadArray refuses any ndims other than 1.
  return StringScalar(StringReadArray(fileName, matrixName, 1));
}

}  // namespace velkor

// Writing matrix files for models: one Real matrix (replacing its namesake
// in a file whose other matrices stay), and a list of named variables.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/scratch.hpp"
#include "modelica/array_family.hpp"
#include "modelica/array_helpers.hpp"
#include "modelica/matrix_files.hpp"
#include "modelica/matrix_files_records.hpp"
#include "platform/directories.hpp"

namespace velkor {

namespace {

constexpr const char* WriteMustSucceed = "Write of matrix must succeed";
// Attempts at a temporary name that nothing else uses.
constexpr int TemporaryNameAttempts = 100;

// A file open for writing, closed (unchecked) when it goes.
struct WritingFile {
  AmatPutFile file;
  WritingFile() = default;
  ~WritingFile() { amatPutClose(&file); }
  WritingFile(const WritingFile&) = delete;
  WritingFile& operator=(const WritingFile&) = delete;
};

// The scratch memory taken while it lives is released when it goes.
struct MarkHold {
  Mark mark = PushMark();
  MarkHold() = default;
  ~MarkHold() { PopMark(mark); }
  MarkHold(const MarkHold&) = delete;
  MarkHold& operator=(const MarkHold&) = delete;
};

// A name beside `path` that no file has now: the path, the process and a
// count of this process's temporary files. Empty when none was found.
std::string temporaryNameBeside(const char* path) {
  static std::atomic<std::uint32_t> counter{0};
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    char suffix[48];
    CLocaleSnprintf(suffix, sizeof suffix, ".%ld-%lu.tmp", static_cast<long>(CurrentProcessId()),
                    static_cast<unsigned long>(counter.fetch_add(1)));
    std::string name = std::string(path) + suffix;
    if (KindOfPath(name.c_str()) == PathKind::Missing) return name;
  }
  return std::string();
}

// Copies every matrix of `path` except those named `skipped` into `out`, in
// file order; false when the file cannot be read to its end or a write fails.
bool copyOtherMatrices(const char* path, const char* skipped, AmatPutFile& out) {
  ReadingFile in(path);
  if (!in.open()) return false;
  for (;;) {
    ReadMatrix read;
    // Trailing blanks of text rows are copied as they stand.
    const std::int32_t code =
        amatGetMatrix(&in.file, &read.matrix, AmatType::voidMatrix, nullptr, 0);
    if (code == amatEndOfFile) return true;
    if (code != amatOk && code != amatFailure) return false;
    if (HasName(read.matrix, skipped)) continue;
    if (amatPutMatrix(&out, read.matrix) != amatOk) return false;
  }
}

// Writes the new file under a temporary name and puts it in place of `path`.
bool writeInPlace(const char* path, bool append, const AmatMatrix& matrix) {
  if (path == nullptr || path[0] == '\0' || matrix.name == nullptr) return false;
  try {
    const std::string temporary = temporaryNameBeside(path);
    if (temporary.empty()) return false;
    bool written;
    {
      WritingFile out;
      written = amatPutOpen(temporary.c_str(), AmatFormat::amatBinFormat, AmatStorage::binNormal,
                            "", "", "", &out.file) == amatOk;
      // A file that does not exist yet has no other matrices to keep.
      if (written && append && KindOfPath(path) != PathKind::Missing)
        written = copyOtherMatrices(path, matrix.name, out.file);
      written = written && amatPutMatrix(&out.file, matrix) == amatOk;
      written = written && amatPutCloseChecked(&out.file) == amatOk;
    }
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
      std::filesystem::remove(temporary, error);
      return false;
    }
    return true;
  } catch (...) {
    // Memory for a path, or a path the system cannot take.
    return false;
  }
}

// The element count of an array record; -1 for sizes that no array can have.
template <class T>
std::int64_t countOf(const Array<T>& a) {
  std::int64_t count = 1;
  for (std::int32_t k = 0; k < a.ndims; ++k) {
    if (a.dims[k] < 0) return -1;
    count *= a.dims[k];
    if (count > std::numeric_limits<std::int32_t>::max()) return -1;
  }
  return count;
}

// One array variable: flattened after its size matrix beyond two
// dimensions (Strings: beyond one), else as size 1 rows and size 2 columns
// holding its elements in their own row-major order.
template <class T>
std::int32_t putArray(AmatPutFile& out, const char* name, std::int32_t ndims, AmatType type,
                      const Array<T>* a) {
  if (a == nullptr || a->ndims != ndims || a->dims == nullptr) return amatFailure;
  const std::int64_t count = countOf(*a);
  if (count < 0) return amatFailure;
  const bool flat = ndims > 2 || (type == AmatType::charMatrix && ndims > 1);
  std::int32_t nrow = a->dims[0];
  std::int32_t ncol = ndims > 1 && !flat ? a->dims[1] : 1;
  if (flat) {
    if (WriteSizeMatrix(&out, ndims, a->dims, name) != amatOk) return amatFailure;
    nrow = static_cast<std::int32_t>(count);
  }
  AmatMatrix m;
  amatSetMatrix(name, nrow, ncol, type, const_cast<void*>(static_cast<const void*>(a->data)), &m);
  return amatPutMatrix(&out, m);
}

template <class T>
std::int32_t putScalar(AmatPutFile& out, const char* name, AmatType type, T value) {
  AmatMatrix m;
  amatSetMatrix(name, 1, 1, type, &value, &m);
  return amatPutMatrix(&out, m);
}

// One variable's description as WriteVariables receives it.
struct VariableArgument {
  const char* name = nullptr;
  std::int32_t type = 0;
  std::int32_t ndims = 0;
  std::int32_t integer = 0;
  double real = 0;
  const char* text = nullptr;
  const void* array = nullptr;  // the array record of its type
  bool valid = false;           // a known type and dimension count: its value was taken
};

// Takes the next description from the list. A value of an unknown type has
// an unknown size, so nothing more can be taken after such a description.
VariableArgument nextVariable(std::va_list* arguments) {
  // The analyser loses the start of the list when it checks this file after
  // another one in the same run.
  // NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
  VariableArgument v;
  v.name = va_arg(*arguments, const char*);
  v.type = static_cast<std::int32_t>(va_arg(*arguments, int));
  v.ndims = static_cast<std::int32_t>(va_arg(*arguments, int));
  const bool known =
      v.type == IntegerVariable || v.type == RealVariable || v.type == StringVariable;
  v.valid = known && v.ndims >= 0;
  if (!v.valid) return v;
  if (v.ndims > 0) {
    if (v.type == IntegerVariable) v.array = va_arg(*arguments, const IntegerArray*);
    if (v.type == RealVariable) v.array = va_arg(*arguments, const RealArray*);
    if (v.type == StringVariable) v.array = va_arg(*arguments, const StringArray*);
  } else if (v.type == IntegerVariable) {
    v.integer = static_cast<std::int32_t>(va_arg(*arguments, int));
  } else if (v.type == RealVariable) {
    v.real = va_arg(*arguments, double);
  } else {
    v.text = va_arg(*arguments, const char*);
  }
  // NOLINTEND(clang-analyzer-valist.Uninitialized)
  return v;
}

// One variable; a failed write, an unknown type code or a negative
// dimension count gives a non-zero result.
std::int32_t putVariable(AmatPutFile& out, const VariableArgument& v) {
  if (!v.valid) return amatFailure;
  if (v.ndims > 0) {
    switch (v.type) {
      case IntegerVariable:
        return putArray(out, v.name, v.ndims, AmatType::integerMatrix,
                        static_cast<const IntegerArray*>(v.array));
      case RealVariable:
        return putArray(out, v.name, v.ndims, AmatType::doubleMatrix,
                        static_cast<const RealArray*>(v.array));
      default:
        return putArray(out, v.name, v.ndims, AmatType::charMatrix,
                        static_cast<const StringArray*>(v.array));
    }
  }
  switch (v.type) {
    case IntegerVariable:
      return putScalar(out, v.name, AmatType::integerMatrix, v.integer);
    case RealVariable:
      return putScalar(out, v.name, AmatType::doubleMatrix, v.real);
    default: {
      const char* rows[1] = {v.text};
      AmatMatrix m;
      amatSetMatrix(v.name, 1, 1, AmatType::charMatrix, rows, &m);
      return amatPutMatrixPad(&out, m, '\0');
    }
  }
}

}  // namespace

std::int32_t RealWriteMatrix(const char* fileName, const char* matrixName, RealArray matrix,
                             std::int32_t append) {
  Require(matrix.ndims == 2, "mat.ndims==2", "Only writing of matrices");
  MarkHold mark;
  // The file stores the matrix column by column.
  const RealArray columns = RealReverseDims(matrix);
  AmatMatrix m;
  amatSetMatrix(matrixName, matrix.dims[0], matrix.dims[1], AmatType::doubleMatrix, columns.data,
                &m);
  return writeInPlace(fileName, append != 0, m) ? 1 : 0;
}

void WriteVariables(const char* fileName, std::int32_t count, ...) {
  WritingFile out;
  Require(amatPutOpen(fileName, AmatFormat::amatBinFormat, AmatStorage::binNormal, "", "", "",
                      &out.file) == amatOk,
          "false", "failed to open output file");
  std::va_list arguments;
  va_start(arguments, count);
  try {
    for (std::int32_t k = 0; k < count; ++k)
      Require(putVariable(out.file, nextVariable(&arguments)) == amatOk, "ret==0",
              WriteMustSucceed);
  } catch (...) {
    // A report of a failed write passes on with the list ended.
    va_end(arguments);
    throw;
  }
  va_end(arguments);
  // Bytes still buffered reach the file only here.
  Require(amatPutCloseChecked(&out.file) == amatOk, "ret==0", WriteMustSucceed);
}

std::int32_t WriteSizeMatrix(AmatPutFile* file, std::int32_t ndims, const std::int32_t* sizes,
                             const char* name) {
  if (name == nullptr || std::strlen(name) + 6 > SizeMatrixNameSize) return amatFailure;
  char sizeName[SizeMatrixNameSize];
  CLocaleSnprintf(sizeName, sizeof sizeName, "%s.size", name);
  AmatMatrix m;
  amatSetMatrix(sizeName, ndims, 1, AmatType::integerMatrix,
                const_cast<void*>(static_cast<const void*>(sizes)), &m);
  return amatPutMatrix(file, m);
}

}  // namespace velkor

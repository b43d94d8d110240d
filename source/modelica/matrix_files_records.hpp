// What the matrix-file functions share: a reading file and a read matrix
// that release themselves, so that a report that unwinds leaves no file open
// and nothing allocated, and the search over a file's matrices.
#pragma once

#include <cstdint>
#include <cstring>

#include "files/amat.hpp"
#include "files/amat_get.hpp"

namespace velkor {

// A matrix file opened for reading without a class check; `code` is the
// result of the open (0: open). Closed when it goes.
struct ReadingFile {
  AmatGetFile file;
  std::int32_t code;
  explicit ReadingFile(const char* path) : code(amatGetOpen(path, "NoClass", nullptr, &file)) {}
  ~ReadingFile() { amatGetClose(&file); }
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;
  bool open() const { return code == amatOk; }
  void close() { amatGetClose(&file); }
};

// A matrix as the reader hands it over (name and data on the C heap); freed
// when it goes.
struct ReadMatrix {
  AmatMatrix matrix;
  ReadMatrix() = default;
  ~ReadMatrix() { amatFreeMatrix(&matrix); }
  ReadMatrix(const ReadMatrix&) = delete;
  ReadMatrix& operator=(const ReadMatrix&) = delete;
};

inline bool HasName(const AmatMatrix& m, const char* name) {
  return m.name != nullptr && name != nullptr && std::strcmp(m.name, name) == 0;
}

// Reads one matrix after another, those without elements included, and
// offers each to `take` until it takes one (returns true) or a read gives
// more than amatFailure (the end of the file or a damaged matrix). Returns
// the code of the last read. `trim` as amatGetMatrix has it.
template <class Take>
std::int32_t SearchMatrices(ReadingFile& in, std::int32_t trim, Take&& take) {
  for (;;) {
    ReadMatrix read;
    const std::int32_t code =
        amatGetMatrix(&in.file, &read.matrix, AmatType::voidMatrix, nullptr, trim);
    if (code != amatOk && code != amatFailure) return code;
    if (take(read.matrix)) return code;
  }
}

}  // namespace velkor

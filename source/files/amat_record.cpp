/*
 * Empties, fills and releases matrix records and gives the text name of a matrix type. A record's
 * type decides how its data are released, so type and nrow must still match the data when it is
 * freed.
 */
#include <cstdlib>

#include "files/amat.hpp"

namespace velkor {

namespace {

// Entries may be null, since free ignores null, but n must not exceed the array's length.
template <typename Element>
void freeRowArray(Element** rows, std::int32_t n) {
  if (rows == nullptr) return;
  for (std::int32_t i = 0; i < n; ++i) std::free(rows[i]);
  std::free(rows);
}

}  // namespace

void amatInitMatrix(AmatMatrix* matrix) {
  if (matrix != nullptr) *matrix = AmatMatrix{};
}

// Stores both pointers as given and overwrites the record without releasing what it held.
void amatSetMatrix(const char* name, std::int32_t nrow, std::int32_t ncol, AmatType type,
                   void* data, AmatMatrix* matrix) {
  if (matrix == nullptr) return;
  *matrix = AmatMatrix{name, nrow, ncol, type, data, 0, 0};
}

void amatFreeRows(char** rows, std::int32_t n) {
  if (rows == nullptr) return;
  for (std::int32_t i = 0; i < n; ++i) {
    std::free(rows[i]);
    rows[i] = nullptr;
  }
  std::free(rows);
}

void amatFreeMatrix(AmatMatrix* matrix) {
  if (matrix == nullptr) return;
  // The name must come from malloc or be null; a record set up with a string literal cannot be
  // released here.
  std::free(const_cast<char*>(matrix->name));
  // Each row of a char or row matrix is its own allocation behind the array.
  switch (matrix->type) {
    case AmatType::charMatrix:
      freeRowArray(static_cast<char**>(matrix->data), matrix->nrow);
      break;
    case AmatType::realRowMatrix:
      freeRowArray(static_cast<float**>(matrix->data), matrix->nrow);
      break;
    case AmatType::doubleRowMatrix:
      freeRowArray(static_cast<double**>(matrix->data), matrix->nrow);
      break;
    default:
      // Data of the remaining types are released as one block.
      std::free(matrix->data);
      break;
  }
  *matrix = AmatMatrix{};
}

const char* amatTypeName(AmatType type) {
  switch (type) {
    case AmatType::voidMatrix:
      return "voidMatrix";
    case AmatType::integerMatrix:
      return "integerMatrix";
    case AmatType::realMatrix:
      return "realMatrix";
    case AmatType::doubleMatrix:
      return "doubleMatrix";
    case AmatType::charMatrix:
      return "charMatrix";
    case AmatType::realRowMatrix:
      return "realRowMatrix";
    case AmatType::doubleRowMatrix:
      return "doubleRowMatrix";
  }
  return "unknown";
}

}  // namespace velkor

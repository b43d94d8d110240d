// The trajectory object: the in-memory picture of a result file of class
// "Atrajectory" version "1.1" (signal names, descriptions, the table that
// says where each signal is stored, and data matrices "data_1", "data_2", ...
// whose first column is the time), and the operations that write it. One
// data matrix may grow by rows while a run goes on; the others are written
// whole. Names of the matrices are the object's own; matrix data filled by
// the caller (C heap) become the object's to free at atrajPutClose (data
// matrices up to the growing one) or atrajFree (everything).
#pragma once

#include <cstdint>
#include <span>

#include "files/amat.hpp"
#include "files/amat_put.hpp"

namespace velkor {

// Two owned buffers; nothing in this system builds one, atrajFree frees it.
struct AtrajEvaluation {
  void* first = nullptr;
  void* second = nullptr;
};

struct Atraj {
  char* classComment = nullptr;  // description of the class matrix (owned; null: " ")
  std::int32_t nData = 0;
  AmatMatrix name;             // char matrix "name": one row per signal
  AmatMatrix description;      // char matrix "description": one row per signal
  AmatMatrix info;             // int32 matrix "dataInfo", n x 4: the signal table
  AmatMatrix* data = nullptr;  // nData matrices "data_1", ... of one type
  AtrajEvaluation* eval = nullptr;
  std::int32_t evalMode = 0;
};

// Precision index: the type of every data matrix.
inline constexpr AmatType atrajPrecisionTypes[] = {AmatType::realMatrix, AmatType::doubleMatrix,
                                                   AmatType::realRowMatrix,
                                                   AmatType::doubleRowMatrix};

// Prepares the three signal matrices and nData data matrices; 0, or 1 when
// an argument is wrong or storage cannot be had (nothing is kept then). A
// null trajectory is left alone with result 0.
std::int32_t atrajInit(Atraj* traj, std::int32_t nData, std::int32_t precision);

// Gives a trajectory without data matrices nDataNew of them; 0 or 1.
std::int32_t atrajResize(Atraj* traj, std::int32_t nDataNew, std::int32_t precision);

// Creates the result file and writes the class matrix, the signal matrices
// and the data matrices before index `rowIndex`; with 0 <= rowIndex < nData
// that matrix is started row-wise and the file stays open (binTrans), else
// every data matrix is written and the file closed. 0 or 1; on a failure the
// file is closed and partly written.
std::int32_t atrajPutOpen(const char* path, Atraj* traj, std::int32_t rowIndex, AmatFormat format,
                          AmatPutFile* file);

// Appends one row (one value per column of the growing matrix).
std::int32_t atrajPutRow(AmatPutFile* file, std::span<const float> row);

// Finishes the growing matrix, writes the data matrices after it, frees the
// data of those up to it and closes the file; 0 or 1 (a failed close fails).
std::int32_t atrajPutClose(AmatPutFile* file, Atraj* traj, std::int32_t rowIndex);

// Releases the trajectory's matrices and data; null is ignored.
void atrajFree(Atraj* traj);

}  // namespace velkor

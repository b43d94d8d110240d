// Result files of class "Atrajectory": the matrices "Aclass", "name",
// "description", "dataInfo" and the data matrices, in that order; the
// growing data matrix stands where its index puts it, and the data matrices
// after it follow it when it is finished.
#include "files/atraj.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "files/amat_report.hpp"

namespace velkor {

namespace {

constexpr std::int32_t evaluationModeDefault = 201;
constexpr std::int32_t signalTableColumns = 4;
constexpr std::int32_t signalCommentColumn = 4;
// Four types are listed, so the valid precision indexes are 0 to 3.
constexpr std::int32_t precisionCount =
    static_cast<std::int32_t>(sizeof atrajPrecisionTypes / sizeof atrajPrecisionTypes[0]);

// Text files repeat the meaning of the signal table before it.
constexpr const char* signalTableComment =
    "\n"
    "# Matrix with 4 columns defining the data of the signals:\n"
    "#\n"
    "# dataInfo(i,1)=    j: name i data is stored in matrix \"data_j\".\n"
    "#                      (1,1)=0, means that name(1) is used as abscissa\n"
    "#                      for ALL data matrices!\n"
    "#\n"
    "# dataInfo(i,2)=    k: name i data is stored in column abs(k) of matrix\n"
    "#                      data_j with sign(k) used as sign.\n"
    "#\n"
    "# dataInfo(i,3)=    0: Linear interpolation of the column data\n"
    "#              = 1..4: Piecewise convex hermite spline interpolation\n"
    "#                      of the column data. Curve is differentiable upto\n"
    "#                      order 1..4. The spline is defined by a polygon.\n"
    "#                      It touches the polygon in the middle of every segment\n"
    "#                      and at the beginning and final point. Between such\n"
    "#                      points the spline is convex. The polygon is also the\n"
    "#                      convex envelope of the spline.\n"
    "#\n"
    "# dataInfo(i,4)=   -1: name i is not defined outside of the defined time range\n"
    "#              =    0: Keep first/last value outside of time range\n"
    "#              =    1: Linear interpolation through first/last two points outside\n"
    "#                      of time range.\n"
    "#";

// The message quotes errno, so callers clear errno before they allocate; otherwise an older error
// could be named as the cause.
std::int32_t reportNoStorage() {
  amatReport("Not possible to allocate enough storage for a trajectory:\n%.400s\n",
             amatSystemError());
  return amatFailure;
}

std::int32_t reportNegative(const char* argument, std::int32_t value, const char* function) {
  amatReport("Input argument %.400s=%d of function %.400s must be >= 0.\n", argument, value,
             function);
  return amatFailure;
}

// Allocates with malloc because amatFreeMatrix releases names with free. The text must not be
// null; the result is null when storage runs out.
char* copyText(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// Frees a matrix's data and clears it, keeping its name.
void freeDataKeepName(AmatMatrix* m) {
  // amatFreeMatrix releases the name as well and resets the record, so the name is detached first
  // and put back afterwards.
  const char* name = m->name;
  m->name = nullptr;
  amatFreeMatrix(m);
  m->name = name;
}

// Writes the matrices from `from` up to but not including `to`; an empty range writes nothing and
// succeeds.
std::int32_t putData(AmatPutFile* file, const Atraj* traj, std::int32_t from, std::int32_t to) {
  for (std::int32_t i = from; i < to; ++i)
    if (amatPutMatrix(file, traj->data[i]) != amatOk) return amatFailure;
  return amatOk;
}

std::int32_t putSignals(AmatPutFile* file, const Atraj* traj) {
  if (amatPutMatrix(file, traj->name) != amatOk || amatPutMatrix(file, traj->description) != amatOk)
    return amatFailure;
  // Each table row carries its signal's name, when there is one for every row.
  const auto* names = static_cast<const char* const*>(traj->name.data);
  // With 5 names and 6 table rows the names are left out altogether, because a name is looked up
  // for every row and the sixth would lie past the array.
  const bool named = names != nullptr && traj->name.nrow >= traj->info.nrow;
  return amatPutMatrixComment(file, traj->info, signalTableComment, named ? names : nullptr,
                              signalCommentColumn);
}

}  // namespace

// Overwrites the object without releasing anything, so one that still owns data must go through
// atrajFree first. With nData 0 the precision is not checked, since atrajResize returns before
// looking at it.
std::int32_t atrajInit(Atraj* traj, std::int32_t nData, std::int32_t precision) {
  if (traj == nullptr) return amatOk;
  *traj = Atraj{};
  traj->evalMode = evaluationModeDefault;
  if (nData < 0) return reportNegative("nData", nData, "atrajInit");
  errno = 0;
  char* names[3] = {copyText("name"), copyText("description"), copyText("dataInfo")};
  // The copies are attached before they are checked, so that atrajFree releases those that
  // succeeded when another one failed.
  traj->name.name = names[0];
  traj->description.name = names[1];
  traj->info.name = names[2];
  traj->name.type = AmatType::charMatrix;
  traj->description.type = AmatType::charMatrix;
  traj->info.type = AmatType::integerMatrix;
  traj->info.ncol = signalTableColumns;
  if (names[0] == nullptr || names[1] == nullptr || names[2] == nullptr) {
    reportNoStorage();
    atrajFree(traj);
    return amatFailure;
  }
  if (atrajResize(traj, nData, precision) != amatOk) {
    atrajFree(traj);
    return amatFailure;
  }
  return amatOk;
}

// Works only on a trajectory that has no data matrices yet. A request for 0 matrices succeeds at
// once, before the other checks.
std::int32_t atrajResize(Atraj* traj, std::int32_t nDataNew, std::int32_t precision) {
  if (traj == nullptr) {
    amatReportNullPointer();
    return amatFailure;
  }
  if (nDataNew == 0) return amatOk;
  if (nDataNew < 0) return reportNegative("nDataNew", nDataNew, "atrajResize");
  // The array pointer is replaced below, so an existing array would be lost with everything its
  // matrices own.
  if (traj->nData != 0) {
    amatReport("traj->nData (=%d) of function %.400s must be zero.\n", traj->nData, "atrajResize");
    return amatFailure;
  }
  if (precision < 0 || precision >= precisionCount) {
    amatReport("Input argument %.400s=%d of function %.400s must be >= 0 and <= %d.\n", "precision",
               precision, "atrajResize", precisionCount - 1);
    return amatFailure;
  }
  errno = 0;
  auto* data = static_cast<AmatMatrix*>(
      std::malloc(static_cast<std::size_t>(nDataNew) * sizeof(AmatMatrix)));
  if (data == nullptr) return reportNoStorage();
  // The array and its count are attached before the names are made. If a name cannot be allocated,
  // the trajectory keeps the array and atrajFree must release it, as atrajInit does; calling again
  // without that is refused because nData is no longer 0.
  traj->data = data;
  traj->nData = nDataNew;
  // Every record is set up before the first name is allocated, so atrajFree can walk the whole
  // array even if naming stops half-way.
  for (std::int32_t i = 0; i < nDataNew; ++i) {
    data[i] = AmatMatrix{};
    data[i].type = atrajPrecisionTypes[precision];
  }
  for (std::int32_t i = 0; i < nDataNew; ++i) {
    // The longest name, "data_2147483647", takes 16 bytes with its terminator. Index 0 gives
    // "data_1".
    char name[24];
    CLocaleSnprintf(name, sizeof name, "data_%d", i + 1);
    data[i].name = copyText(name);
    if (data[i].name == nullptr) return reportNoStorage();
  }
  return amatOk;
}

std::int32_t atrajPutOpen(const char* path, Atraj* traj, std::int32_t rowIndex, AmatFormat format,
                          AmatPutFile* file) {
  if (traj == nullptr) {
    amatReportNullPointer();
    return amatFailure;
  }
  // Only the sign of rowIndex counts here: an index of nData or more still selects binTrans,
  // although no matrix grows then.
  const AmatStorage storage = rowIndex >= 0 ? AmatStorage::binTrans : AmatStorage::binNormal;
  if (amatPutOpen(path, format, storage, "Atrajectory", "1.1", traj->classComment, file) != amatOk)
    return amatFailure;
  const bool grows = rowIndex >= 0 && rowIndex < traj->nData;
  // With nData 3 and rowIndex 1, "data_1" is written whole and "data_2" is started; "data_3" waits
  // for atrajPutClose. With rowIndex -1 or 3 all three are written whole.
  const std::int32_t whole = grows ? rowIndex : traj->nData;
  bool written = putSignals(file, traj) == amatOk && putData(file, traj, 0, whole) == amatOk;
  // The growing matrix supplies its name, column count and type; its row count is not passed on,
  // as the rows are still to come.
  if (written && grows) {
    const AmatMatrix& growing = traj->data[rowIndex];
    written = amatPutRinit(file, growing.name, growing.ncol, growing.type) == amatOk;
    // What precedes the first row is on disk before the run starts.
    if (written && std::fflush(file->stream) != 0) {
      amatReport("Error when writing file \"%.400s\":\n%.400s\n", amatShownPath(file->path),
                 amatSystemError());
      written = false;
    }
  }
  if (!written) {
    amatPutClose(file);  // the failing operation's message stands
    return amatFailure;
  }
  // The file stays open for atrajPutRow, and the caller ends it with atrajPutClose.
  if (grows) return amatOk;
  return amatPutCloseChecked(file);
}

std::int32_t atrajPutRow(AmatPutFile* file, std::span<const float> row) {
  return amatPutRrow(file, row);
}

// rowIndex must be the value given to atrajPutOpen: it decides which matrices are still to be
// written and which are freed, and nothing here compares it with the file.
std::int32_t atrajPutClose(AmatPutFile* file, Atraj* traj, std::int32_t rowIndex) {
  if (traj == nullptr || file == nullptr || file->stream == nullptr) {
    amatReportNullPointer();
    amatPutClose(file);
    return amatFailure;
  }
  // rowIndex 1 continues with index 2, that is "data_3"; a negative index starts at 0.
  const std::int32_t from = rowIndex + 1 > 0 ? rowIndex + 1 : 0;
  // The growing matrix has to be finished before the next one is written, because the matrices
  // follow one another in the file. On a failure here no data are freed, so the trajectory stays
  // complete.
  if (amatPutRclose(file) != amatOk || putData(file, traj, from, traj->nData) != amatOk) {
    amatPutClose(file);
    return amatFailure;
  }
  // The data written up to the growing matrix are no longer needed.
  for (std::int32_t i = 0; i <= rowIndex && i < traj->nData; ++i) freeDataKeepName(&traj->data[i]);
  // The data up to the growing matrix are already gone at this point, even when the close fails.
  return amatPutCloseChecked(file);
}

// Leaves the object without matrices or names, so it needs atrajInit before it can be used again.
void atrajFree(Atraj* traj) {
  if (traj == nullptr) return;
  std::free(traj->classComment);
  traj->classComment = nullptr;
  amatFreeMatrix(&traj->name);
  amatFreeMatrix(&traj->description);
  amatFreeMatrix(&traj->info);
  if (traj->eval != nullptr) {
    std::free(traj->eval->first);
    std::free(traj->eval->second);
    std::free(traj->eval);
    traj->eval = nullptr;
  }
  // nData bounds this loop and must match the array. The matrices are released before the array
  // that holds their records, and count and pointer are then cleared together.
  for (std::int32_t i = 0; i < traj->nData; ++i) amatFreeMatrix(&traj->data[i]);
  std::free(traj->data);
  traj->nData = 0;
  traj->data = nullptr;
}

}  // namespace velkor

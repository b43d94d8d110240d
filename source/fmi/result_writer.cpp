// The result writer: the commands that build a trajectory file from the
// signals a model declares (the time always) and write its rows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fmi/result_generation.hpp"
#include "kernel/instance_glue.hpp"

namespace velkor {

namespace {

constexpr const char* DefaultFileName = "dsres.mat";
constexpr std::int32_t SignalTableColumns = 4;
constexpr std::int32_t ConstantRows = 2;  // "data_1": start and end of the run
constexpr std::int32_t RowCounterWrap = 11;
// Index into the trajectory's data matrices; the open and close calls get the same number, so that
// both treat this matrix as the growing one.
constexpr std::int32_t GrowingMatrix = 1;  // "data_2"

std::int32_t fail(const char* text) {
  (void)std::fprintf(stderr, "%s\n", text);
  return 1;
}

// The copy includes the terminating zero and comes from the C heap, since it is handed to the
// trajectory, which is released with atrajFree. Null when memory runs out, which the caller
// checks.
char* copyText(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// The trajectory's matrices for the declared signals; what is made is the
// trajectory's to free, also when a later part cannot be had.
std::int32_t makeTrajectory(ResultWriter& w) {
  Atraj& t = w.trajectory;
  if (atrajInit(&t, 2, 0) != amatOk) return fail("Out of memory");
  // The extra one is the time signal. With nothing declared this is 0 + 0 + 0 + 1 = 1: one name,
  // one description and a 1 x 4 signal table.
  w.signals = w.constantColumns + w.constants + w.rowColumns + 1;
  const auto signals = static_cast<std::size_t>(w.signals);
  auto* names = static_cast<char**>(std::calloc(signals, sizeof(char*)));
  // A failed allocation is entered with 0 rows, so that the matrix does not claim strings that are
  // not there.
  amatSetMatrix(t.name.name, names ? w.signals : 0, 0, AmatType::charMatrix, names, &t.name);
  auto* descriptions = static_cast<char**>(std::calloc(signals, sizeof(char*)));
  amatSetMatrix(t.description.name, descriptions ? w.signals : 0, 0, AmatType::charMatrix,
                descriptions, &t.description);
  auto* info = static_cast<std::int32_t*>(std::calloc(signals * SignalTableColumns, 4));
  amatSetMatrix(t.info.name, w.signals, SignalTableColumns, AmatType::integerMatrix, info, &t.info);
  const auto constantColumns = static_cast<std::size_t>(w.constantColumns) + 1;
  // The trajectory owns this block through data[0]; `constantsRow` is a second pointer to it for
  // filling in values, and must not be freed separately.
  w.constantsRow = static_cast<float*>(std::calloc(ConstantRows * constantColumns, sizeof(float)));
  amatSetMatrix(t.data[0].name, ConstantRows, w.constantColumns + 1, AmatType::realMatrix,
                w.constantsRow, &t.data[0]);
  // Starts without rows or storage: rows are appended to the file from `row` and are not collected
  // in memory.
  amatSetMatrix(t.data[GrowingMatrix].name, 0, w.rowColumns + 1, AmatType::realMatrix, nullptr,
                &t.data[GrowingMatrix]);
  w.row =
      static_cast<float*>(std::calloc(static_cast<std::size_t>(w.rowColumns) + 1, sizeof(float)));
  // Checked only after each array has been handed over, so that closing the writer after a failure
  // can still release those that were made.
  if (!names || !descriptions || !info || !w.constantsRow || !w.row) return fail("Out of memory");
  return 0;
}

std::int32_t enterTime(ResultWriter& w) {
  Atraj& t = w.trajectory;
  auto** names = static_cast<char**>(t.name.data);
  auto** descriptions = static_cast<char**>(t.description.data);
  names[0] = copyText("Time");
  descriptions[0] = copyText("Time in seconds");
  if (!names[0] || !descriptions[0]) return fail("Out of memory");
  // Row 0 of the column-major table: abscissa of every data matrix, column
  // 1, linear, undefined outside the run.
  auto* info = static_cast<std::int32_t*>(t.info.data);
  const std::int32_t entry[SignalTableColumns] = {0, 1, 0, -1};
  // Column c of row 0 lies at c * signals: with 3 signals the four values go to indices 0, 3, 6
  // and 9.
  for (std::int32_t c = 0; c < SignalTableColumns; ++c) info[c * w.signals] = entry[c];
  w.declaredEntries = 1;
  return 0;
}

std::int32_t openFile(ResultWriter& w, double time, double secondTime) {
  // Second row of the time column; index 0, the first row, was filled by BeginConstants. It has to
  // be set before the trajectory is passed to the open call.
  w.constantsRow[1] = static_cast<float>(secondTime);
  if (!w.fileName) return fail("Result file path is NULL");
  if (atrajPutOpen(w.fileName, &w.trajectory, GrowingMatrix, AmatFormat::amatBinFormat, &w.file) !=
      amatOk) {
    (void)std::fprintf(stderr, "Failed to open result %s\n", w.fileName);
    return 1;
  }
  w.startTime = time;
  // Set only once the open has succeeded, because closeFile finishes the trajectory file only when
  // this flag is set.
  w.fileOpen = 1;
  w.rowCounter = 0;
  return 0;
}

// Also serves a set-up that stopped halfway. The file is finished first, as that step still needs
// the trajectory, and only then is memory released. The result reports a failure to finish the
// file.
std::int32_t closeFile(ResultWriter& w) {
  std::int32_t result = 0;
  if (w.fileOpen) result = atrajPutClose(&w.file, &w.trajectory, GrowingMatrix) == amatOk ? 0 : 1;
  amatPutClose(&w.file);
  atrajFree(&w.trajectory);  // "data_1" with it
  std::free(w.row);
  // The name outlives the reset because the generator's release prints it when this close fails,
  // and frees it only afterwards.
  const char* name = w.fileName;
  w = ResultWriter{};
  w.fileName = name;
  return result;
}

// One pass of the model's declarations with the writer; no model declares.
void declarations(ResultWriter& writer, ModelInstance& m, const ResultPoint* point) {
  std::int32_t qiErr = 0;
  double* states = point ? point->states : m.X;
  double* parameters = point ? point->parameters : m.DP;
  double* inputs = point ? point->inputs : m.U;
  declareWithWriter(states, parameters, inputs, m.SP, &qiErr,
                    static_cast<std::int32_t>(writer.lastCommand), &writer);
}

}  // namespace

std::int32_t fmiResultWriter(WriterCommand command, ResultWriter& w, double time, double secondTime,
                             const ResultPoint* point) {
  std::int32_t result = 0;
  switch (command) {
    case WriterCommand::Clear:
      // Overwrites the pointers without freeing anything, so it suits only a writer that holds
      // nothing; Close is the command that releases.
      w = ResultWriter{};
      break;
    case WriterCommand::Prepare:
      w.fileName = DefaultFileName;
      w.fileOpen = 0;
      // MakeTrajectory sizes its arrays from these counts, so whatever raises them has to run
      // between the two commands.
      w.constantColumns = w.constants = w.rowColumns = 0;
      break;
    case WriterCommand::MakeTrajectory:
      result = makeTrajectory(w);
      break;
    case WriterCommand::TimeEntry:
      result = enterTime(w);
      break;
    case WriterCommand::CheckEntries:
      // With nothing declared, the time entry alone gives 1 against 1 signal.
      if (w.declaredEntries != w.signals) result = fail("Internal error");
      break;
    case WriterCommand::BeginConstants:
      w.constantsRow[0] = static_cast<float>(time);
      break;
    case WriterCommand::OpenFile:
      result = openFile(w, time, secondTime);
      break;
    case WriterCommand::BeginRow:
      w.row[0] = static_cast<float>(time);
      // Borrowed: the point stays the property of its caller.
      w.point = point;
      break;
    case WriterCommand::WriteRow:
      w.rowCounter = (w.rowCounter + 1) % RowCounterWrap;
      result = atrajPutRow(&w.file, std::span<const float>(w.row, std::size_t(w.rowColumns + 1))) ==
                       amatOk
                   ? 0
                   : 1;
      break;
    case WriterCommand::Close:
      result = closeFile(w);
      break;
    case WriterCommand::Nothing:
      break;
  }
  // Recorded after a failed command too.
  w.lastCommand = command;
  return result;
}

// Clear and Prepare cannot fail, so only the last result counts. A file name set before this call
// is lost; the set-up therefore assigns its own between this call and fmiResultBegin.
std::int32_t fmiResultWriteHeader(ResultWriter& w, ModelInstance& m) {
  fmiResultWriter(WriterCommand::Clear, w, 0, 0, nullptr);
  declarations(w, m, nullptr);
  fmiResultWriter(WriterCommand::Prepare, w, 0, 0, nullptr);
  declarations(w, m, nullptr);
  return fmiResultWriter(WriterCommand::MakeTrajectory, w, 0, 0, nullptr);
}

// The file is opened last, so a failed time entry or signal check leaves no file created.
std::int32_t fmiResultBegin(ResultWriter& w, ModelInstance& m, double time, double secondTime) {
  if (fmiResultWriter(WriterCommand::TimeEntry, w, time, secondTime, nullptr) != 0) return 1;
  declarations(w, m, nullptr);
  if (fmiResultWriter(WriterCommand::CheckEntries, w, time, secondTime, nullptr) != 0) return 1;
  fmiResultWriter(WriterCommand::BeginConstants, w, time, secondTime, nullptr);
  declarations(w, m, nullptr);
  return fmiResultWriter(WriterCommand::OpenFile, w, time, secondTime, nullptr);
}

std::int32_t fmiResultWritePoint(ResultWriter& w, ModelInstance& m, const ResultPoint& point) {
  fmiResultWriter(WriterCommand::BeginRow, w, point.time, 0, &point);
  declarations(w, m, &point);
  return fmiResultWriter(WriterCommand::WriteRow, w, point.time, 0, &point);
}

}  // namespace velkor

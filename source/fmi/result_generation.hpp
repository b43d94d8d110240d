// Internal result generation: an instance with `resultGenerationOn` writes
// its own trajectory file while it runs ("Aclass", "name", "description",
// "dataInfo", "data_1" and the growing "data_2", one row per result point).
//
// Points are buffered in a ring of up to ResultRingSize points and written
// ResultChunk at a time, so that a host that goes back in time can still
// take back points not yet written. The generator and its points come from
// the host's allocateMemory; the writer's file and trajectory from the C
// heap. A set-up that fails switches result generation off with a warning;
// later failures to write are reported once as a warning and the run goes
// on. None of these calls fails its caller.
#pragma once

#include <cstdint>

#include "files/amat_put.hpp"
#include "files/atraj.hpp"
#include "fmi/instance.hpp"

namespace velkor {

inline constexpr std::int32_t ResultRingSize = 384;
inline constexpr std::int32_t ResultChunk = 64;

// One result point: the time and copies of the instance's vectors, each
// array exactly as long as its vector (null for an empty one).
struct ResultPoint {
  double time;
  double* parameters;   // ndp
  double* states;       // nx
  double* derivatives;  // nx
  double* outputs;      // ny
  double* inputs;       // nu
  double* auxiliaries;  // nw
};

// The writer's commands; the numbers are part of the declaration interface
// through which a model could declare result variables (none does, so a
// result file holds the time only).
enum class WriterCommand : std::int32_t {
  Prepare = 1,         // default file name, cleared counts
  MakeTrajectory = 2,  // the trajectory and its matrices, sized by the declarations
  TimeEntry = 3,       // the first signal, "Time"
  CheckEntries = 4,    // every declared signal has its entry
  BeginConstants = 5,  // "data_1": its first row starts with the time
  OpenFile = 6,        // "data_1" completed, the file created with "data_2" growing
  BeginRow = 7,        // a "data_2" row starts with the point's time
  WriteRow = 8,        // the row is appended to the file
  Close = 9,           // the file finished and closed, the trajectory released
  Nothing = 10,
  Clear = 11,  // the writer cleared
};

// The state of the writer between its commands.
struct ResultWriter {
  WriterCommand lastCommand;
  const char* fileName;  // "dsres.mat" until the set-up names the file
  Atraj trajectory;
  AmatPutFile file;
  std::int32_t signals;          // signals in "name": the declared ones and the time
  std::int32_t constantColumns;  // declared columns of "data_1"
  std::int32_t constants;        // declared constants
  std::int32_t rowColumns;       // declared columns of "data_2"
  std::int32_t declaredEntries;  // signals entered so far
  std::int32_t fileOpen;
  double startTime;
  std::int32_t rowCounter;   // 0 to 10, then back to 0
  float* constantsRow;       // 2 x (constantColumns + 1), handed to the trajectory
  float* row;                // rowColumns + 1
  const ResultPoint* point;  // the point being written
};

// One per instance with result generation on (field `resultGenerator`).
struct ResultGenerator {
  ResultWriter writer;
  char* fileName;                       // the writer's name, from allocateMemory
  double lastStoredTime;                // newest buffered point; -1 when none
  double lastWrittenTime;               // newest point in the file; -1 at the start
  double duplicateWarningTime;          // lastWrittenTime at the last duplicate warning
  ResultPoint* points[ResultRingSize];  // every record exists from the set-up on
  std::int32_t allocatedPoints;         // leading points whose value arrays exist
  std::int32_t readIndex;               // oldest buffered point
  std::int32_t writeIndex;              // slot of the next point
  std::int32_t bufferedPoints;
  std::int32_t bufferFullWarned;
  std::int32_t writeFailureWarned;
  std::uint64_t gridCounter;  // index of the last output-grid point reached
};

// After a successful initial model call: the generator, the file and its
// first point. Named after the instance ("<name>_internal.mat", characters a
// file name cannot hold as '_'; "dres_internal" for an empty name), with the
// count of set-ups in the process before ".mat" from the second one on.
void fmiResultSetup(ModelInstance& instance);

// Offers the instance's current time and vectors as a result point. A point
// before (or, unless forced, at) the newest written time is dropped with a
// warning; one before buffered points drops them first. Co-simulation keeps
// unforced points on the output grid DUSER[OutputInterval] (no grid when it
// is not positive), Model Exchange those a tenth of the interval apart.
void fmiResultAddPoint(ModelInstance& instance, bool forced);

// Writes every buffered point (the host will not go back before them).
void fmiResultFlush(ModelInstance& instance);

// What the run's calls do at each of their result points: with result
// generation on, fmiResultAddPoint and, when `flush` (the host will not go
// back), fmiResultFlush; nothing otherwise.
void fmiResultRecord(ModelInstance& instance, bool forced, bool flush);

// A final point, every buffered point, the file closed, everything released;
// nothing without a generator.
void fmiResultClose(ModelInstance& instance);

// The writer's command interface; 0 done, 1 failed (printed to the standard
// error stream). The arrays are those of the point being written.
std::int32_t fmiResultWriter(WriterCommand command, ResultWriter& writer, double time,
                             double secondTime, const ResultPoint* point);
// Clear, declarations, prepare, declarations, make the trajectory.
std::int32_t fmiResultWriteHeader(ResultWriter& writer, ModelInstance& instance);
// The time entry, declarations, check, the constants row, declarations, open.
std::int32_t fmiResultBegin(ResultWriter& writer, ModelInstance& instance, double time,
                            double secondTime);
// One "data_2" row for `point`: begin, the model's declarations, write.
std::int32_t fmiResultWritePoint(ResultWriter& writer, ModelInstance& instance,
                                 const ResultPoint& point);

}  // namespace velkor

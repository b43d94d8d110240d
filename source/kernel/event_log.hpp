// The event log: "eventlog.txt", a semicolon-separated file in which every
// relation that changes during an event iteration leaves one line.
//
// Every operation is gated by the run settings of the running model call
// (IUSER[RunSettings] must have TraceEvents). The file is opened at most once
// per process and shared by all instances, as is the table of relation texts;
// both are guarded by one lock, taken only on the tracing path. Failure to
// open or allocate turns logging off; simulation goes on.
#pragma once

#include <cstdint>

namespace velkor {

// Codes of `EventLogWrite`.
enum EventLogCode : std::int32_t {
  EventLogDetail = -1,
  EventLogSummary = -2,
  EventLogInitialization = -3,
  EventLogTermination = -4,
  EventLogIterationFailed = -5,
  EventLogSuppressSummary = -6,
};

// Kinds of an event-log entry (bits in a summary).
enum EventLogKind : std::int32_t {
  EventKindTime = 1,
  EventKindInputTime = 2,
  EventKindRelation = 4,
  EventKindStateSelect = 8,
};

// What `detail` says of a time entry: the entry's text stands for it, or
// the time it was reached at, or the time it is still ahead of; any other
// value writes "Time event".
enum TimeEventDetail : std::int32_t {
  TimeDetailReached = 0,
  TimeDetailText = 1,
  TimeDetailAhead = -1,
};

// What `detail` says of a relation entry: its new result (false, or true for
// any value not listed), a new value, or the sign its crossing function took.
enum RelationDetail : std::int32_t {
  RelationDetailFalse = 0,
  RelationDetailTrue = 1,
  RelationDetailValue = 2,
  RelationDetailZero = 3,
  RelationDetailPositive = 4,
  RelationDetailNegative = 5,
};

// Keeps copies of the texts of relation `number` (from 1); texts registered
// once are never replaced.
void EventLogRegisterRelation(std::int32_t number, const char* expression, const char* crossing);
// One entry point for every write; `code` selects the action (positive: sets
// the iteration number).
void EventLogWrite(std::int32_t code, double time, std::int32_t kind, const char* text,
                   std::int32_t detail, double value);
// Closes the file and releases the table of texts (at unload); the log stays
// off for the rest of the process.
void EventLogClose();
// Copies `text` into `destination` (as large as the text) without its line
// breaks.
void CopyWithoutNewlines(char* destination, const char* text);

}  // namespace velkor

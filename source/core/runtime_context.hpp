// The runtime context: one process-wide record of runtime settings shared by
// every instance of a unit (the console-style message sink, the work arrays
// of the latest instantiation, the event-log state), and the rule by which
// runtime code finds the run settings of the model call that is running.
//
// The sink `MessageOut` writes to C streams or a callback; no unit sets them,
// so in every unit it prints nothing. Messages for the host go through the
// thread's MessageRoute instead (messages.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/lock.hpp"

namespace velkor {

struct EventLogTable;  // the event log's table of relation texts (kernel)

struct RuntimeContext {
  // The sink's settings: written by nobody while a unit runs.
  std::FILE* infoStream = nullptr;   // level 0 and any level but 1 and 2
  std::FILE* errorStream = nullptr;  // levels 1 and 2
  const char* sourceName = "?????";  // in headers and as the line prefix
  std::int32_t prefixMode = 0;       // non-zero: lines start "<sourceName> | "
  std::int32_t quietFlag = 0;        // non-zero: MessageOut prints nothing
  void (*messageCallback)(std::int32_t level, const char* text) = nullptr;

  // The event log's state; only the event log touches it, under eventLogLock.
  Lock eventLogLock;
  std::int32_t eventLogOpenTried = 0;
  std::FILE* eventLogFile = nullptr;
  std::int32_t eventLogIteration = 0;
  std::int32_t eventLogFailed = 0;
  std::int32_t eventLogLastFlush = 0;
  EventLogTable* eventLogTable = nullptr;

  // Work arrays of the most recent instantiation (a fallback only).
  std::atomic<double*> DUSER{nullptr};
  std::atomic<std::int32_t*> IUSER{nullptr};
};

// The process's one context.
RuntimeContext& TheRuntimeContext();

// The slots of the latest instantiation's work arrays (the FMI layer's
// setCurrentUserArrays and clearCurrentUserArrays write them through these).
void SetContextUserArrays(double* duser, std::int32_t* iuser);
// Clears the slots when they still name these arrays (their instance is
// being freed), so that no reader reaches released memory.
void ClearContextUserArrays(const double* duser, const std::int32_t* iuser);
double* ContextDuser();
std::int32_t* ContextIuser();

// The run settings of the model call that runs on this thread: the work
// arrays of the thread's current block, else the slots above. May be null.
std::int32_t* RunningIuser();
double* RunningDuser();

// Message levels of the sink.
enum MessageLevel : std::int32_t { LevelInformation = 0, LevelWarning = 1, LevelError = 2 };

// The sink: to the callback when set; else, unless quiet, to the level's
// stream (with the line prefix in prefix mode, otherwise echoed to standard
// output or error when that is another stream).
void MessageOut(std::int32_t level, const char* text);
// A warning or error header ("\n... Warning message from <sourceName>\n"),
// the text, then a line break (not for level 0).
void MessageWithHeader(std::int32_t level, const char* text);

// Counted texts: taken up to `length` characters or the terminator, trailing
// blanks removed (at least one character kept), cut to the stated widths
// (198, 178, 183, 183); the number is appended as " %G" or " %d". Level 0
// goes to the host's logger, others to MessageOut followed by a line break.
void CountedMessage(std::int32_t level, const char* text, std::int32_t length);
void CountedMessageReal(std::int32_t level, const char* text, const double* value,
                        std::int32_t length);
void CountedMessageInteger(std::int32_t level, const char* text, const std::int32_t* value,
                           std::int32_t length);
void CountedInfoInteger(const char* text, const std::int32_t* value, std::int32_t length);

}  // namespace velkor

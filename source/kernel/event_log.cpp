// The event log. Its file, its table of relation texts and the context's
// event-log fields are process-wide and shared by every instance of the
// unit, so every operation holds the context's event-log lock while it runs;
// the lock is taken only when tracing is on.
#include "kernel/event_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/c_locale.hpp"
#include "core/runtime_context.hpp"
#include "core/work_arrays.hpp"
#include "kernel/model.hpp"

namespace velkor {

// One per process, hanging from the runtime context.
struct EventLogTable {
  std::int32_t suppressSummary;
  std::int32_t linesSinceSummary;
  std::int32_t causesAvailable;  // the bifurcation columns are listed; nothing sets it
  char** expressionTexts;
  char** crossingTexts;
  std::int32_t registeredCount;
  std::int32_t relationCount;
  std::int32_t* relationStates;  // pairs: -1 a triggering side, 1 a side under the warning
  double* crossingValues;        // pairs: the residual of each side
  double timeEventTime;
  double inputTimeEventTime;
};

namespace {

constexpr const char* FileName = "eventlog.txt";

bool traceOn(std::int32_t bits) {
  const std::int32_t* iuser = RunningIuser();
  return iuser && (iuser[RunSettings] & bits) != 0;
}

EventLogTable* tableOf(RuntimeContext& c) {
  if (!c.eventLogTable) {
    c.eventLogTable = static_cast<EventLogTable*>(std::calloc(1, sizeof(EventLogTable)));
    if (c.eventLogTable) c.eventLogTable->relationCount = -1;
  }
  return c.eventLogTable;
}

// A newline-free copy on the C heap, or null.
char* copyWithoutNewlines(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (copy) CopyWithoutNewlines(copy, text);
  return copy;
}

// A text as the log writes it: without line breaks, or unfiltered when no
// copy can be made.
struct FilteredText {
  const char* raw;
  char* copy;
  explicit FilteredText(const char* text) : raw(text), copy(copyWithoutNewlines(text)) {}
  ~FilteredText() { std::free(copy); }
  FilteredText(const FilteredText&) = delete;
  FilteredText& operator=(const FilteredText&) = delete;
  const char* get() const { return copy ? copy : raw; }
};

// Opens the file and writes its header; tried once, a failure is told once.
void EventLogOpen(RuntimeContext& c) {
  if (!traceOn(TraceEvents | TraceInitialEvents) || c.eventLogOpenTried) return;
  if (!c.eventLogFile) c.eventLogFile = std::fopen(FileName, "w");
  c.eventLogOpenTried = 1;
  if (c.eventLogFile) {
    CLocaleFprintf(c.eventLogFile,
                   "Event iteration details;;;;Event summary;;;Triggering expression;;"
                   "Bifurcation warning\n"
                   "Iteration;Event type;Expression;Result;Time;Type(s) logged in dslog;"
                   "Iteration failed;Expression;Crossing;Expression;Crossing;Residual\n\n");
  } else {
    char message[1024];
    (void)std::snprintf(message, sizeof message, "Could not write to file \"%.400s\": %.400s.\n",
                        FileName, std::strerror(errno));  // both parts are cut to fit
    MessageWithHeader(LevelInformation, message);
  }
}

// The result column of a relation entry.
void relationResult(char (&result)[64], std::int32_t detail, double value) {
  switch (detail) {
    case RelationDetailFalse:
      std::strcpy(result, "false");
      break;
    case RelationDetailValue:
      (void)CLocaleSnprintf(result, sizeof result, "%.16g", value);  // a number fits
      break;
    case RelationDetailZero:
      std::strcpy(result, " == 0");
      break;
    case RelationDetailPositive:
      std::strcpy(result, " > 0");
      break;
    case RelationDetailNegative:
      std::strcpy(result, " < 0");
      break;
    default:
      std::strcpy(result, "true");
      break;
  }
}

void writeTimeDetail(std::FILE* f, std::int32_t it, const char* text, std::int32_t detail,
                     double value) {
  if (detail == TimeDetailText && text) {
    FilteredText t(text);
    CLocaleFprintf(f, "%d;%d;%.400s;\n", it, EventKindTime, t.get());
  } else if (detail == TimeDetailReached) {
    CLocaleFprintf(f, "%d;%d;time >= %.16g;\n", it, EventKindTime, value);
  } else if (detail == TimeDetailAhead) {
    CLocaleFprintf(f, "%d;%d;time < %.16g;\n", it, EventKindTime, value);
  } else {
    CLocaleFprintf(f, "%d;%d;Time event;\n", it, EventKindTime);
  }
}

void writeDetail(RuntimeContext& c, std::int32_t kind, const char* text, std::int32_t detail,
                 double value) {
  std::FILE* f = c.eventLogFile;
  const std::int32_t it = c.eventLogIteration;
  switch (kind) {
    case EventKindTime:
      writeTimeDetail(f, it, text, detail, value);
      break;
    case EventKindInputTime:
      CLocaleFprintf(f, "%d;%d;Input time event;\n", it, EventKindInputTime);
      break;
    case EventKindRelation:
      if (text) {
        char result[64];
        relationResult(result, detail, value);
        FilteredText t(text);
        CLocaleFprintf(f, "%d;%d;%s;%s\n", it, EventKindRelation, t.get(), result);
      }
      break;
    case EventKindStateSelect:
      if (text) {
        FilteredText t(text);
        CLocaleFprintf(f, ";%d;State select;%s\n", EventKindStateSelect, t.get());
      }
      break;
    default:
      break;
  }
}

const char* textOr(char** texts, std::int32_t i) {
  return texts && texts[i] ? texts[i] : "Not available";
}

// The two sides of a relation's pair in the table of states: -1 marks a
// side that triggered the event, 1 a side under the bifurcation warning.
constexpr std::int32_t TriggeringSide = -1;
constexpr std::int32_t WarnedSide = 1;

std::int32_t sideOf(const EventLogTable& t, std::int32_t relation, std::int32_t side) {
  return t.relationStates[2 * relation + side];
}

bool triggered(const EventLogTable& t, std::int32_t i) {
  return sideOf(t, i, 0) == TriggeringSide || sideOf(t, i, 1) == TriggeringSide;
}

// The left column: what triggered the event.
std::vector<std::string> triggeringCauses(const EventLogTable& t, std::int32_t kind) {
  std::vector<std::string> rows;
  if (kind & EventKindStateSelect) rows.emplace_back(";;;;;;;Step event;");
  if (kind & EventKindTime) rows.emplace_back(";;;;;;;Time event;");
  if (kind & EventKindInputTime) rows.emplace_back(";;;;;;;Input time event;");
  for (std::int32_t i = 0; t.relationStates && i < t.relationCount; ++i) {
    if (!triggered(t, i)) continue;
    char row[1024];
    (void)CLocaleSnprintf(row, sizeof row, ";;;;;;;%.400s;%.400s", textOr(t.expressionTexts, i),
                          textOr(t.crossingTexts, i));  // both texts are cut to fit
    rows.emplace_back(row);
  }
  return rows;
}

// The mean residual of the warned sides of relation i; empty without values.
void meanResidual(char (&residual)[64], const EventLogTable& t, std::int32_t i) {
  residual[0] = '\0';
  if (!t.crossingValues) return;
  double sum = 0;
  std::int32_t count = 0;
  for (std::int32_t s = 0; s < 2; ++s) {
    if (sideOf(t, i, s) == WarnedSide) {
      sum += t.crossingValues[2 * i + s];
      ++count;
    }
  }
  (void)CLocaleSnprintf(residual, sizeof residual, "%.16g", sum / count);  // a number fits
}

// The right column: what the bifurcation warning lists.
std::vector<std::string> warnedCauses(const EventLogTable& t, std::int32_t kind) {
  std::vector<std::string> rows;
  if (kind & EventKindStateSelect) {
    rows.emplace_back("Not supported;;");
    return rows;
  }
  if (!t.causesAvailable) return rows;
  char row[1024];
  if (t.timeEventTime >= 0 && !(kind & EventKindTime)) {
    (void)CLocaleSnprintf(row, sizeof row, "Time event;;%.16g", t.timeEventTime);
    rows.emplace_back(row);
  }
  if (t.inputTimeEventTime >= 0 && !(kind & EventKindInputTime)) {
    (void)CLocaleSnprintf(row, sizeof row, "Input time event;;%.16g", t.inputTimeEventTime);
    rows.emplace_back(row);
  }
  for (std::int32_t i = 0; t.relationStates && i < t.relationCount; ++i) {
    const bool warned = sideOf(t, i, 0) == WarnedSide || sideOf(t, i, 1) == WarnedSide;
    if (!warned || triggered(t, i)) continue;
    char residual[64];
    meanResidual(residual, t, i);
    (void)CLocaleSnprintf(row, sizeof row, "%.400s;%.400s;%s", textOr(t.expressionTexts, i),
                          textOr(t.crossingTexts, i), residual);  // cut to fit
    rows.emplace_back(row);
  }
  return rows;
}

// The causes of a summary: two columns of rows, the triggering causes on the
// left and the relations under the bifurcation warning on the right.
void writeCauses(RuntimeContext& c, EventLogTable& t, std::int32_t kind) {
  const std::vector<std::string> left = triggeringCauses(t, kind), right = warnedCauses(t, kind);
  for (std::size_t r = 0; r < left.size() || r < right.size(); ++r) {
    const bool hasLeft = r < left.size();
    if (hasLeft) CLocaleFprintf(c.eventLogFile, "%s", left[r].c_str());
    if (r < right.size()) {
      CLocaleFprintf(c.eventLogFile, "%s%s", hasLeft ? ";" : ";;;;;;;;;", right[r].c_str());
    }
    CLocaleFprintf(c.eventLogFile, "\n");
  }
  if (t.relationStates)
    std::memset(t.relationStates, 0, 2 * sizeof(std::int32_t) * t.relationCount);
  t.timeEventTime = t.inputTimeEventTime = -1.0;
  CLocaleFprintf(c.eventLogFile, "\n");
}

void writeSummary(RuntimeContext& c, EventLogTable& t, std::int32_t code, double time,
                  std::int32_t kind, std::int32_t detail) {
  if (!(t.suppressSummary && t.linesSinceSummary == 0) && c.eventLogFile) {
    std::FILE* f = c.eventLogFile;
    if (code == EventLogSummary) {
      CLocaleFprintf(f, ";;;;%.16g;%d;%d\n", time, kind, c.eventLogFailed);
    } else if (code == EventLogInitialization) {
      CLocaleFprintf(
          f, detail ? ";;;;%.16g;Initialization;%d\n" : ";;;;%.16g;Initialization (off);%d\n", time,
          c.eventLogFailed);
    } else {
      CLocaleFprintf(f, ";;;;%.16g;Termination;%d\n", time, c.eventLogFailed);
    }
    writeCauses(c, t, kind);
  }
}

}  // namespace

void CopyWithoutNewlines(char* destination, const char* text) {
  for (; *text; ++text) {
    if (*text != '\n' && *text != '\r') *destination++ = *text;
  }
  *destination = '\0';
}

void EventLogRegisterRelation(std::int32_t number, const char* expression, const char* crossing) {
  if (!traceOn(TraceEvents) || number < 1 || !expression || !crossing) return;
  RuntimeContext& c = TheRuntimeContext();
  LockHold hold(c.eventLogLock);
  EventLogTable* t = tableOf(c);
  if (!t) return;
  if (t->relationCount < 0) t->relationCount = theModel.shape.nrel;
  if (t->registeredCount >= t->relationCount || number > t->relationCount) return;
  const std::size_t n = static_cast<std::size_t>(t->relationCount);
  if (!t->expressionTexts) t->expressionTexts = static_cast<char**>(std::calloc(n, sizeof(char*)));
  if (!t->crossingTexts) t->crossingTexts = static_cast<char**>(std::calloc(n, sizeof(char*)));
  if (!t->expressionTexts || !t->crossingTexts) {
    t->registeredCount = t->relationCount;  // registration stops for good
    return;
  }
  char*& e = t->expressionTexts[number - 1];
  char*& x = t->crossingTexts[number - 1];
  bool stored = false;
  if (!e) stored = (e = copyWithoutNewlines(expression)) != nullptr;
  if (!x) stored = ((x = copyWithoutNewlines(crossing)) != nullptr) || stored;
  if (stored) t->registeredCount += 1;
}

void EventLogClose() {
  RuntimeContext& c = TheRuntimeContext();
  LockHold hold(c.eventLogLock);
  // The log is a record for the user: when it cannot be completed there is
  // no one left to tell, as this runs when the unit goes.
  if (c.eventLogFile) (void)std::fclose(c.eventLogFile);
  c.eventLogFile = nullptr;
  c.eventLogOpenTried = 1;
  // The table goes with the unit: after an unload nothing would reach it.
  if (EventLogTable* t = c.eventLogTable) {
    for (std::int32_t i = 0; i < t->relationCount; ++i) {
      if (t->expressionTexts) std::free(t->expressionTexts[i]);
      if (t->crossingTexts) std::free(t->crossingTexts[i]);
    }
    std::free(t->expressionTexts);
    std::free(t->crossingTexts);
    std::free(t->relationStates);
    std::free(t->crossingValues);
    std::free(t);
    c.eventLogTable = nullptr;
  }
}

void EventLogWrite(std::int32_t code, double time, std::int32_t kind, const char* text,
                   std::int32_t detail, double value) {
  if (!traceOn(TraceEvents)) return;
  RuntimeContext& c = TheRuntimeContext();
  LockHold hold(c.eventLogLock);
  if (code > 0) {
    c.eventLogIteration = code;
    return;
  }
  if (!c.eventLogOpenTried) {
    EventLogOpen(c);
    c.eventLogFailed = 0;
  }
  EventLogTable* t = tableOf(c);
  switch (code) {
    case EventLogDetail:
      if (c.eventLogFile) writeDetail(c, kind, text, detail, value);
      if (t) t->linesSinceSummary += 1;
      break;
    case EventLogSummary:
    case EventLogInitialization:
    case EventLogTermination:
      if (t) writeSummary(c, *t, code, time, kind, detail);
      break;
    case EventLogIterationFailed:
      c.eventLogFailed = 1;
      break;
    case EventLogSuppressSummary:
      if (t) t->suppressSummary = 1;
      break;
    default:
      break;
  }
  if (code != EventLogSuppressSummary && t) t->suppressSummary = 0;
  if (code == EventLogSummary || code == EventLogInitialization || code == EventLogTermination) {
    c.eventLogIteration = 0;
    c.eventLogFailed = 0;
    if (t) {
      t->linesSinceSummary = 0;
      t->causesAvailable = 0;
    }
    if (c.eventLogFile) {
      const auto now = static_cast<std::int32_t>(std::time(nullptr));
      if (now >= c.eventLogLastFlush + 1) {
        // Only keeps the file current for a reader; the close writes the rest.
        (void)std::fflush(c.eventLogFile);
        c.eventLogLastFlush = now;
      }
    }
  }
}

}  // namespace velkor

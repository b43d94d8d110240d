// The process-wide runtime context, the run-settings rule and the message
// sink with its header and counted-text forms.
#include "core/runtime_context.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/thread_state.hpp"

namespace velkor {

RuntimeContext& TheRuntimeContext() {
  static RuntimeContext context;
  return context;
}

void SetContextUserArrays(double* duser, std::int32_t* iuser) {
  RuntimeContext& c = TheRuntimeContext();
  c.DUSER.store(duser);
  c.IUSER.store(iuser);
}

void ClearContextUserArrays(const double* duser, const std::int32_t* iuser) {
  RuntimeContext& c = TheRuntimeContext();
  double* expectedDuser = const_cast<double*>(duser);
  c.DUSER.compare_exchange_strong(expectedDuser, nullptr);
  std::int32_t* expectedIuser = const_cast<std::int32_t*>(iuser);
  c.IUSER.compare_exchange_strong(expectedIuser, nullptr);
}

double* ContextDuser() { return TheRuntimeContext().DUSER.load(); }

std::int32_t* ContextIuser() { return TheRuntimeContext().IUSER.load(); }

std::int32_t* RunningIuser() {
  const InstanceModelData* block = CurrentInstance();
  if (block && block->iuser) return block->iuser;
  return ContextIuser();
}

double* RunningDuser() {
  const InstanceModelData* block = CurrentInstance();
  if (block && block->duser) return block->duser;
  return ContextDuser();
}

namespace {

std::FILE* streamOf(const RuntimeContext& c, std::int32_t level) {
  return (level == LevelWarning || level == LevelError) ? c.errorStream : c.infoStream;
}

// Whether MessageOut would write anything at this level; lets callers skip
// formatting when the sink is closed, as it is in every unit.
bool sinkOpen(std::int32_t level) {
  const RuntimeContext& c = TheRuntimeContext();
  if (c.messageCallback) return true;
  return !c.quietFlag && streamOf(c, level);
}

// A message that cannot be written has nowhere else to go, so the results
// of these writes are not looked at.
void put(const char* text, std::FILE* stream) { (void)std::fputs(text, stream); }

void writePrefixed(std::FILE* stream, const char* prefix, const char* text) {
  put(prefix, stream);
  put(" | ", stream);
  for (const char* p = text; *p; ++p) {
    (void)std::fputc(*p, stream);
    if (*p == '\n' && p[1] != '\0') {
      put(prefix, stream);
      put(" | ", stream);
    }
  }
}

// The counted text: up to `length` characters or the terminator, trailing
// blanks dropped (one character kept), at most `limit` characters.
std::size_t keptLength(const char* text, std::int32_t length, std::size_t limit) {
  if (!text || length <= 0) return 0;
  std::size_t n = strnlen(text, static_cast<std::size_t>(length));
  while (n > 1 && text[n - 1] == ' ') --n;
  return std::min(n, limit);
}

// Copies the kept part of a counted text into `line`; returns its length.
std::size_t copyKept(char* line, const char* text, std::int32_t length, std::size_t limit) {
  const std::size_t n = keptLength(text, length, limit);
  if (n) std::memcpy(line, text, n);
  line[n] = '\0';
  return n;
}

void sendCounted(std::int32_t level, const char* line) {
  if (level == LevelInformation) {
    RuntimeMessage(line);
    return;
  }
  MessageOut(level, line);
  MessageOut(level, "\n");
}

bool countedWanted(std::int32_t level) {
  return level == LevelInformation ? MessageWanted(MessageKind::Information) : sinkOpen(level);
}

// A counted line holds the kept text and one number: the text is cut so that
// the number (" %G" at most 25 characters, " %d" at most 12) still fits.
constexpr std::size_t CountedLineSize = 208;
constexpr std::size_t CountedTextLimit = 198;
constexpr std::size_t CountedTextBeforeReal = 178;
constexpr std::size_t CountedTextBeforeInteger = 183;

void appendNumber(char* at, std::size_t room, double value) {
  (void)std::snprintf(at, room, " %G", value);
}
void appendNumber(char* at, std::size_t room, std::int32_t value) {
  (void)std::snprintf(at, room, " %d", value);
}

template <class Number>
void sendCountedNumber(std::int32_t level, const char* text, const Number* value,
                       std::int32_t length, std::size_t limit) {
  if (!countedWanted(level)) return;
  char line[CountedLineSize];
  const std::size_t n = copyKept(line, text, length, limit);
  if (value) appendNumber(line + n, sizeof line - n, *value);
  sendCounted(level, line);
}

}  // namespace

void MessageOut(std::int32_t level, const char* text) {
  const RuntimeContext& c = TheRuntimeContext();
  if (!text) text = "";
  if (c.messageCallback) {
    c.messageCallback(level, text);
    return;
  }
  if (c.quietFlag) return;
  std::FILE* stream = streamOf(c, level);
  if (!stream) return;
  if (c.prefixMode) {
    writePrefixed(stream, c.sourceName ? c.sourceName : "", text);
    return;
  }
  put(text, stream);
  std::FILE* echo = level == LevelInformation ? stdout : stderr;
  if (stream != echo) put(text, echo);
}

void MessageWithHeader(std::int32_t level, const char* text) {
  if (!sinkOpen(level)) return;
  const RuntimeContext& c = TheRuntimeContext();
  const char* source = c.sourceName ? c.sourceName : "";
  if (level == LevelWarning || level == LevelError) {
    char header[512];
    // A source name too long for the header is cut; the header still says
    // what follows.
    (void)CLocaleSnprintf(header, sizeof header, "\n... %s message from %s\n",
                          level == LevelWarning ? "Warning" : "Error", source);
    MessageOut(level, header);
  }
  MessageOut(level, text);
  if (level != LevelInformation) MessageOut(level, "\n");
}

void CountedMessage(std::int32_t level, const char* text, std::int32_t length) {
  if (!countedWanted(level)) return;
  char line[CountedLineSize];
  copyKept(line, text, length, CountedTextLimit);
  sendCounted(level, line);
}

void CountedMessageReal(std::int32_t level, const char* text, const double* value,
                        std::int32_t length) {
  sendCountedNumber(level, text, value, length, CountedTextBeforeReal);
}

void CountedMessageInteger(std::int32_t level, const char* text, const std::int32_t* value,
                           std::int32_t length) {
  sendCountedNumber(level, text, value, length, CountedTextBeforeInteger);
}

void CountedInfoInteger(const char* text, const std::int32_t* value, std::int32_t length) {
  sendCountedNumber(LevelInformation, text, value, length, CountedTextBeforeInteger);
}

}  // namespace velkor

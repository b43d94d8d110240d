// The process-wide runtime context, the run-settings rule and the message
// sink with its header and counted-text forms.
#include "core/runtime_context.hpp"

#include <algorithm>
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

void writePrefixed(std::FILE* stream, const char* prefix, const char* text) {
  std::fputs(prefix, stream);
  std::fputs(" | ", stream);
  for (const char* p = text; *p; ++p) {
    std::fputc(*p, stream);
    if (*p == '\n' && p[1] != '\0') {
      std::fputs(prefix, stream);
      std::fputs(" | ", stream);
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
  std::fputs(text, stream);
  std::FILE* echo = level == LevelInformation ? stdout : stderr;
  if (stream != echo) std::fputs(text, echo);
}

void MessageWithHeader(std::int32_t level, const char* text) {
  if (!sinkOpen(level)) return;
  const RuntimeContext& c = TheRuntimeContext();
  const char* source = c.sourceName ? c.sourceName : "";
  char header[512];
  if (level == LevelWarning) {
    CLocaleSnprintf(header, sizeof header, "\n... Warning message from %s\n", source);
    MessageOut(level, header);
  } else if (level == LevelError) {
    CLocaleSnprintf(header, sizeof header, "\n... Error message from %s\n", source);
    MessageOut(level, header);
  }
  MessageOut(level, text);
  if (level != LevelInformation) MessageOut(level, "\n");
}

void CountedMessage(std::int32_t level, const char* text, std::int32_t length) {
  if (!countedWanted(level)) return;
  char line[208];
  copyKept(line, text, length, 198);
  sendCounted(level, line);
}

void CountedMessageReal(std::int32_t level, const char* text, const double* value,
                        std::int32_t length) {
  if (!countedWanted(level)) return;
  char line[208];
  const std::size_t n = copyKept(line, text, length, 178);
  if (value) std::snprintf(line + n, sizeof line - n, " %G", *value);
  sendCounted(level, line);
}

void CountedMessageInteger(std::int32_t level, const char* text, const std::int32_t* value,
                           std::int32_t length) {
  if (!countedWanted(level)) return;
  char line[208];
  const std::size_t n = copyKept(line, text, length, 183);
  if (value) std::snprintf(line + n, sizeof line - n, " %d", *value);
  sendCounted(level, line);
}

void CountedInfoInteger(const char* text, const std::int32_t* value, std::int32_t length) {
  if (!MessageWanted(MessageKind::Information)) return;
  char line[208];
  const std::size_t n = copyKept(line, text, length, 183);
  if (value) std::snprintf(line + n, sizeof line - n, " %d", *value);
  RuntimeMessage(line);
}

}  // namespace velkor

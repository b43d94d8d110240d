// Messages to the host's logger, the pending-text prefix, and the bridge from
// the runtime's message route to the instance whose model call runs.

#include "fmi/logging.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fmi/paths.hpp"

namespace velkor {

namespace {

constexpr std::size_t RuntimeTextSize = 4096;

bool dropped(const ModelInstance& instance, fmi2Status status) {
  return status == fmi2OK && !instance.loggingOn;
}

// The host prints the text as a printf format: each '%' goes out twice.
void deliver(const fmi2CallbackFunctions* functions, const char* instanceName, fmi2Status status,
             const char* category, const char* text) {
  if (!functions || !functions->logger) return;
  char escaped[2 * LogTextLimit + 1];
  std::size_t out = 0;
  for (const char* c = text; *c != '\0' && out + 2 < sizeof escaped; ++c) {
    escaped[out++] = *c;
    if (*c == '%') escaped[out++] = '%';
  }
  escaped[out] = '\0';
  functions->logger(functions->componentEnvironment, instanceName ? instanceName : "", status,
                    category ? category : "", escaped);
}

__attribute__((format(printf, 5, 0))) void logFormatted(ModelInstance& instance,
                                                        const char* instanceName, fmi2Status status,
                                                        const char* category, const char* format,
                                                        std::va_list arguments) {
  char text[LogTextLimit + 1];
  std::size_t pending = static_cast<std::size_t>(instance.pendingEnd - instance.pendingMessage);
  if (pending > PendingMessageLimit) pending = 0;  // an uninitialised record: no pending text
  std::memcpy(text, instance.pendingMessage, pending);
  text[pending] = '\0';
  // A message longer than the limit is cut.
  (void)std::vsnprintf(text + pending, sizeof text - pending, format, arguments);
  deliver(instance.functions, instanceName, status, category, text);
  instance.pendingEnd = instance.pendingMessage;
  instance.pendingMessage[0] = '\0';
}

void routeDeliver(void* context, MessageKind kind, const char* text) {
  fmiForwardRuntimeMessage(*static_cast<ModelInstance*>(context), text, true, kind);
}

void routeDefer(void* context, const char* text) {
  fmiForwardRuntimeMessage(*static_cast<ModelInstance*>(context), text, false,
                           MessageKind::Information);
}

}  // namespace

void fmiLogMessage(ModelInstance& instance, const char* instanceName, fmi2Status status,
                   const char* category, const char* format, ...) {
  if (dropped(instance, status)) return;
  std::va_list arguments;
  va_start(arguments, format);
  logFormatted(instance, instanceName, status, category, format, arguments);
  va_end(arguments);
}

void fmiLog(ModelInstance& instance, fmi2Status status, const char* format, ...) {
  if (dropped(instance, status)) return;
  std::va_list arguments;
  va_start(arguments, format);
  logFormatted(instance, instance.instanceName, status, "", format, arguments);
  va_end(arguments);
}

void fmiLogTo(const fmi2CallbackFunctions& functions, const char* instanceName, fmi2Status status,
              const char* format, ...) {
  char text[LogTextLimit + 1];
  std::va_list arguments;
  va_start(arguments, format);
  (void)std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  deliver(&functions, instanceName, status, "", text);
}

void fmiAppendPendingMessage(ModelInstance& instance, fmi2Status status, const char* format, ...) {
  if (dropped(instance, status)) return;
  std::size_t pending = static_cast<std::size_t>(instance.pendingEnd - instance.pendingMessage);
  if (pending > PendingMessageLimit) pending = 0;
  const std::size_t space = PendingMessageLimit - pending;
  std::va_list arguments;
  va_start(arguments, format);
  char* at = instance.pendingMessage + pending;
  const int written = std::vsnprintf(at, space + 1, format, arguments);
  va_end(arguments);
  if (written <= 0 || static_cast<std::size_t>(written) > space) {
    instance.pendingEnd = instance.pendingMessage;
    instance.pendingMessage[0] = '\0';
    return;
  }
  instance.pendingEnd = at + written;
}

char* fmiCopyInstanceName(const fmi2CallbackFunctions& functions, const char* name) {
  const char* source = name ? name : "<NULL>";
  const std::size_t length = strnlen(source, InstanceNameLimit);
  char* copy = static_cast<char*>(functions.allocateMemory(length + 1, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, source, length);
  copy[length] = '\0';
  return copy;
}

void fmiForwardRuntimeMessage(ModelInstance& instance, const char* text, bool immediate,
                              MessageKind kind) {
  const fmi2Status status = kind == MessageKind::Information ? fmi2OK
                            : kind == MessageKind::Warning   ? fmi2Warning
                                                             : fmi2Error;
  if (dropped(instance, status) || !text) return;
  // '#' marks variable references in logger texts; a literal one is "##".
  char escaped[RuntimeTextSize];
  std::size_t out = 0;
  for (const char* c = text; *c != '\0' && out < RuntimeTextSize - 1; ++c) {
    escaped[out++] = *c;
    if (*c == '#' && out < RuntimeTextSize - 1) escaped[out++] = '#';
  }
  escaped[out] = '\0';
  if (immediate)
    fmiLogMessage(instance, instance.instanceName, status, "", "%s", escaped);
  else
    fmiAppendPendingMessage(instance, status, "%s", escaped);
}

MessageRoute fmiMessageRoute(ModelInstance& instance) {
  MessageRoute route;
  route.deliver = &routeDeliver;
  route.context = &instance;
  route.defer = &routeDefer;
  route.dropInformation = instance.loggingOn == 0;
  route.resourcesFolder = [] { return resourcesPath(nullptr); };
  return route;
}

}  // namespace velkor

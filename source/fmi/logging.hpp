// Every text that leaves a unit: the FMI layer's messages through
// `fmiLogMessage`, and runtime and model messages through the message route
// that `fmiCallModel` installs for the instance whose call runs on the
// calling thread.
//
// A message with status fmi2OK is dropped when logging is off, before
// anything is formatted. The host's logger takes a printf format, so every
// '%' of a text is doubled on the way out.
#pragma once

#include "core/thread_state.hpp"
#include "fmi/instance.hpp"

namespace velkor {

inline constexpr std::size_t LogTextLimit = 1023;  // characters of one message

// Formats one message behind the pending text and passes it to the host's
// logger with `instanceName` and `category`; then clears the pending text.
void fmiLogMessage(ModelInstance& instance, const char* instanceName, fmi2Status status,
                   const char* category, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The usual form: the instance's own name and an empty category.
void fmiLog(ModelInstance& instance, fmi2Status status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// One message straight to the logger of a callback record, with neither an
// instance's pending text nor its logging switch (so for statuses above
// fmi2OK only): for a message about an instance that another host owns or
// that does not exist yet. A null instanceName reaches the host as "".
void fmiLogTo(const fmi2CallbackFunctions& functions, const char* instanceName, fmi2Status status,
              const char* format, ...) __attribute__((format(printf, 4, 5)));

// Adds formatted text to the pending text, which goes in front of the next
// message; text that does not fit discards the whole pending text.
void fmiAppendPendingMessage(ModelInstance& instance, fmi2Status status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A copy of the name (at most InstanceNameLimit characters; "<NULL>" for
// none) made with the host's allocateMemory, or null.
char* fmiCopyInstanceName(const fmi2CallbackFunctions& functions, const char* name);

// Passes a runtime message to `instance`: kind Information as fmi2OK,
// Warning as fmi2Warning, Error as fmi2Error; every '#' doubled. Deferred
// messages become pending text.
void fmiForwardRuntimeMessage(ModelInstance& instance, const char* text, bool immediate,
                              MessageKind kind);

// The route that sends the runtime's messages of the calling thread to
// `instance` (installed around each model call).
MessageRoute fmiMessageRoute(ModelInstance& instance);

}  // namespace velkor

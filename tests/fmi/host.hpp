// A small FMI 2.0 host for the tests: loads a built unit by path, resolves
// its 44 functions, records every logger call (status, category, text as a
// host prints it) and counts the blocks of its allocator, which can be told
// to fail at its n-th call.
#pragma once

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmi/fmi2.hpp"

namespace testhost {

// Where the built units are: UNIT_DIR/<name>.so.
inline std::string unitPath(const std::string& name) {
  return std::string(UNIT_DIR) + "/" + name + ".so";
}

// The 44 functions of one loaded unit. The library stays loaded until the
// record is destroyed.
struct Unit {
  void* handle = nullptr;
#define TESTHOST_FUNCTION(name) decltype(&::name) name = nullptr
  TESTHOST_FUNCTION(fmi2GetTypesPlatform);
  TESTHOST_FUNCTION(fmi2GetVersion);
  TESTHOST_FUNCTION(fmi2SetDebugLogging);
  TESTHOST_FUNCTION(fmi2Instantiate);
  TESTHOST_FUNCTION(fmi2FreeInstance);
  TESTHOST_FUNCTION(fmi2SetupExperiment);
  TESTHOST_FUNCTION(fmi2EnterInitializationMode);
  TESTHOST_FUNCTION(fmi2ExitInitializationMode);
  TESTHOST_FUNCTION(fmi2Terminate);
  TESTHOST_FUNCTION(fmi2Reset);
  TESTHOST_FUNCTION(fmi2GetReal);
  TESTHOST_FUNCTION(fmi2GetInteger);
  TESTHOST_FUNCTION(fmi2GetBoolean);
  TESTHOST_FUNCTION(fmi2GetString);
  TESTHOST_FUNCTION(fmi2SetReal);
  TESTHOST_FUNCTION(fmi2SetInteger);
  TESTHOST_FUNCTION(fmi2SetBoolean);
  TESTHOST_FUNCTION(fmi2SetString);
  TESTHOST_FUNCTION(fmi2GetFMUstate);
  TESTHOST_FUNCTION(fmi2SetFMUstate);
  TESTHOST_FUNCTION(fmi2FreeFMUstate);
  TESTHOST_FUNCTION(fmi2SerializedFMUstateSize);
  TESTHOST_FUNCTION(fmi2SerializeFMUstate);
  TESTHOST_FUNCTION(fmi2DeSerializeFMUstate);
  TESTHOST_FUNCTION(fmi2GetDirectionalDerivative);
  TESTHOST_FUNCTION(fmi2EnterEventMode);
  TESTHOST_FUNCTION(fmi2NewDiscreteStates);
  TESTHOST_FUNCTION(fmi2EnterContinuousTimeMode);
  TESTHOST_FUNCTION(fmi2CompletedIntegratorStep);
  TESTHOST_FUNCTION(fmi2SetTime);
  TESTHOST_FUNCTION(fmi2SetContinuousStates);
  TESTHOST_FUNCTION(fmi2GetDerivatives);
  TESTHOST_FUNCTION(fmi2GetEventIndicators);
  TESTHOST_FUNCTION(fmi2GetContinuousStates);
  TESTHOST_FUNCTION(fmi2GetNominalsOfContinuousStates);
  TESTHOST_FUNCTION(fmi2SetRealInputDerivatives);
  TESTHOST_FUNCTION(fmi2GetRealOutputDerivatives);
  TESTHOST_FUNCTION(fmi2DoStep);
  TESTHOST_FUNCTION(fmi2CancelStep);
  TESTHOST_FUNCTION(fmi2GetStatus);
  TESTHOST_FUNCTION(fmi2GetRealStatus);
  TESTHOST_FUNCTION(fmi2GetIntegerStatus);
  TESTHOST_FUNCTION(fmi2GetBooleanStatus);
  TESTHOST_FUNCTION(fmi2GetStringStatus);
#undef TESTHOST_FUNCTION

  explicit Unit(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot load unit: ") + dlerror());
#define TESTHOST_RESOLVE(name) resolve(name, #name)
    TESTHOST_RESOLVE(fmi2GetTypesPlatform);
    TESTHOST_RESOLVE(fmi2GetVersion);
    TESTHOST_RESOLVE(fmi2SetDebugLogging);
    TESTHOST_RESOLVE(fmi2Instantiate);
    TESTHOST_RESOLVE(fmi2FreeInstance);
    TESTHOST_RESOLVE(fmi2SetupExperiment);
    TESTHOST_RESOLVE(fmi2EnterInitializationMode);
    TESTHOST_RESOLVE(fmi2ExitInitializationMode);
    TESTHOST_RESOLVE(fmi2Terminate);
    TESTHOST_RESOLVE(fmi2Reset);
    TESTHOST_RESOLVE(fmi2GetReal);
    TESTHOST_RESOLVE(fmi2GetInteger);
    TESTHOST_RESOLVE(fmi2GetBoolean);
    TESTHOST_RESOLVE(fmi2GetString);
    TESTHOST_RESOLVE(fmi2SetReal);
    TESTHOST_RESOLVE(fmi2SetInteger);
    TESTHOST_RESOLVE(fmi2SetBoolean);
    TESTHOST_RESOLVE(fmi2SetString);
    TESTHOST_RESOLVE(fmi2GetFMUstate);
    TESTHOST_RESOLVE(fmi2SetFMUstate);
    TESTHOST_RESOLVE(fmi2FreeFMUstate);
    TESTHOST_RESOLVE(fmi2SerializedFMUstateSize);
    TESTHOST_RESOLVE(fmi2SerializeFMUstate);
    TESTHOST_RESOLVE(fmi2DeSerializeFMUstate);
    TESTHOST_RESOLVE(fmi2GetDirectionalDerivative);
    TESTHOST_RESOLVE(fmi2EnterEventMode);
    TESTHOST_RESOLVE(fmi2NewDiscreteStates);
    TESTHOST_RESOLVE(fmi2EnterContinuousTimeMode);
    TESTHOST_RESOLVE(fmi2CompletedIntegratorStep);
    TESTHOST_RESOLVE(fmi2SetTime);
    TESTHOST_RESOLVE(fmi2SetContinuousStates);
    TESTHOST_RESOLVE(fmi2GetDerivatives);
    TESTHOST_RESOLVE(fmi2GetEventIndicators);
    TESTHOST_RESOLVE(fmi2GetContinuousStates);
    TESTHOST_RESOLVE(fmi2GetNominalsOfContinuousStates);
    TESTHOST_RESOLVE(fmi2SetRealInputDerivatives);
    TESTHOST_RESOLVE(fmi2GetRealOutputDerivatives);
    TESTHOST_RESOLVE(fmi2DoStep);
    TESTHOST_RESOLVE(fmi2CancelStep);
    TESTHOST_RESOLVE(fmi2GetStatus);
    TESTHOST_RESOLVE(fmi2GetRealStatus);
    TESTHOST_RESOLVE(fmi2GetIntegerStatus);
    TESTHOST_RESOLVE(fmi2GetBooleanStatus);
    TESTHOST_RESOLVE(fmi2GetStringStatus);
#undef TESTHOST_RESOLVE
  }
  ~Unit() {
    if (handle) dlclose(handle);
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

 private:
  template <typename F>
  void resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function) throw std::runtime_error(std::string("unit lacks ") + name);
  }
};

// The allocator of the callback record: calloc with a count of live blocks,
// and a failure at the n-th call when `failAt` is n (0: never fails).
// Process-wide, because the callbacks carry no context.
struct Allocator {
  static inline long live = 0;
  static inline long calls = 0;
  static inline long failAt = 0;

  static void reset(long failAtCall = 0) {
    calls = 0;
    failAt = failAtCall;
  }
  static void* allocate(std::size_t count, std::size_t size) {
    ++calls;
    if (failAt > 0 && calls == failAt) return nullptr;
    void* block = std::calloc(count, size);
    if (block) ++live;
    return block;
  }
  static void release(void* block) {
    if (!block) return;
    --live;
    std::free(block);
  }
};

struct Message {
  std::string instance;
  fmi2Status status;
  std::string category;
  std::string text;  // as printed: the logger's format applied
};

// One host: its callback record (logger, allocator) and the messages it got.
struct Host {
  std::vector<Message> messages;
  fmi2CallbackFunctions callbacks{};

  Host() {
    callbacks.logger = &Host::log;
    callbacks.allocateMemory = &Allocator::allocate;
    callbacks.freeMemory = &Allocator::release;
    callbacks.stepFinished = nullptr;
    callbacks.componentEnvironment = this;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Does any message contain `part` (with `status`, when given)?
  bool saw(const std::string& part) const {
    for (const Message& m : messages)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }
  bool saw(const std::string& part, fmi2Status status) const {
    for (const Message& m : messages)
      if (m.status == status && m.text.find(part) != std::string::npos) return true;
    return false;
  }
  // Messages at or above `status`.
  std::size_t countAtLeast(fmi2Status status) const {
    std::size_t n = 0;
    for (const Message& m : messages) n += m.status >= status ? 1 : 0;
    return n;
  }
  std::string all() const {
    std::string text;
    for (const Message& m : messages) text += "[" + std::to_string(m.status) + "] " + m.text + "\n";
    return text;
  }

  __attribute__((format(printf, 5, 6))) static void log(fmi2ComponentEnvironment environment,
                                                         fmi2String instanceName,
                                                         fmi2Status status, fmi2String category,
                                                         fmi2String message, ...) {
    Host& host = *static_cast<Host*>(environment);
    std::va_list arguments;
    va_start(arguments, message);
    char text[8192];
    std::vsnprintf(text, sizeof text, message, arguments);
    va_end(arguments);
    host.messages.push_back(
        {instanceName ? instanceName : "(null)", status, category ? category : "(null)", text});
  }
};

// The GUID of a unit, as a host without the model description finds it: the
// refusal of a wrong GUID names the expected one.
inline std::string unitGuid(Unit& unit) {
  Host host;
  fmi2Component c =
      unit.fmi2Instantiate("probe", fmi2ModelExchange, "?", nullptr, &host.callbacks, 0, 0);
  if (c) unit.fmi2FreeInstance(c);
  const std::string mark = ", expected ";
  for (const Message& m : host.messages) {
    std::size_t at = m.text.find(mark);
    if (at != std::string::npos) return m.text.substr(at + mark.size());
  }
  throw std::runtime_error("unit named no GUID");
}

}  // namespace testhost

// A small FMI 2.0 host for the tests: loads a built unit by path, resolves
// its 44 functions, records every logger call (status, category, text as a
// host prints it) and counts the blocks of its allocator, which can be told
// to fail at its n-th call.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmi/fmi2.hpp"
#include "platform/library_loading.hpp"

// The interface by its name, for the names of parameterised tests. fmi2Type
// is an enumeration of the global namespace, where the test framework looks
// for its printer.
inline const char* typeName(fmi2Type type) {
  return type == fmi2ModelExchange ? "ModelExchange"
                                   : (type == fmi2CoSimulation ? "CoSimulation" : "unknown");
}
inline void PrintTo(fmi2Type type, std::ostream* out) { *out << typeName(type); }

namespace testhost {

// Where the built units are: UNIT_DIR/<name>.so (.dll on Windows).
inline std::string unitPath(const std::string& name) {
  return std::string(UNIT_DIR) + "/" + name + velkor::SharedLibrarySuffix;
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
    handle = velkor::LoadSharedLibrary(path.c_str(), nullptr);
    if (!handle) throw std::runtime_error("cannot load unit: " + path);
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
  ~Unit() { velkor::FreeSharedLibrary(handle); }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

 private:
  template <typename F>
  void resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(velkor::SharedLibrarySymbol(handle, name));
    if (!function) throw std::runtime_error(std::string("unit lacks ") + name);
  }
};

// The allocator of the callback record: calloc with a count of live blocks,
// and a failure at the n-th call when `failAt` is n (0: never fails).
// Process-wide, because the callbacks carry no context; atomic, because
// hosts on several threads share it.
struct Allocator {
  static inline std::atomic<long> live = 0;
  static inline std::atomic<long> calls = 0;
  static inline std::atomic<long> failAt = 0;

  static void reset(long failAtCall = 0) {
    calls = 0;
    failAt = failAtCall;
  }
  static void* allocate(std::size_t count, std::size_t size) {
    const long call = ++calls;
    if (failAt > 0 && call == failAt) return nullptr;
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
  // Messages that contain `part`.
  std::size_t count(const std::string& part) const {
    std::size_t n = 0;
    for (const Message& m : messages) n += m.text.find(part) != std::string::npos ? 1 : 0;
    return n;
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
                                                        fmi2String instanceName, fmi2Status status,
                                                        fmi2String category, fmi2String message,
                                                        ...) {
    Host& host = *static_cast<Host*>(environment);
    // A unit may report to this host from another host's thread.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    std::va_list arguments;
    va_start(arguments, message);
    char text[8192];
    std::vsnprintf(text, sizeof text, message, arguments);
    va_end(arguments);
    host.messages.push_back(
        {instanceName ? instanceName : "(null)", status, category ? category : "(null)", text});
  }
};

// Value references as the units encode them: level << 28 | category << 24 |
// index (the model description lists the same numbers).
constexpr fmi2ValueReference reference(unsigned level, unsigned category, unsigned index) {
  return level << 28 | category << 24 | index;
}
constexpr fmi2ValueReference parameterRef(unsigned i) { return reference(0, 1, i); }
constexpr fmi2ValueReference stateRef(unsigned i) { return reference(0, 2, i); }
constexpr fmi2ValueReference derivativeRef(unsigned i) { return reference(2, 3, i); }
constexpr fmi2ValueReference outputRef(unsigned i) { return reference(1, 4, i); }
constexpr fmi2ValueReference inputRef(unsigned i) { return reference(0, 5, i); }
constexpr fmi2ValueReference auxiliaryRef(unsigned i) { return reference(3, 6, i); }
constexpr fmi2ValueReference timeRef = 0xFFFFFFFFu;

// The numbers that are not finite, which a host may not hand in.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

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

// Each unit by name, loaded once per test program and kept loaded, and its
// GUID, asked once.
inline Unit& unitNamed(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Unit>> units;
  auto& unit = units[name];
  if (!unit) unit = std::make_unique<Unit>(unitPath(name));
  return *unit;
}

inline const std::string& guidOf(const std::string& name) {
  static std::map<std::string, std::string> guids;
  auto& guid = guids[name];
  if (guid.empty()) guid = unitGuid(unitNamed(name));
  return guid;
}

// One instance of a unit, freed with the record.
struct Instance {
  Unit& unit;
  fmi2Component c = nullptr;

  Instance(Unit& u, Host& host, fmi2Type type, const std::string& guid, const char* name = "test",
           const char* resources = nullptr, fmi2Boolean loggingOn = fmi2False)
      : unit(u) {
    c = unit.fmi2Instantiate(name, type, guid.c_str(), resources, &host.callbacks, fmi2False,
                             loggingOn);
  }
  ~Instance() {
    if (c) unit.fmi2FreeInstance(c);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  double real(fmi2ValueReference vr) {
    double v = 0;
    unit.fmi2GetReal(c, &vr, 1, &v);
    return v;
  }
  fmi2Status setReal(fmi2ValueReference vr, double v) { return unit.fmi2SetReal(c, &vr, 1, &v); }
};

// Event iteration of a Model Exchange host: new discrete states until none
// are needed (at most `limit` rounds). The last event info is returned.
inline fmi2EventInfo iterateEvent(Instance& i, int limit = 50) {
  fmi2EventInfo info{};
  info.newDiscreteStatesNeeded = fmi2True;
  for (int n = 0; n < limit && info.newDiscreteStatesNeeded && !info.terminateSimulation; ++n)
    if (i.unit.fmi2NewDiscreteStates(i.c, &info) > fmi2Warning) break;
  return info;
}

// A Model Exchange run of a model without continuous states, as a host runs
// it: initialisation, then from time event to time event up to `stopTime`.
// After each event iteration the values of `recorded` are appended to the
// result, and `feedback` (when given) maps them to the value of input 0.
// With `viaEventMode` false the host calls fmi2NewDiscreteStates straight
// from continuous-time mode, which FMI allows for such models.
struct RunOptions {
  double stopTime = 10;
  std::vector<fmi2ValueReference> recorded;
  double (*feedback)(const std::vector<double>& recorded) = nullptr;
  bool viaEventMode = true;
};

inline std::vector<double> runTimeEvents(Instance& i, const RunOptions& o) {
  Unit& u = i.unit;
  std::vector<double> result, values(o.recorded.size());
  auto record = [&](double t) {
    u.fmi2GetReal(i.c, o.recorded.data(), o.recorded.size(), values.data());
    result.push_back(t);
    result.insert(result.end(), values.begin(), values.end());
    if (o.feedback) i.setReal(inputRef(0), o.feedback(values));
  };
  if (u.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0) != fmi2OK ||
      u.fmi2EnterInitializationMode(i.c) != fmi2OK || u.fmi2ExitInitializationMode(i.c) != fmi2OK)
    return result;
  fmi2EventInfo info = iterateEvent(i);
  record(0);
  u.fmi2EnterContinuousTimeMode(i.c);
  for (int events = 0; events < 100000 && info.nextEventTimeDefined && !info.terminateSimulation;
       ++events) {
    const double t = info.nextEventTime;
    if (t > o.stopTime) break;
    u.fmi2SetTime(i.c, t);
    fmi2Boolean enter = 0, terminate = 0;
    u.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate);
    if (o.viaEventMode) u.fmi2EnterEventMode(i.c);
    info = iterateEvent(i);
    record(t);
    u.fmi2EnterContinuousTimeMode(i.c);
  }
  return result;
}

// A Model Exchange run of a model with nx states and nz event indicators:
// explicit Euler steps of `h`,
// shortened to meet announced time events, and an event wherever an event
// indicator changed sign over a step. Records (time, recorded values, states)
// after every step.
inline std::vector<double> runWithStates(Instance& i, std::size_t nx, std::size_t nz,
                                         double stopTime, double h,
                                         const std::vector<fmi2ValueReference>& recorded) {
  Unit& u = i.unit;
  std::vector<double> result, values(recorded.size());
  if (u.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0) != fmi2OK ||
      u.fmi2EnterInitializationMode(i.c) != fmi2OK || u.fmi2ExitInitializationMode(i.c) != fmi2OK)
    return result;
  std::vector<double> x(nx), dx(nx), z(nz), zBefore(nz);
  auto record = [&](double t) {
    u.fmi2GetReal(i.c, recorded.data(), recorded.size(), values.data());
    u.fmi2GetContinuousStates(i.c, x.data(), nx);
    result.push_back(t);
    result.insert(result.end(), values.begin(), values.end());
    result.insert(result.end(), x.begin(), x.end());
  };
  fmi2EventInfo info = iterateEvent(i);
  u.fmi2EnterContinuousTimeMode(i.c);
  record(0);
  u.fmi2GetEventIndicators(i.c, zBefore.data(), nz);
  double t = 0;
  for (int steps = 0; steps < 1000000 && t < stopTime && !info.terminateSimulation; ++steps) {
    double next = t + h;
    const bool timeEvent = info.nextEventTimeDefined && info.nextEventTime <= next;
    if (timeEvent) next = info.nextEventTime;
    u.fmi2GetContinuousStates(i.c, x.data(), nx);
    u.fmi2GetDerivatives(i.c, dx.data(), nx);
    for (std::size_t k = 0; k < nx; ++k) x[k] += (next - t) * dx[k];
    t = next;
    u.fmi2SetTime(i.c, t);
    u.fmi2SetContinuousStates(i.c, x.data(), nx);
    u.fmi2GetEventIndicators(i.c, z.data(), nz);
    bool stateEvent = false;
    for (std::size_t k = 0; k < nz; ++k) stateEvent |= (z[k] > 0) != (zBefore[k] > 0);
    fmi2Boolean enter = 0, terminate = 0;
    u.fmi2CompletedIntegratorStep(i.c, fmi2True, &enter, &terminate);
    if (timeEvent || stateEvent || enter) {
      u.fmi2EnterEventMode(i.c);
      info = iterateEvent(i);
      u.fmi2EnterContinuousTimeMode(i.c);
      u.fmi2GetEventIndicators(i.c, z.data(), nz);
    }
    zBefore = z;
    record(t);
  }
  return result;
}

// A Co-Simulation run: communication steps of `h` to `stopTime`, recording
// (time, recorded values) after each; `feedback` as for runTimeEvents.
inline std::vector<double> runCoSimulation(
    Instance& i, double stopTime, double h, const std::vector<fmi2ValueReference>& recorded,
    double (*feedback)(const std::vector<double>&) = nullptr) {
  Unit& u = i.unit;
  std::vector<double> result, values(recorded.size());
  if (u.fmi2SetupExperiment(i.c, 0, 0, 0, 1, stopTime) != fmi2OK ||
      u.fmi2EnterInitializationMode(i.c) != fmi2OK || u.fmi2ExitInitializationMode(i.c) != fmi2OK)
    return result;
  const int steps = static_cast<int>(stopTime / h + 0.5);
  for (int n = 0; n <= steps; ++n) {
    const double t = n * h;
    u.fmi2GetReal(i.c, recorded.data(), recorded.size(), values.data());
    result.push_back(t);
    result.insert(result.end(), values.begin(), values.end());
    if (feedback) i.setReal(inputRef(0), feedback(values));
    if (n < steps && u.fmi2DoStep(i.c, t, h, fmi2True) != fmi2OK) break;
  }
  return result;
}

}  // namespace testhost

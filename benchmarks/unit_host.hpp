// The host side of the benchmarks: a built unit loaded by path with the
// functions a co-simulation master calls, and the callback record it hands
// to the unit. The allocator counts calls and bytes (live and at peak), so
// that a measurement can say what an instance took from the host; the
// logger keeps a count of warnings and worse and prints them.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <string>

#include "fmi/fmi2.hpp"

namespace bench {

// The functions of one loaded unit; the library stays loaded while the
// record lives. `loaded` is false (and every function null) when the unit
// was not built or lacks a function.
struct Unit {
  void* handle = nullptr;
  bool loaded = false;
  decltype(&::fmi2Instantiate) instantiate = nullptr;
  decltype(&::fmi2FreeInstance) freeInstance = nullptr;
  decltype(&::fmi2SetupExperiment) setupExperiment = nullptr;
  decltype(&::fmi2EnterInitializationMode) enterInitializationMode = nullptr;
  decltype(&::fmi2ExitInitializationMode) exitInitializationMode = nullptr;
  decltype(&::fmi2Terminate) terminate = nullptr;
  decltype(&::fmi2GetReal) getReal = nullptr;
  decltype(&::fmi2SetReal) setReal = nullptr;
  decltype(&::fmi2DoStep) doStep = nullptr;
  decltype(&::fmi2GetFMUstate) getFMUstate = nullptr;
  decltype(&::fmi2SetFMUstate) setFMUstate = nullptr;
  decltype(&::fmi2FreeFMUstate) freeFMUstate = nullptr;

  explicit Unit(const std::string& path);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
};

// Where the built units are: <unit folder>/<name>.so. The folder is the
// build's own unless another was set (a build of the units with symbols,
// for a profiler).
std::string unitPath(const std::string& name);
void setUnitFolder(const std::string& folder);

// The GUID of a unit, as a host without the model description finds it: a
// wrong GUID is refused with a message that names the expected one. Empty
// when the unit named none.
std::string unitGuid(Unit& unit);

// A logger's message with its arguments, cut to 4095 characters.
std::string formatMessage(const char* message, std::va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Process-wide counters of the host's allocator (the callbacks carry no
// context). Every block carries its size in a header in front of it.
struct HostMemory {
  static inline std::atomic<long> calls{0};
  static inline std::atomic<long> liveBytes{0};
  static inline std::atomic<long> peakBytes{0};
  static void* allocate(std::size_t count, std::size_t size);
  static void release(void* block);
};

// The callback record of one host; it must outlive the instances made with
// it. Warnings and worse are counted and printed to the standard error.
struct Host {
  fmi2CallbackFunctions callbacks{};
  std::atomic<long> complaints{0};
  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
};

// Value references as the units encode them: level << 28 | category << 24 |
// index.
constexpr fmi2ValueReference reference(unsigned level, unsigned category, unsigned index) {
  return level << 28 | category << 24 | index;
}
constexpr fmi2ValueReference parameterRef(unsigned i) { return reference(0, 1, i); }
constexpr fmi2ValueReference outputRef(unsigned i) { return reference(1, 4, i); }
constexpr fmi2ValueReference inputRef(unsigned i) { return reference(0, 5, i); }

}  // namespace bench

// Loading a unit, its GUID, the counting allocator and the logger.

#include "unit_host.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/library_loading.hpp"

namespace bench {

namespace {

// `F` is deduced from the member passed in, so the symbol is cast to that function's declared
// type. Nothing checks that the library's function really has it.
template <typename F>
bool resolve(void* handle, F& function, const char* name) {
  function = reinterpret_cast<F>(velkor::SharedLibrarySymbol(handle, name));
  return function != nullptr;
}

// The header in front of every block of the host's allocator: its size,
// padded so that the block keeps the alignment of calloc.
constexpr std::size_t BlockHeader = 16;

__attribute__((format(printf, 5, 6))) void logMessage(fmi2ComponentEnvironment environment,
                                                      fmi2String instanceName, fmi2Status status,
                                                      fmi2String, fmi2String message, ...) {
  // Messages with status OK are neither counted nor printed.
  if (status == fmi2OK) return;
  Host& host = *static_cast<Host*>(environment);
  ++host.complaints;
  // One lock for all hosts in the process, so that the three writes of a message stay together
  // when instances on several threads complain at once.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::va_list arguments;
  va_start(arguments, message);
  std::fprintf(stderr, "[%s, status %d] ", instanceName ? instanceName : "", status);
  std::vfprintf(stderr, message, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
}

// Collects the one message that names the expected GUID.
struct GuidProbe {
  std::string guid;
};

__attribute__((format(printf, 5, 6))) void probeMessage(fmi2ComponentEnvironment environment,
                                                        fmi2String, fmi2Status, fmi2String,
                                                        fmi2String message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  const std::string text = formatMessage(message, arguments);
  va_end(arguments);
  // Everything after the mark is taken as the GUID: "..., expected {ab}" gives "{ab}". A message
  // without the mark leaves the result as it was.
  const std::string mark = ", expected ";
  if (const std::size_t at = text.find(mark); at != std::string::npos)
    static_cast<GuidProbe*>(environment)->guid = text.substr(at + mark.size());
}

}  // namespace

std::string formatMessage(const char* message, std::va_list arguments) {
  char text[4096];
  // `vsnprintf` ends the text with a null even when it cuts it. It also uses up `arguments`, so a
  // caller must not read them again.
  const int length = std::vsnprintf(text, sizeof text, message, arguments);
  return length < 0 ? std::string() : std::string(text);
}

Unit::Unit(const std::string& path) {
  handle = velkor::LoadSharedLibrary(path.c_str(), nullptr);
  if (!handle) return;
  // The chain stops at the first missing function. Pointers found before it stay set, so test
  // `loaded` and not a single pointer.
  loaded = resolve(handle, instantiate, "fmi2Instantiate") &&
           resolve(handle, freeInstance, "fmi2FreeInstance") &&
           resolve(handle, setupExperiment, "fmi2SetupExperiment") &&
           resolve(handle, enterInitializationMode, "fmi2EnterInitializationMode") &&
           resolve(handle, exitInitializationMode, "fmi2ExitInitializationMode") &&
           resolve(handle, terminate, "fmi2Terminate") && resolve(handle, getReal, "fmi2GetReal") &&
           resolve(handle, setReal, "fmi2SetReal") && resolve(handle, doStep, "fmi2DoStep") &&
           resolve(handle, getFMUstate, "fmi2GetFMUstate") &&
           resolve(handle, setFMUstate, "fmi2SetFMUstate") &&
           resolve(handle, freeFMUstate, "fmi2FreeFMUstate");
}

Unit::~Unit() { velkor::FreeSharedLibrary(handle); }

namespace {
std::string& unitFolder() {
  static std::string folder = UNIT_DIR;
  return folder;
}
}  // namespace

// Affects only paths formed afterwards, so it belongs before the first `loadedUnit`.
void setUnitFolder(const std::string& folder) { unitFolder() = folder; }

std::string unitPath(const std::string& name) {
  return unitFolder() + "/" + name + velkor::SharedLibrarySuffix;
}

std::string unitGuid(Unit& unit) {
  GuidProbe probe;
  fmi2CallbackFunctions callbacks{probeMessage, HostMemory::allocate, HostMemory::release, nullptr,
                                  &probe};
  // "?" is wrong on purpose, to provoke the refusal that `probeMessage` reads. Logging is off, so
  // this relies on the unit reporting a refusal regardless.
  fmi2Component c =
      unit.instantiate("probe", fmi2CoSimulation, "?", nullptr, &callbacks, fmi2False, fmi2False);
  if (c) unit.freeInstance(c);
  return probe.guid;
}

void* HostMemory::allocate(std::size_t count, std::size_t size) {
  ++calls;
  // Refuses a request whose product plus header would not fit in `size_t`; otherwise a wrapped
  // size would yield a block that is too small. Testing `size` first avoids a division by zero.
  if (size != 0 && count > (SIZE_MAX - BlockHeader) / size) return nullptr;
  const std::size_t bytes = count * size;
  // `calloc` zeroes the block, as the FMI allocation callback must.
  auto* block = static_cast<unsigned char*>(std::calloc(1, bytes + BlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  // Only the requested bytes count: 100 doubles add 800, although 816 are taken from the heap.
  const long live = liveBytes += static_cast<long>(bytes);
  long peak = peakBytes.load();
  // A failed exchange reloads `peak`, so the loop ends once this thread has stored its value or
  // another has recorded one at least as high.
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return block + BlockHeader;
}

void HostMemory::release(void* block) {
  if (!block) return;
  // Steps back to the header that `allocate` wrote, so only pointers from there may be passed in.
  unsigned char* start = static_cast<unsigned char*>(block) - BlockHeader;
  std::size_t bytes = 0;
  std::memcpy(&bytes, start, sizeof bytes);
  liveBytes -= static_cast<long>(bytes);
  std::free(start);
}

Host::Host() {
  callbacks.logger = logMessage;
  callbacks.allocateMemory = HostMemory::allocate;
  callbacks.freeMemory = HostMemory::release;
  callbacks.stepFinished = nullptr;
  // The logger casts this pointer back to `Host`, so the object must stay at its address.
  callbacks.componentEnvironment = this;
}

}  // namespace bench

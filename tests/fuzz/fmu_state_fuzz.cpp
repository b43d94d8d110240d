// libFuzzer target of state images: the fixture unit, its runtime compiled
// in, read an image, take up the state and step, as a host drives it.
//
// Three genuine images are made once (a transport run with its delay ring
// in use, an event run, and a Model Exchange run). The first input byte
// picks one and says whether the rest of the input is the image itself or
// a list of edits of it; the second picks the instance (interface, fresh or
// running) and whether the image is read into a new state or over an
// existing one. An edit writes 1, 2, 4 or 8 bytes, raw or one of a table of
// telling values, into the head and values, the head of the model data
// block, its tables, or anywhere; a last byte may cut the image.
//
// What must hold: a refused read leaves an existing state as it was and
// hands out no new one; an accepted state's own image is accepted again;
// the state can be set and stepped; every block of the host's memory is
// returned. The sanitizers watch everything else.
//
// The amount of simulated work stays the host's, as in every host: it puts
// back the parameters of its run after taking up a state, keeps the grid
// step, grid counter, event-time scale and homotopy step of its run in the
// image, and steps only within a moderate span of time, so that a long run
// is a fault and never a host asking for endless ticks. Nothing else is
// spared.

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/model_data.hpp"
#include "core/work_arrays.hpp"
#include "files/parcel.hpp"
#include "fixture/fixture.hpp"
#include "fmi/fmi2.hpp"
#include "fmi/instance.hpp"
#include "kernel/delay_buffers.hpp"
#include "kernel/model.hpp"

namespace {

using Image = std::vector<fmi2Byte>;

void fault() { __builtin_trap(); }

// The host: a logger that formats every message and shows none, and an
// allocator that counts its live blocks.
long liveBlocks = 0;

void* allocate(std::size_t count, std::size_t size) {
  void* block = std::calloc(count, size);
  if (block) ++liveBlocks;
  return block;
}

void release(void* block) {
  if (!block) return;
  --liveBlocks;
  std::free(block);
}

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String format,
                 ...) __attribute__((format(printf, 5, 6)));
void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String format,
                 ...) {
  char text[1100];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
}

const fmi2CallbackFunctions callbacks = {quietLogger, allocate, release, nullptr, nullptr};

// parcel's reports, formatted and not shown.
int quietReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
int quietReport(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return 0;
}
const velkor::parcel_hooks parcelHooks = {quietReport, std::malloc,          std::realloc,
                                          std::free,   velkor::parcel_fatal, 0};

fmi2Component instantiate(fmi2Type type) {
  return fmi2Instantiate("fuzz", type, velkor::theModel.guid, nullptr, &callbacks, fmi2False,
                         fmi2False);
}

constexpr fmi2ValueReference parameter(velkor::fixture::Parameter p) {
  return 1u << 24 | static_cast<fmi2ValueReference>(p);
}
constexpr fmi2ValueReference InputU = 5u << 24 | velkor::fixture::InputU;

constexpr fmi2ValueReference TimeReference = 0xFFFFFFFFu;

void setReal(fmi2Component c, fmi2ValueReference vr, double value) {
  fmi2SetReal(c, &vr, 1, &value);
}

// Parameters are the host's to choose, as hostile as it likes through
// fmi2SetReal; a sample interval of 1e-300 is a host asking for endless
// ticks, not a fault. So after taking up a state the host puts back the
// parameters it ran with, and picks the fixture's scenario (its switch
// between test behaviours) and first parameter from the input.
constexpr double FirstParameters[] = {4.0, 0.5, 0.0, 2.0, 11.0, 1e-3};
constexpr int ParameterCount = velkor::fixture::ParameterCount;
using Parameters = std::array<double, ParameterCount>;

void chooseParameters(fmi2Component c, const Parameters& ran, std::uint8_t choice) {
  for (int k = 0; k < ParameterCount; ++k)
    setReal(c, parameter(static_cast<velkor::fixture::Parameter>(k)), ran[k]);
  setReal(c, parameter(velkor::fixture::ScenarioNumber),
          choice % (velkor::fixture::TerminateAtEdge + 1));
  setReal(c, parameter(velkor::fixture::P1), FirstParameters[choice % std::size(FirstParameters)]);
}

// Nor does a host step far from the start: a clock would count its ticks
// up to there one by one.
constexpr double LongestSpan = 1e4;

bool start(fmi2Component c) {
  return fmi2SetupExperiment(c, 0, 0, 0, 0, 0) == fmi2OK &&
         fmi2EnterInitializationMode(c) == fmi2OK && fmi2ExitInitializationMode(c) == fmi2OK;
}

double timeOf(fmi2Component c) {
  double t = 0;
  fmi2GetReal(c, &TimeReference, 1, &t);
  return t;
}

Image imageOf(fmi2Component c, fmi2FMUstate state) {
  std::size_t size = 0;
  if (fmi2SerializedFMUstateSize(c, state, &size) != fmi2OK) return {};
  Image bytes(size);
  if (fmi2SerializeFMUstate(c, state, bytes.data(), size) != fmi2OK) return {};
  return bytes;
}

// One step as a host takes it: a communication step, or the calls of an
// integrator step and an event under Model Exchange.
void stepOnce(fmi2Component c, fmi2Type type) {
  const double t = timeOf(c);
  if (type == fmi2CoSimulation) {
    fmi2DoStep(c, t, 0.1, fmi2True);
    return;
  }
  double x[velkor::fixture::StateCount] = {}, dx[velkor::fixture::StateCount] = {};
  double z[2 * velkor::fixture::RelationCount] = {};
  fmi2GetContinuousStates(c, x, velkor::fixture::StateCount);
  fmi2GetDerivatives(c, dx, velkor::fixture::StateCount);
  for (int k = 0; k < velkor::fixture::StateCount; ++k) x[k] += 0.1 * dx[k];
  fmi2SetTime(c, t + 0.1);
  fmi2SetContinuousStates(c, x, velkor::fixture::StateCount);
  fmi2GetEventIndicators(c, z, 2 * velkor::fixture::RelationCount);
  fmi2Boolean enter = 0, terminate = 0;
  fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate);
  fmi2EnterEventMode(c);
  fmi2EventInfo info{};
  for (int n = 0; n < 3; ++n) fmi2NewDiscreteStates(c, &info);
  fmi2EnterContinuousTimeMode(c);
}

// A genuine image: the fixture in a scenario, run for a while.
Image genuine(fmi2Type type, velkor::fixture::Scenario scenario, Parameters& ran) {
  fmi2Component c = instantiate(type);
  if (!c) fault();
  setReal(c, parameter(velkor::fixture::ScenarioNumber), scenario);
  setReal(c, parameter(velkor::fixture::P1), 4.0);
  setReal(c, parameter(velkor::fixture::Interval), 0.125);
  setReal(c, parameter(velkor::fixture::EventTime), 0.8);
  if (!start(c)) fault();
  if (type == fmi2ModelExchange) {
    fmi2EventInfo info{};
    for (int n = 0; n < 3; ++n) fmi2NewDiscreteStates(c, &info);
    fmi2EnterContinuousTimeMode(c);
  }
  for (int n = 0; n < 6; ++n) {
    setReal(c, InputU, 0.4 * n);
    stepOnce(c, type);
  }
  for (int k = 0; k < ParameterCount; ++k) {
    const fmi2ValueReference vr = parameter(static_cast<velkor::fixture::Parameter>(k));
    if (fmi2GetReal(c, &vr, 1, &ran[k]) != fmi2OK) fault();
  }
  fmi2FMUstate state = nullptr;
  if (fmi2GetFMUstate(c, &state) != fmi2OK) fault();
  Image image = imageOf(c, state);
  if (image.empty()) fault();
  fmi2FreeFMUstate(c, &state);
  fmi2FreeInstance(c);
  return image;
}

// Where the values that set the amount of work of one step stand: the
// image ends in ..., the grid counter (U), the next result time (f), a switch
// (i), DUSER (5 f), IUSER slots (11 i) and the block's size (u32) before the
// block itself.
constexpr std::size_t DuserBack = 4 + 11 * 4 + 5 * 8;
constexpr std::size_t GridCounterBack = DuserBack + 4 + 8 + 8;

struct Seed {
  Image image;
  std::size_t blockStart;  // the first byte of the model data block
  Parameters parameters;   // those of the run
};

const std::vector<Seed>& seeds() {
  static const std::vector<Seed> made = [] {
    const std::size_t block = velkor::fmiModelDataSize();
    const std::size_t delays = 2 * sizeof(double) * velkor::Buffersize;
    std::vector<Seed> all;
    const std::pair<fmi2Type, velkor::fixture::Scenario> runs[] = {
        {fmi2CoSimulation, velkor::fixture::Transport},
        {fmi2CoSimulation, velkor::fixture::Events},
        {fmi2ModelExchange, velkor::fixture::Events}};
    for (const auto& [type, scenario] : runs) {
      Seed seed{};
      seed.image = genuine(type, scenario, seed.parameters);
      if (seed.image.size() < block + delays + GridCounterBack) fault();
      seed.blockStart = seed.image.size() - delays - block;
      // The block's size stands before it.
      std::uint32_t stated = 0;
      std::memcpy(&stated, &seed.image[seed.blockStart - 4], 4);
      if (stated != block) fault();
      all.push_back(std::move(seed));
    }
    return all;
  }();
  return made;
}

// Reads the input from the front.
struct Reader {
  const std::uint8_t* data;
  std::size_t left;
  bool has(std::size_t n) const { return left >= n; }
  std::uint64_t take(std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < n && left > 0; ++k, --left) value = value << 8 | *data++;
    return value;
  }
};

constexpr std::uint32_t Telling32[] = {0,
                                       1,
                                       0xFFFFFFFFu,
                                       0x7FFFFFFFu,
                                       0x80000000u,
                                       7,
                                       8,
                                       25,
                                       26,
                                       velkor::Buffersize - 1,
                                       velkor::Buffersize,
                                       velkor::Buffersize + 1,
                                       500,
                                       1024,
                                       0x10000};
constexpr double Telling64[] = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                1e-300,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                1e100,
                                0.125,
                                2147483648.0,
                                9.3e18};

void edit(Image& image, const Seed& seed, Reader& input) {
  const std::uint8_t kind = static_cast<std::uint8_t>(input.take(1));
  const std::size_t width = std::size_t{1} << ((kind >> 2) & 3);
  const std::uint64_t offset = input.take(3);
  const std::size_t head = sizeof(velkor::InstanceModelData);
  const std::size_t block = velkor::fmiModelDataSize();
  std::size_t at = 0;
  switch (kind & 3) {
    case 0:  // the image head and the values before the block
      at = offset % seed.blockStart;
      break;
    case 1:  // the head of the block
      at = seed.blockStart + offset % head;
      break;
    case 2:  // the tables of the block
      at = seed.blockStart + head + offset % (block > head ? block - head : 1);
      break;
    default:
      at = offset % image.size();
      break;
  }
  unsigned char bytes[8] = {};
  if ((kind & 0x10) != 0 && width == 4) {
    const std::uint32_t value = Telling32[input.take(1) % std::size(Telling32)];
    std::memcpy(bytes, &value, 4);
  } else if ((kind & 0x10) != 0 && width == 8) {
    const double value = Telling64[input.take(1) % std::size(Telling64)];
    std::memcpy(bytes, &value, 8);
  } else {
    const std::uint64_t value = input.take(width);
    std::memcpy(bytes, &value, width);
  }
  for (std::size_t k = 0; k < width && at + k < image.size(); ++k) image[at + k] = bytes[k];
}

// A grid step of 1e-300 or an event-time scale of 1e300 is a step of
// endless grid points or clock ticks, which a host asking for them gets
// too (both follow from parameters), and a homotopy step of 1e-300 one of
// endless evaluations; the host keeps these as its run left them, and
// everything else of the image stays as the input made it.
void keepTheAmountOfWork(Image& image, const Seed& seed) {
  const auto keep = [&](std::size_t back, std::size_t size) {
    const std::size_t at = seed.blockStart - back;
    if (at + size <= image.size()) std::memcpy(&image[at], &seed.image[at], size);
  };
  keep(GridCounterBack, sizeof(std::uint64_t));
  keep(DuserBack - velkor::FixedStepSize * sizeof(double), sizeof(double));
  keep(DuserBack - velkor::EventTimeScale * sizeof(double), sizeof(double));
  const std::size_t homotopyStep = offsetof(velkor::InstanceModelData, lambdaStep);
  if (seed.blockStart + homotopyStep + sizeof(double) <= image.size())
    std::memcpy(&image[seed.blockStart + homotopyStep], &seed.image[seed.blockStart + homotopyStep],
                sizeof(double));
}

Image imageFrom(const Seed& seed, bool raw, Reader& input) {
  Image image = seed.image;
  if (raw) {
    // The input is written over the front of the image.
    for (std::size_t k = 0; input.has(1) && k < image.size(); ++k)
      image[k] = static_cast<fmi2Byte>(input.take(1));
  } else {
    while (input.has(5)) edit(image, seed, input);
    if (input.has(1)) image.resize(image.size() * input.take(1) / 256);
  }
  keepTheAmountOfWork(image, seed);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  velkor::parcel_set_hooks(&parcelHooks);
  const std::vector<Seed>& all = seeds();
  const Seed& seed = all[data[0] % all.size()];
  const bool raw = (data[0] & 0x80) != 0;
  const fmi2Type type = (data[1] & 1) != 0 ? fmi2ModelExchange : fmi2CoSimulation;
  const bool running = (data[1] & 2) != 0;
  const bool overExisting = (data[1] & 4) != 0;
  Reader input{data + 2, size - 2};
  const Image image = imageFrom(seed, raw, input);

  const long baseline = liveBlocks;
  fmi2Component c = instantiate(type);
  if (!c) fault();
  if (running && !start(c)) fault();
  fmi2FMUstate state = nullptr;
  Image before;
  if (overExisting) {
    if (fmi2GetFMUstate(c, &state) != fmi2OK) fault();
    before = imageOf(c, state);
    if (before.empty()) fault();
  }
  // An empty image is passed as a buffer of nothing, not as a null one.
  const fmi2Byte none = 0;
  const fmi2Status read =
      fmi2DeSerializeFMUstate(c, image.empty() ? &none : image.data(), image.size(), &state);
  if (read != fmi2OK) {
    if (overExisting && imageOf(c, state) != before) fault();
    if (!overExisting && state != nullptr) fault();
  } else {
    const Image again = imageOf(c, state);
    if (again.empty()) fault();
    fmi2FMUstate copy = nullptr;
    if (fmi2DeSerializeFMUstate(c, again.data(), again.size(), &copy) != fmi2OK) fault();
    fmi2FreeFMUstate(c, &copy);
    if (fmi2SetFMUstate(c, state) <= fmi2Warning) {
      chooseParameters(c, seed.parameters, data[1] >> 3);
      if (std::fabs(timeOf(c)) <= LongestSpan) stepOnce(c, type);
    }
  }
  fmi2FreeFMUstate(c, &state);
  fmi2FreeInstance(c);
  if (liveBlocks != baseline) fault();
  return 0;
}

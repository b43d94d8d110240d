// Every unit found among the built units, in both interfaces: a run is
// serialised part way, the image is restored by a fresh instance in a second
// process, and the run goes on there. It goes on as the uninterrupted run
// does: bit for bit under Model Exchange (the host integrates, the unit only
// evaluates) and for units without continuous states, within the
// integrator's tolerance for co-simulation of units with states (their
// integrator restarts at the point of the image). The second process is
// this program started again for the one test, with the image handed over
// in a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/library_loading.hpp"
#include "support/system.hpp"
#include "test_serialisation_host.hpp"

namespace {

using serialisation::Image;
using serialisation::Session;
using testhost::inputRef;
using testhost::outputRef;
using testhost::Unit;

using Trace = std::vector<double>;

constexpr double Step = 0.1;
constexpr int StepsBeforeImage = 25;
constexpr int StepsAfterImage = 35;

// What a host finds out about a unit through the interface.
struct Shape {
  std::size_t nx = 0, nz = 0, ny = 0;
  bool onePerProcess = false;
  bool refusesStates = false;  // internal result generation is on
};

// A count that a call refuses with "... should be N".
std::size_t countNamedIn(const testhost::Host& host) {
  const std::string mark = "should be ";
  for (auto m = host.messages.rbegin(); m != host.messages.rend(); ++m) {
    const std::size_t at = m->text.find(mark);
    if (at != std::string::npos) return std::stoul(m->text.substr(at + mark.size()));
  }
  return 0;
}

Shape shapeOf(const std::string& name) {
  Shape shape;
  Session s(name, fmi2ModelExchange);
  s.start();
  double none = 0;
  if (s.u.fmi2GetContinuousStates(s.c, &none, 0) != fmi2OK) shape.nx = countNamedIn(s.host);
  if (s.u.fmi2GetEventIndicators(s.c, &none, 0) != fmi2OK) shape.nz = countNamedIn(s.host);
  while (shape.ny < 1000) {
    const fmi2ValueReference vr = outputRef(static_cast<unsigned>(shape.ny));
    double value = 0;
    if (s.u.fmi2GetReal(s.c, &vr, 1, &value) != fmi2OK) break;
    ++shape.ny;
  }
  fmi2FMUstate state = nullptr;
  shape.refusesStates = s.u.fmi2GetFMUstate(s.c, &state) != fmi2OK;
  s.u.fmi2FreeFMUstate(s.c, &state);
  testhost::Host other;
  fmi2Component second =
      s.u.fmi2Instantiate("second", fmi2ModelExchange, serialisation::guidOf(name).c_str(), nullptr,
                          &other.callbacks, 0, 0);
  shape.onePerProcess = second == nullptr;
  if (second) s.u.fmi2FreeInstance(second);
  return shape;
}

// The measured input that every unit has: it moves at every step up to
// shortly before the image and holds still from there, so that in
// co-simulation the uninterrupted run integrates on where the restored run
// restarts its integrator.
double input(double t) {
  constexpr double Held = (StepsBeforeImage - 5) * Step;
  return std::sin(0.7 * std::min(t, Held)) + 0.3 * std::min(t, Held);
}

void record(Session& s, const Shape& shape, double t, Trace& trace) {
  trace.push_back(t);
  for (std::size_t k = 0; k < shape.ny; ++k) trace.push_back(s.get(outputRef(unsigned(k))));
}

// A Model Exchange host: explicit Euler steps, shortened to meet announced
// time events, and an event wherever an event indicator changed sign. What
// it keeps between steps is its own and goes with the image.
struct ExchangeHost {
  double t = 0;
  fmi2EventInfo info{};
  std::vector<double> zBefore;
};

// Event iteration: new discrete states until none are needed.
fmi2EventInfo iterate(Session& s) {
  fmi2EventInfo info{};
  info.newDiscreteStatesNeeded = fmi2True;
  for (int n = 0; n < 50 && info.newDiscreteStatesNeeded && !info.terminateSimulation; ++n)
    if (s.u.fmi2NewDiscreteStates(s.c, &info) > fmi2Warning) break;
  return info;
}

void startExchange(Session& s, const Shape& shape, ExchangeHost& h) {
  s.start();
  h.info = iterate(s);
  ASSERT_EQ(s.u.fmi2EnterContinuousTimeMode(s.c), fmi2OK);
  h.zBefore.assign(shape.nz, 0);
  s.u.fmi2GetEventIndicators(s.c, h.zBefore.data(), shape.nz);
}

void stepExchange(Session& s, const Shape& shape, ExchangeHost& h, Trace& trace) {
  Unit& u = s.u;
  EXPECT_EQ(s.set(inputRef(0), input(h.t)), fmi2OK);
  double next = h.t + Step;
  const bool timeEvent = h.info.nextEventTimeDefined && h.info.nextEventTime <= next;
  if (timeEvent) next = h.info.nextEventTime;
  std::vector<double> x(shape.nx), dx(shape.nx), z(shape.nz);
  EXPECT_EQ(u.fmi2GetContinuousStates(s.c, x.data(), shape.nx), fmi2OK);
  EXPECT_EQ(u.fmi2GetDerivatives(s.c, dx.data(), shape.nx), fmi2OK) << s.host.all();
  for (std::size_t k = 0; k < shape.nx; ++k) x[k] += (next - h.t) * dx[k];
  h.t = next;
  EXPECT_EQ(u.fmi2SetTime(s.c, h.t), fmi2OK);
  EXPECT_EQ(u.fmi2SetContinuousStates(s.c, x.data(), shape.nx), fmi2OK);
  EXPECT_EQ(u.fmi2GetEventIndicators(s.c, z.data(), shape.nz), fmi2OK);
  bool stateEvent = false;
  for (std::size_t k = 0; k < shape.nz; ++k) stateEvent |= (z[k] > 0) != (h.zBefore[k] > 0);
  fmi2Boolean enter = 0, terminate = 0;
  EXPECT_EQ(u.fmi2CompletedIntegratorStep(s.c, fmi2True, &enter, &terminate), fmi2OK);
  if (timeEvent || stateEvent || enter) {
    EXPECT_EQ(u.fmi2EnterEventMode(s.c), fmi2OK);
    h.info = iterate(s);
    EXPECT_EQ(u.fmi2EnterContinuousTimeMode(s.c), fmi2OK);
    EXPECT_EQ(u.fmi2GetEventIndicators(s.c, z.data(), shape.nz), fmi2OK);
  }
  h.zBefore = z;
  record(s, shape, h.t, trace);
  for (double v : x) trace.push_back(v);
}

void stepCoSimulation(Session& s, const Shape& shape, Trace& trace) {
  const double t = s.time();
  EXPECT_EQ(s.set(inputRef(0), input(t)), fmi2OK);
  EXPECT_EQ(s.u.fmi2DoStep(s.c, t, Step, fmi2True), fmi2OK) << s.host.all();
  record(s, shape, s.time(), trace);
}

void runOn(Session& s, const Shape& shape, ExchangeHost& h, int steps, Trace& trace) {
  for (int n = 0; n < steps; ++n) {
    if (s.type == fmi2ModelExchange)
      stepExchange(s, shape, h, trace);
    else
      stepCoSimulation(s, shape, trace);
  }
}

// What the first process hands to the second in a file: the host's state
// at the image and the image; the second hands its trace back in another.
template <typename T>
void put(std::FILE* file, const T* values, std::size_t count) {
  if (count) std::fwrite(values, sizeof(T), count, file);
}
template <typename T>
bool take(std::FILE* file, T* values, std::size_t count) {
  return count == 0 || std::fread(values, sizeof(T), count, file) == count;
}

bool writeHandover(const std::string& path, const Image& image, const ExchangeHost& host) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const std::uint64_t sizes[2] = {host.zBefore.size(), image.size()};
  put(file, &host.t, 1);
  put(file, &host.info, 1);
  put(file, sizes, 2);
  put(file, host.zBefore.data(), host.zBefore.size());
  put(file, image.data(), image.size());
  return std::fclose(file) == 0;
}

bool readHandover(const std::string& path, Image& image, ExchangeHost& host) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::uint64_t sizes[2] = {};
  bool read = take(file, &host.t, 1) && take(file, &host.info, 1) && take(file, sizes, 2);
  if (read) {
    host.zBefore.resize(sizes[0]);
    image.resize(sizes[1]);
    read = take(file, host.zBefore.data(), host.zBefore.size()) &&
           take(file, image.data(), image.size());
  }
  std::fclose(file);
  return read;
}

std::string traceFile(const std::string& handover) { return handover + ".trace"; }

// The second process: a fresh instance reads the image, takes it up and
// runs on; its trace goes back in a file.
void goOnHere(const std::string& name, fmi2Type type, const Shape& shape,
              const std::string& handover) {
  Image image;
  ExchangeHost host;
  ASSERT_TRUE(readHandover(handover, image, host)) << handover;
  Session s(name, type);
  fmi2FMUstate state = nullptr;
  ASSERT_EQ(s.u.fmi2SetupExperiment(s.c, 0, 0, 0, 0, 0), fmi2OK) << s.host.all();
  ASSERT_EQ(s.read(image, state), fmi2OK) << s.host.all();
  ASSERT_EQ(s.u.fmi2SetFMUstate(s.c, state), fmi2OK) << s.host.all();
  ASSERT_EQ(s.u.fmi2FreeFMUstate(s.c, &state), fmi2OK) << s.host.all();
  Trace trace;
  runOn(s, shape, host, StepsAfterImage, trace);
  std::FILE* file = std::fopen(traceFile(handover).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  put(file, trace.data(), trace.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// Starts this program afresh for the rest of the run: nothing of the first
// process's instances is alive in it. Its trace comes back.
Trace continueElsewhere(const Image& image, const ExchangeHost& host) {
  const std::string folder = testsupport::NewTemporaryFolder("velkor-handover-");
  if (folder.empty()) throw std::runtime_error("no folder for the handover");
  const std::string handover = (std::filesystem::path(folder) / "image").string();
  if (!writeHandover(handover, image, host)) throw std::runtime_error("handover not written");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const int status = testsupport::RunSecondProcess(
      std::string(test->test_suite_name()) + "." + test->name(), handover);
  EXPECT_EQ(status, 0) << "second process";
  Trace trace;
  if (std::FILE* file = std::fopen(traceFile(handover).c_str(), "rb")) {
    double value = 0;
    while (std::fread(&value, sizeof value, 1, file) == 1) trace.push_back(value);
    std::fclose(file);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return trace;
}

std::vector<std::string> unitsFound() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(UNIT_DIR))
    if (entry.path().extension() == velkor::SharedLibrarySuffix)
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Units : ::testing::TestWithParam<std::tuple<std::string, fmi2Type>> {};

TEST_P(Units, ImageGoesOnInASecondProcess) {
  const auto [name, type] = GetParam();
  const Shape shape = shapeOf(name);
  if (shape.onePerProcess)
    GTEST_SKIP() << name << " keeps its model in the process's one block, which states do not hold";
  if (shape.refusesStates) GTEST_SKIP() << name << " generates results, which refuses states";
  if (const std::string handover = testsupport::HandedOver(); !handover.empty()) {
    goOnHere(name, type, shape, handover);
    return;
  }

  Image image;
  ExchangeHost host, hostAtImage;
  Trace uninterrupted;
  {
    Session s(name, type);
    Trace before;
    if (type == fmi2ModelExchange)
      startExchange(s, shape, host);
    else
      s.start();
    runOn(s, shape, host, StepsBeforeImage, before);
    image = s.image();
    hostAtImage = host;
    runOn(s, shape, host, StepsAfterImage, uninterrupted);
  }
  const Trace restored = continueElsewhere(image, hostAtImage);
  ASSERT_EQ(restored.size(), uninterrupted.size());
  if (type == fmi2ModelExchange || shape.nx == 0) {
    EXPECT_TRUE(restored == uninterrupted);
  }
  // A restart of an integrator with the relative tolerance 1e-5 moves the
  // solution by the order of its error, which the controllers' filters
  // carry on; a state restored wrongly moves it by the order of the values.
  double largest = 0;
  for (std::size_t k = 0; k < restored.size(); ++k) {
    const double scale = std::max(1.0, std::fabs(uninterrupted[k]));
    largest = std::max(largest, std::fabs(restored[k] - uninterrupted[k]) / scale);
  }
  EXPECT_LE(largest, 100 * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Found, Units,
                         ::testing::Combine(::testing::ValuesIn(unitsFound()),
                                            ::testing::Values(fmi2ModelExchange, fmi2CoSimulation)),
                         [](const auto& test) {
                           return std::get<0>(test.param) +
                                  (std::get<1>(test.param) == fmi2ModelExchange ? "_ModelExchange"
                                                                                : "_CoSimulation");
                         });

}  // namespace

// libFuzzer target of the units as a host sees them: an input is one unit
// (a decoded choice) driven through an arbitrary sequence
// of the 44 calls with hostile arguments: wrong modes and types, references
// of every category and level, NaN and infinite numbers, wrong counts, null
// arrays, texts with format characters, damaged state images, a host
// allocator that fails from the n-th call on, and two instances at once.
//
// The units are instrumented builds of the real ones (fuzz_units/), loaded
// once. After every input all states and instances are freed and the host's
// allocator must have no block left; the sanitizers see the C heap. A
// message through a freed instance's environment, a status outside the
// enumeration or a text the logger cannot format ends the run as a fault.
//
// Simulated time is bounded in the decoder, not in the units: steps and time
// jumps come from a table of moderate sizes and the span of one input is
// capped, and parameters are never set to tiny positive numbers, so that a
// long run is always a fault and never a host asking for millions of ticks.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host.hpp"

namespace {

using testhost::Unit;

// CALL_SEQUENCE_TRACE set: each call is printed, for replaying a finding.
bool tracing = false;
__attribute__((format(printf, 1, 2))) void trace(const char* format, ...) {
  if (!tracing) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "call_sequence_fuzz: %s\n", what);
  std::abort();
}

// ---- The host's allocator: live blocks counted; it fails from call
// `failAt` on (0: never), or at that call only. Requests beyond any
// instance's needs are refused like a heap that is full.
struct Heap {
  long live = 0;
  long calls = 0;
  long failAt = 0;
  bool failOnwards = false;
};
Heap heap;
constexpr std::size_t LargestBlock = std::size_t{64} << 20;

void* allocate(std::size_t count, std::size_t size) {
  ++heap.calls;
  if (heap.failAt > 0 &&
      (heap.calls == heap.failAt || (heap.failOnwards && heap.calls > heap.failAt)))
    return nullptr;
  if (size != 0 && count > LargestBlock / size) return nullptr;
  void* block = std::calloc(count, size);
  if (block) ++heap.live;
  return block;
}

void release(void* block) {
  if (!block) return;
  --heap.live;
  std::free(block);
}

// ---- Instances: two slots, each with its own callback record and
// environment, so that a message can be traced to the instance it names.
struct Slot {
  fmi2Component c = nullptr;
  fmi2CallbackFunctions callbacks{};
  bool environmentLive = false;
  double time = 0;  // the communication point the host believes in
};
Slot slots[2];

__attribute__((format(printf, 5, 6))) void logger(fmi2ComponentEnvironment environment,
                                                  fmi2String instanceName, fmi2Status status,
                                                  fmi2String category, fmi2String message, ...) {
  auto* slot = static_cast<Slot*>(environment);
  if (slot != &slots[0] && slot != &slots[1]) fault("a message with a foreign environment");
  if (!slot->environmentLive) fault("a message through a freed instance's environment");
  if (status < fmi2OK || status > fmi2Pending) fault("a message with no status");
  if (!instanceName || !category || !message) fault("a message with a null text");
  std::va_list arguments;
  va_start(arguments, message);
  char text[16384];
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
}

void stepFinished(fmi2ComponentEnvironment, fmi2Status) {}

void checkStatus(fmi2Status status) {
  if (status < fmi2OK || status > fmi2Pending) fault("a call returned no status");
}

// ---- Saved states, each with the slot whose instance made or last took it.
struct Saved {
  fmi2FMUstate state = nullptr;
  int owner = -1;
};
Saved saved[3];
std::vector<char> image;  // the last serialised image

// ---- The loaded units with what a host learns of them once.
struct Loaded {
  std::string name;
  std::unique_ptr<Unit> unit;
  std::string guid;
  std::size_t nx = 0, nz = 0;
};
std::vector<Loaded> loaded;

// The count that a mismatch warning names ("..., should be N").
std::size_t countFromWarning(const std::string& texts, const char* argument) {
  const std::string mark = std::string("argument ") + argument + " = ";
  const std::size_t at = texts.find(mark);
  if (at == std::string::npos) return 0;
  const std::size_t should = texts.find("should be ", at);
  return should == std::string::npos ? 0 : std::strtoul(texts.c_str() + should + 10, nullptr, 10);
}

void learnCounts(Loaded& l) {
  testhost::Host host;
  testhost::Instance i(*l.unit, host, fmi2ModelExchange, l.guid);
  if (!i.c) return;
  l.unit->fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
  l.unit->fmi2EnterInitializationMode(i.c);
  double probe[1];
  l.unit->fmi2GetNominalsOfContinuousStates(i.c, probe, 0);
  l.unit->fmi2GetEventIndicators(i.c, probe, 0);
  l.nx = countFromWarning(host.all(), "nx");
  l.nz = countFromWarning(host.all(), "ni");
}

// Every controller must load: a run that silently left one out would report
// its sequences as if they had reached it. The fixture builds are fuzzed
// where they exist.
void loadUnits() {
  constexpr std::size_t ControllerCount = 7;
  const char* const names[] = {"Corvel", "Dantry", "Elmsway", "Fennick",      "Garrow",
                               "Hollin", "Istrel", "Fixture", "FixtureShared"};
  std::string list;
  for (std::size_t n = 0; n < std::size(names); ++n) {
    try {
      Loaded l;
      l.name = names[n];
      l.unit = std::make_unique<Unit>(testhost::unitPath(names[n]));
      l.guid = testhost::unitGuid(*l.unit);
      learnCounts(l);
      list += " " + l.name;
      loaded.push_back(std::move(l));
    } catch (const std::exception& e) {
      if (n < ControllerCount) {
        std::fprintf(stderr, "call_sequence_fuzz: %s: %s\n", names[n], e.what());
        fault("a controller did not load");
      }
    }
  }
  std::fprintf(stderr, "call_sequence_fuzz: units%s\n", list.c_str());
}

// ---- The decoder. In every table the first entry is the plain, valid
// choice, so that an input that runs out of bytes behaves like a sane host.
struct Decoder {
  FuzzedDataProvider& in;
  const Loaded& unit;
  double span = 0;  // simulated time the input has asked for so far

  template <typename T, std::size_t N>
  T pick(const T (&table)[N]) {
    return table[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
  }

  double special() {
    static const double table[] = {0,
                                   1,
                                   -1,
                                   0.5,
                                   2,
                                   10,
                                   1e6,
                                   1e300,
                                   -1e300,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -0.0,
                                   std::numeric_limits<double>::max(),
                                   -1e-3,
                                   3};
    return pick(table);
  }
  // A value for a setter: a special, a small integer (fixture scenarios,
  // switches) or a moderate number; never a tiny positive one.
  double value() {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return special();
      case 1:
        return static_cast<double>(in.ConsumeIntegralInRange(-2, 17));
      default: {
        const double v = in.ConsumeFloatingPointInRange(-100.0, 100.0);
        return std::fabs(v) < 1e-3 ? 0.0 : v;
      }
    }
  }
  // A time for fmi2SetTime and communication points: near `base` mostly.
  double timeNear(double base) {
    static const double steps[] = {0.1, 0.001, 0.01, 0.25, 1, 2.5, 10, 0, -1, -0.001, 1e-12};
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return in.ConsumeBool() ? std::numeric_limits<double>::infinity()
                                : -std::numeric_limits<double>::infinity();
      case 2:
        return -1e300;
      default: {
        double step = pick(steps);
        if (step > 0 && span + step > SpanLimit) step = 0;
        span += step > 0 ? step : 0;
        return base + step;
      }
    }
  }
  static constexpr double SpanLimit = 60;

  fmi2ValueReference reference() {
    static const unsigned categories[] = {1, 4, 5, 2, 3, 6, 8, 10, 11, 12, 13, 14, 0, 7, 9, 15};
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return testhost::timeRef;
      case 1:
        return in.ConsumeIntegral<fmi2ValueReference>();
      default: {
        const unsigned level = in.ConsumeIntegralInRange(0, 3) == 0
                                   ? in.ConsumeIntegralInRange(0u, 15u)
                                   : in.ConsumeIntegralInRange(0u, 7u);
        const unsigned index = in.ConsumeBool() ? in.ConsumeIntegralInRange(0u, 24u)
                                                : in.ConsumeIntegralInRange(0u, 0xFFFFFFu);
        return testhost::reference(level, pick(categories), index);
      }
    }
  }
  std::vector<fmi2ValueReference> references(std::size_t n) {
    std::vector<fmi2ValueReference> vr(n);
    for (auto& r : vr) r = reference();
    return vr;
  }
  // How many values a request names: a few mostly, sometimes more.
  std::size_t count() {
    return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange<std::size_t>(0, 300)
                                                : in.ConsumeIntegralInRange<std::size_t>(0, 6);
  }
  // A count for the state and indicator arrays: the right one mostly.
  std::size_t countNear(std::size_t right) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return in.ConsumeIntegralInRange<std::size_t>(0, right + 3);
      default:
        return right;
    }
  }
  std::string text() {
    static const char* const table[] = {"x", "", "%s%n%d%%", "##r1#", "\xff\xfe"};
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return pick(table);
      case 1:
        return std::string(in.ConsumeIntegralInRange<std::size_t>(400, 2100), 'a');
      default:
        return in.ConsumeRandomLengthString(64);
    }
  }
  // A text argument that may be null.
  const char* textOrNull(std::string& holder) {
    if (in.ConsumeIntegralInRange(0, 5) == 5) return nullptr;
    holder = text();
    return holder.c_str();
  }
  bool nullArray() { return in.ConsumeIntegralInRange(0, 15) == 15; }
  // A status kind, any int as a C host may pass it.
  int kind() {
    static const int table[] = {
        fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated, -1, 4, 1000};
    return pick(table);
  }
};

// ---- The calls. Each takes the decoder and the slot it acts on.
struct Session {
  Decoder d;
  Unit& u;
  int at = 0;  // the slot of the current call

  Slot& slot() { return slots[at]; }
  fmi2Component c() { return slots[at].c; }

  void instantiate() {
    Slot& s = slot();
    if (s.c) return;
    std::string name, resources;
    const char* instanceName = d.textOrNull(name);
    if (instanceName && d.in.ConsumeBool()) instanceName = "instance";
    static const int types[] = {fmi2CoSimulation, fmi2ModelExchange, 2, -1};
    const int type = d.pick(types);  // any int, as a C host may pass it
    std::string guid = d.unit.guid;
    switch (d.in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        guid = d.text();
        break;
      case 1:
        guid.pop_back();
        break;
      default:
        break;
    }
    const char* location = nullptr;
    switch (d.in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        location = "file:///tmp/";
        break;
      case 1:
        resources =
            "file:///" + std::string(d.in.ConsumeIntegralInRange<std::size_t>(0, 1500), 'r');
        location = resources.c_str();
        break;
      case 2:
        location = d.textOrNull(resources);
        break;
      default:
        break;
    }
    s.callbacks = {};
    s.callbacks.logger = &logger;
    s.callbacks.allocateMemory = &allocate;
    s.callbacks.freeMemory = &release;
    s.callbacks.componentEnvironment = &s;
    switch (d.in.ConsumeIntegralInRange(0, 9)) {
      case 0:
        s.callbacks.logger = nullptr;
        break;
      case 1:
        s.callbacks.allocateMemory = nullptr;
        break;
      case 2:
        s.callbacks.freeMemory = nullptr;
        break;
      case 3:
        s.callbacks.stepFinished = &stepFinished;
        break;
      default:
        break;
    }
    const bool nullRecord = d.in.ConsumeIntegralInRange(0, 15) == 15;
    const fmi2Boolean visible = d.in.ConsumeBool();
    const fmi2Boolean loggingOn = d.in.ConsumeBool();
    s.environmentLive = true;
    s.time = 0;
    const bool nullGuid = d.in.ConsumeIntegralInRange(0, 15) == 15;
    s.c = u.fmi2Instantiate(instanceName, static_cast<fmi2Type>(type),
                            nullGuid ? nullptr : guid.c_str(), location,
                            nullRecord ? nullptr : &s.callbacks, visible, loggingOn);
    if (!s.c) s.environmentLive = false;
  }

  void freeInstance() {
    Slot& s = slot();
    for (Saved& k : saved)
      if (k.state && k.owner == at) {
        if (s.c) checkStatus(u.fmi2FreeFMUstate(s.c, &k.state));
        if (k.state) fault("fmi2FreeFMUstate left the state");
        k.owner = -1;
      }
    u.fmi2FreeInstance(s.c);
    s.c = nullptr;
    s.environmentLive = false;
  }

  void realGetters(int which) {
    const std::size_t n = d.count();
    const std::vector<fmi2ValueReference> vr = d.references(n);
    const bool nullValues = d.nullArray();
    const fmi2ValueReference* refs = d.nullArray() ? nullptr : vr.data();
    std::vector<double> reals(n);
    std::vector<int> integers(n);
    std::vector<fmi2String> texts(n);
    fmi2Status status = fmi2OK;
    switch (which) {
      case 0:
        status = u.fmi2GetReal(c(), refs, n, nullValues ? nullptr : reals.data());
        break;
      case 1:
        status = u.fmi2GetInteger(c(), refs, n, nullValues ? nullptr : integers.data());
        break;
      case 2:
        status = u.fmi2GetBoolean(c(), refs, n, nullValues ? nullptr : integers.data());
        break;
      default:
        status = u.fmi2GetString(c(), refs, n, nullValues ? nullptr : texts.data());
        if (status <= fmi2Warning && !nullValues)
          for (fmi2String t : texts)
            if (t) (void)std::strlen(t);
        break;
    }
    checkStatus(status);
  }

  void setters(int which) {
    const std::size_t n = d.count();
    const std::vector<fmi2ValueReference> vr = d.references(n);
    const bool nullValues = d.nullArray();
    const fmi2ValueReference* refs = d.nullArray() ? nullptr : vr.data();
    std::vector<double> reals(n);
    std::vector<int> integers(n);
    std::vector<std::string> holders(n);
    std::vector<fmi2String> texts(n);
    for (std::size_t k = 0; k < n; ++k) {
      reals[k] = d.value();
      integers[k] = which == 2 ? d.in.ConsumeIntegralInRange(-1, 2) : d.in.ConsumeIntegral<int>();
      texts[k] = d.textOrNull(holders[k]);
    }
    for (std::size_t k = 0; k < n; ++k)
      trace("  set %d: %08x = %.17g / %d / %s\n", which, vr[k], reals[k], integers[k],
            texts[k] ? texts[k] : "(null)");
    fmi2Status status = fmi2OK;
    switch (which) {
      case 0:
        status = u.fmi2SetReal(c(), refs, n, nullValues ? nullptr : reals.data());
        break;
      case 1:
        status = u.fmi2SetInteger(c(), refs, n, nullValues ? nullptr : integers.data());
        break;
      case 2:
        status = u.fmi2SetBoolean(c(), refs, n, nullValues ? nullptr : integers.data());
        break;
      default:
        status = u.fmi2SetString(c(), refs, n, nullValues ? nullptr : texts.data());
        break;
    }
    checkStatus(status);
  }

  Saved& savedSlot() { return saved[d.in.ConsumeIntegralInRange(0, 2)]; }

  void getState() {
    Saved& k = savedSlot();
    if (!c()) return;
    checkStatus(u.fmi2GetFMUstate(c(), &k.state));
    if (k.state) k.owner = at;
  }
  void setState() {
    Saved& k = savedSlot();
    checkStatus(u.fmi2SetFMUstate(c(), d.nullArray() ? nullptr : k.state));
  }
  void freeState() {
    Saved& k = savedSlot();
    if (!k.state) {
      fmi2FMUstate none = nullptr;
      checkStatus(u.fmi2FreeFMUstate(c(), d.in.ConsumeBool() ? &none : nullptr));
      return;
    }
    if (!c()) return;
    checkStatus(u.fmi2FreeFMUstate(c(), &k.state));
    if (k.state) fault("fmi2FreeFMUstate left the state");
    k.owner = -1;
  }
  void serialise() {
    Saved& k = savedSlot();
    std::size_t size = 0;
    checkStatus(u.fmi2SerializedFMUstateSize(c(), k.state, &size));
    if (size > LargestBlock) return;
    std::size_t given = size;
    switch (d.in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        given = size > 0 ? size - 1 : 0;
        break;
      case 1:
        given = 0;
        break;
      case 2:
        given = size + 7;
        break;
      default:
        break;
    }
    std::vector<char> bytes(given + 1);
    if (u.fmi2SerializeFMUstate(c(), k.state, bytes.data(), given) <= fmi2Warning && given >= size)
      image.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  }
  void deserialise() {
    Saved& k = savedSlot();
    std::vector<char> bytes;
    if (image.empty() || d.in.ConsumeIntegralInRange(0, 3) == 0) {
      bytes = d.in.ConsumeBytes<char>(d.in.ConsumeIntegralInRange<std::size_t>(0, 512));
    } else {
      bytes = image;
      // Damage: bytes written over, and perhaps a cut.
      for (int n = d.in.ConsumeIntegralInRange(0, 3); n > 0; --n)
        bytes[d.in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] =
            d.in.ConsumeIntegral<char>();
      if (d.in.ConsumeIntegralInRange(0, 3) == 0)
        bytes.resize(d.in.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
    }
    if (!c()) return;
    const fmi2Status status = u.fmi2DeSerializeFMUstate(
        c(), bytes.empty() && d.in.ConsumeBool() ? nullptr : bytes.data(), bytes.size(), &k.state);
    checkStatus(status);
    if (k.state) k.owner = at;
  }

  void directionalDerivative() {
    const std::size_t nUnknown = d.count(), nKnown = d.count();
    const std::vector<fmi2ValueReference> unknown = d.references(nUnknown);
    const std::vector<fmi2ValueReference> known = d.references(nKnown);
    std::vector<double> seed(nKnown), out(nUnknown);
    for (double& v : seed) v = d.value();
    const bool nulls = d.nullArray();
    checkStatus(u.fmi2GetDirectionalDerivative(c(), nulls ? nullptr : unknown.data(), nUnknown,
                                               known.data(), nKnown, seed.data(), out.data()));
  }

  void stateArrays(int which) {
    const std::size_t right = which == 3 ? d.unit.nz : d.unit.nx;
    const std::size_t n = d.countNear(right);
    std::vector<double> values(n + 1);
    for (double& v : values) v = d.value();
    double* array = d.nullArray() ? nullptr : values.data();
    fmi2Status status = fmi2OK;
    switch (which) {
      case 0:
        status = u.fmi2SetContinuousStates(c(), array, n);
        break;
      case 1:
        status = u.fmi2GetContinuousStates(c(), array, n);
        break;
      case 2:
        status = u.fmi2GetDerivatives(c(), array, n);
        break;
      case 3:
        status = u.fmi2GetEventIndicators(c(), array, n);
        break;
      default:
        status = u.fmi2GetNominalsOfContinuousStates(c(), array, n);
        break;
    }
    checkStatus(status);
  }

  void inputDerivatives(bool set) {
    const std::size_t n = d.count();
    const std::vector<fmi2ValueReference> vr = d.references(n);
    std::vector<int> order(n);
    std::vector<double> values(n);
    static const int orders[] = {1, 0, 2, -1, 3, std::numeric_limits<int>::max()};
    for (std::size_t k = 0; k < n; ++k) {
      order[k] = d.pick(orders);
      values[k] = d.value();
    }
    const int* orderArray = d.nullArray() ? nullptr : order.data();
    checkStatus(set ? u.fmi2SetRealInputDerivatives(c(), vr.data(), n, orderArray, values.data())
                    : u.fmi2GetRealOutputDerivatives(c(), vr.data(), n, orderArray, values.data()));
  }

  void doStep() {
    Slot& s = slot();
    // The point the instance is at, mostly; sometimes another.
    double point = s.time;
    if (d.in.ConsumeIntegralInRange(0, 7) == 0) point = d.timeNear(s.time);
    const double end = d.timeNear(point);
    const double h = end - point;
    trace("  fmi2DoStep(%.17g, %.17g)\n", point, std::isfinite(h) ? h : end);
    checkStatus(u.fmi2DoStep(c(), point, std::isfinite(h) ? h : end, d.in.ConsumeBool()));
    double reached = 0;
    if (c() && u.fmi2GetRealStatus(c(), fmi2LastSuccessfulTime, &reached) == fmi2OK &&
        std::isfinite(reached))
      s.time = reached;
  }

  void setupExperiment() {
    static const double starts[] = {0, 1, -3, 100, 1e6, 1e15, -1e15, 1e300};
    static const double tolerances[] = {1e-4, 1e-6, 0, -1, 1, 1e-300};
    const bool toleranceDefined = d.in.ConsumeBool();
    double tolerance = d.pick(tolerances);
    double start = d.pick(starts);
    if (d.in.ConsumeIntegralInRange(0, 7) == 0) start = d.special();
    if (d.in.ConsumeIntegralInRange(0, 7) == 0) tolerance = d.special();
    const bool stopDefined = d.in.ConsumeBool();
    const double stop = d.in.ConsumeBool() ? start + 10 : d.special();
    trace("  fmi2SetupExperiment(%d, %g, %g, %d, %g)\n", toleranceDefined, tolerance, start,
          stopDefined, stop);
    checkStatus(u.fmi2SetupExperiment(c(), toleranceDefined, tolerance, start, stopDefined, stop));
    if (std::isfinite(start)) slot().time = start;
  }

  // A sane host's steps, so that sequences reach the running modes early.
  void initialisePlainly() {
    checkStatus(u.fmi2SetupExperiment(c(), 0, 0, 0, 0, 0));
    checkStatus(u.fmi2EnterInitializationMode(c()));
    checkStatus(u.fmi2ExitInitializationMode(c()));
    slot().time = 0;
  }
  void iterateEvents() {
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    for (int n = 0; n < 20 && info.newDiscreteStatesNeeded; ++n) {
      const fmi2Status status = u.fmi2NewDiscreteStates(c(), &info);
      checkStatus(status);
      if (status > fmi2Warning) break;
    }
  }

  void status(int which) {
    const int kind = d.kind();
    const bool nullResult = d.nullArray();
    fmi2Status s = fmi2OK;
    double real = 0;
    int integer = 0;
    fmi2String text = nullptr;
    fmi2Status result = fmi2OK;
    switch (which) {
      case 0:
        result = u.fmi2GetStatus(c(), static_cast<fmi2StatusKind>(kind), nullResult ? nullptr : &s);
        break;
      case 1:
        result = u.fmi2GetRealStatus(c(), static_cast<fmi2StatusKind>(kind),
                                     nullResult ? nullptr : &real);
        break;
      case 2:
        result = u.fmi2GetIntegerStatus(c(), static_cast<fmi2StatusKind>(kind),
                                        nullResult ? nullptr : &integer);
        break;
      case 3:
        result = u.fmi2GetBooleanStatus(c(), static_cast<fmi2StatusKind>(kind),
                                        nullResult ? nullptr : &integer);
        break;
      default:
        result = u.fmi2GetStringStatus(c(), static_cast<fmi2StatusKind>(kind),
                                       nullResult ? nullptr : &text);
        if (text) (void)std::strlen(text);
        break;
    }
    checkStatus(result);
  }

  void debugLogging() {
    std::string holder;
    const fmi2String categories[] = {"logAll", d.textOrNull(holder)};
    const std::size_t n = d.in.ConsumeIntegralInRange<std::size_t>(0, 2);
    checkStatus(
        u.fmi2SetDebugLogging(c(), d.in.ConsumeBool(), n, d.nullArray() ? nullptr : categories));
  }

  void call(int op) {
    trace("op %d on slot %d\n", op, at);
    fmi2Boolean enter = 0, terminate = 0;
    fmi2EventInfo info{};
    switch (op) {
      case 0:
        instantiate();
        break;
      case 1:
        freeInstance();
        break;
      case 2:
        debugLogging();
        break;
      case 3:
        setupExperiment();
        break;
      case 4:
        checkStatus(u.fmi2EnterInitializationMode(c()));
        break;
      case 5:
        checkStatus(u.fmi2ExitInitializationMode(c()));
        break;
      case 6:
        checkStatus(u.fmi2Terminate(c()));
        break;
      case 7:
        checkStatus(u.fmi2Reset(c()));
        break;
      case 8:
      case 9:
      case 10:
      case 11:
        realGetters(op - 8);
        break;
      case 12:
      case 13:
      case 14:
      case 15:
        setters(op - 12);
        break;
      case 16:
        getState();
        break;
      case 17:
        setState();
        break;
      case 18:
        freeState();
        break;
      case 19:
      case 20:
        serialise();
        break;
      case 21:
        deserialise();
        break;
      case 22:
        directionalDerivative();
        break;
      case 23:
        checkStatus(u.fmi2EnterEventMode(c()));
        break;
      case 24:
        checkStatus(u.fmi2NewDiscreteStates(c(), d.nullArray() ? nullptr : &info));
        break;
      case 25:
        checkStatus(u.fmi2EnterContinuousTimeMode(c()));
        break;
      case 26:
        checkStatus(u.fmi2CompletedIntegratorStep(c(), d.in.ConsumeBool(),
                                                  d.nullArray() ? nullptr : &enter,
                                                  d.nullArray() ? nullptr : &terminate));
        break;
      case 27: {
        const double t = d.timeNear(slot().time);
        trace("  fmi2SetTime(%.17g)\n", t);
        const fmi2Status status = u.fmi2SetTime(c(), t);
        checkStatus(status);
        // A host that trusts the status: a refused time is not the unit's.
        if (status <= fmi2Warning) slot().time = t;
        break;
      }
      case 28:
      case 29:
      case 30:
      case 31:
      case 32:
        stateArrays(op - 28);
        break;
      case 33:
        inputDerivatives(true);
        break;
      case 34:
        inputDerivatives(false);
        break;
      case 35:
      case 36:
      case 37:
        doStep();
        break;
      case 38:
        checkStatus(u.fmi2CancelStep(c()));
        break;
      case 39:
      case 40:
      case 41:
      case 42:
      case 43:
        status(op - 39);
        break;
      case 44:
        initialisePlainly();
        break;
      case 45:
        iterateEvents();
        break;
      case 46:
        if (std::strcmp(u.fmi2GetTypesPlatform(), "default") != 0 ||
            std::strcmp(u.fmi2GetVersion(), "2.0") != 0)
          fault("platform or version");
        break;
      default:
        at = 1 - at;
        break;  // the other instance
    }
  }
};

constexpr int OperationCount = 48;
constexpr int CallLimit = 120;

void clearEverything(Unit& u) {
  heap.failAt = 0;
  for (int k = 0; k < 2; ++k) {
    for (Saved& s : saved)
      if (s.state && s.owner == k && slots[k].c) {
        checkStatus(u.fmi2FreeFMUstate(slots[k].c, &s.state));
        if (s.state) fault("fmi2FreeFMUstate left the state");
      }
  }
  for (Saved& s : saved) {
    // A state whose instance was refused its release cannot be freed by
    // the host any more; the check below reports its blocks.
    s.state = nullptr;
    s.owner = -1;
  }
  for (Slot& s : slots) {
    u.fmi2FreeInstance(s.c);
    s.c = nullptr;
    s.environmentLive = false;
  }
  image.clear();
  if (heap.live != 0) fault("the host's allocator has blocks left after every release");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tracing = std::getenv("CALL_SEQUENCE_TRACE") != nullptr;
  loadUnits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Loaded& unit = loaded[in.ConsumeIntegralInRange<std::size_t>(0, loaded.size() - 1)];
  heap.calls = 0;
  heap.failAt = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(1, 400) : 0;
  heap.failOnwards = in.ConsumeBool();
  trace("unit %s\n", unit.name.c_str());
  Session session{Decoder{in, unit}, *unit.unit};
  session.instantiate();
  for (int n = 0; n < CallLimit && in.remaining_bytes() > 0; ++n)
    session.call(in.ConsumeIntegralInRange(0, OperationCount - 1));
  clearEverything(*unit.unit);
  return 0;
}

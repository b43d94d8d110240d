// Allocations, memory, threads, the integrator's work and the long run.

#include "measures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "heap_counter.hpp"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Takes the difference on the steady clock, so a change of the system time during a run cannot
// distort or reverse a measured wall time.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr double KiB = 1024.0;
constexpr double MiB = 1024.0 * 1024.0;

// Steps that the measurements run before they count.
constexpr long SettleSteps = 256;

// Logs of one instance with logging on, for the integrator's statistics.
struct LogCapture {
  std::string text;
};

// The environment pointer is the `LogCapture` given in the callback record, so that object must
// outlive the instance. Texts are appended as they come, without a separator or a lock, which
// suits one instance driven by one thread.
__attribute__((format(printf, 5, 6))) void captureMessage(fmi2ComponentEnvironment environment,
                                                          fmi2String, fmi2Status, fmi2String,
                                                          fmi2String message, ...) {
  std::va_list arguments;
  va_start(arguments, message);
  static_cast<LogCapture*>(environment)->text += formatMessage(message, arguments);
  va_end(arguments);
}

// The number after the first `label` and its colon in the statistics text;
// -1 if absent.
long statistic(const std::string& text, const char* label) {
  // The colon is looked for from the label onwards, so colons in earlier log lines do not matter.
  // For "Number of internal steps: 512" `strtol` skips the blank after the colon and yields 512,
  // stopping at the first character that is no digit.
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  const std::size_t colon = text.find(':', at);
  return colon == std::string::npos ? -1 : std::strtol(text.c_str() + colon + 1, nullptr, 10);
}

}  // namespace

void printMachine() {
  // Stays "?" when the time cannot be converted to UTC.
  char date[32] = "?";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* utc = std::gmtime(&now))
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", utc);
  // Entries that `getloadavg` does not fill keep -1, so a missing average prints as -1.0 and
  // cannot be taken for an idle machine.
  double load[3] = {-1, -1, -1};
  if (getloadavg(load, 3) < 0) load[0] = -1;
  std::printf("%s, %u cores, load average %.1f %.1f %.1f\n", date,
              std::thread::hardware_concurrency(), load[0], load[1], load[2]);
}

// Loads a unit on the first request for its name and hands out the same object afterwards. The map
// has no lock, so `runThreads` calls this before it starts its threads. The path is formed at that
// first request; a later `setUnitFolder` does not move a unit already in the map.
Unit& loadedUnit(const char* name) {
  static std::map<std::string, std::unique_ptr<Unit>> units;
  // Indexing inserts an empty pointer for a new name. The unit lives behind that pointer, so
  // references given out earlier stay valid as the map grows.
  std::unique_ptr<Unit>& unit = units[name];
  if (!unit) unit = std::make_unique<Unit>(unitPath(name));
  return *unit;
}

namespace {

// Counts only the processor time of the calling thread, so time spent descheduled is left out. Two
// readings can be subtracted only when the same thread took both.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Works on its own copy, so the caller's order of rounds is untouched by the sort. An odd count
// gives the middle value, index 20 of 41; an even count gives the mean of the middle two, so 1, 2,
// 4, 8 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processor seconds per step of `steps` steps.
template <typename Loop>
double timeSteps(Loop& loop, long steps) {
  // The clock is read once on each side of the whole batch, which spreads its cost over all steps.
  // 0.002 s for 400 steps gives 5e-6, which the callers multiply by 1e6 to print 5 us. `steps`
  // must not be zero.
  const double start = threadSeconds();
  for (long n = 0; n < steps; ++n) loop.step();
  return (threadSeconds() - start) / static_cast<double>(steps);
}

}  // namespace

bool printPairedRatios(const std::vector<const LoopSpec*>& specs) {
  constexpr int Rounds = 41;
  constexpr long RoundSteps = 400;
  std::printf(
      "\nUnit against bare CVODE, %d alternating rounds of %ld steps each, processor "
      "time of the thread\n",
      Rounds, RoundSteps);
  std::printf("%-8s %14s %14s %8s %8s\n", "unit", "unit us/step", "bare us/step", "ratio", "limit");
  bool within = true;
  for (const LoopSpec* spec : specs) {
    Unit& unit = loadedUnit(spec->unit);
    UnitLoop u(unit, *spec, unitGuid(unit));
    BareLoop b(*spec);
    // Both loops settle in turn before the first timed round, so start-up work stays out of the
    // medians.
    for (long n = 0; n < SettleSteps && u.ready && b.ready; ++n) {
      u.step();
      b.step();
    }
    if (!u.ready || !b.ready || u.failed || b.failed) {
      std::printf("%-8s failed\n", spec->unit);
      continue;
    }
    std::vector<double> unitTimes, bareTimes, ratios;
    // The two sides are timed back to back within each round, and each round yields its own ratio.
    // A slow spell that covers a round lengthens both times and largely cancels in `tu / tb`.
    for (int r = 0; r < Rounds; ++r) {
      const double tu = timeSteps(u, RoundSteps);
      const double tb = timeSteps(b, RoundSteps);
      unitTimes.push_back(tu);
      bareTimes.push_back(tb);
      ratios.push_back(tu / tb);
    }
    // The median of the ratios, not the ratio of the two medians printed beside it, so the columns
    // need not divide out exactly. Rounds with ratios 1.2, 1.25 and 2.9 give 1.25, and the
    // disturbed round has no weight.
    const double ratio = median(ratios);
    // A limit of 0 means that the unit is reported but not held to a bound. The comparison is
    // strict: with a limit of 1.3 a ratio of exactly 1.3 passes.
    const bool over = spec->limit > 0 && ratio > spec->limit;
    within &= !over && !u.failed && !b.failed;
    char limit[16] = "-";
    if (spec->limit > 0) std::snprintf(limit, sizeof limit, "%.1f", spec->limit);
    std::printf("%-8s %14.3f %14.3f %8.2f %8s%s%s\n", spec->unit, median(unitTimes) * 1e6,
                median(bareTimes) * 1e6, ratio, limit, over ? "  OVER" : "",
                u.failed || b.failed ? "  (failed)" : "");
  }
  return within;
}

// The two sides get their counts by different routes: the unit's are parsed from the text it logs
// by the time it is freed, the bare loop's are added up after each step. Both are then divided by
// the same number of steps.
void printIntegratorWork(const LoopSpec& spec) {
  constexpr long Steps = 1024;
  Unit& unit = loadedUnit(spec.unit);
  LogCapture capture;
  fmi2CallbackFunctions callbacks{captureMessage, HostMemory::allocate, HostMemory::release,
                                  nullptr, &capture};
  const std::string guid = unitGuid(unit);
  // The last argument turns logging on, unlike in `UnitLoop`, because the statistics reach the
  // host only as log messages.
  fmi2Component c =
      unit.instantiate("work", fmi2CoSimulation, guid.c_str(), nullptr, &callbacks, 0, fmi2True);
  if (!c) return;
  // The same loop as UnitLoop, with logging on for the closing statistics.
  fmi2Status status = unit.setupExperiment(c, fmi2False, 0, 0, fmi2False, 0);
  for (const Setting& s : spec.settings) {
    const fmi2ValueReference vr = parameterRef(s.parameter);
    // The FMI status values grow with severity from `fmi2OK` on, so `std::max` keeps the worst
    // result so far and a later success cannot hide an earlier failure.
    status = std::max(status, unit.setReal(c, &vr, 1, &s.value));
  }
  double y[MaxOutputs] = {};
  fmi2ValueReference outputs[MaxOutputs] = {};
  for (std::size_t k = 0; k < spec.outputs.size(); ++k) outputs[k] = outputRef(spec.outputs[k]);
  const fmi2ValueReference in = inputRef(0);
  // `y` is still all zeros here, so the first input is the objective at zero outputs, as in the
  // `UnitLoop` constructor.
  double u = spec.objective(y);
  status = std::max(status, unit.setReal(c, &in, 1, &u));
  status = std::max(status, unit.enterInitializationMode(c));
  status = std::max(status, unit.exitInitializationMode(c));
  for (long n = 0; n < Steps && status == fmi2OK; ++n) {
    // Plain assignment loses nothing, since the loop is entered only while the status is `fmi2OK`.
    // A mere warning already ends the run.
    status = unit.getReal(c, outputs, spec.outputs.size(), y);
    u = spec.objective(y);
    status = std::max(status, unit.setReal(c, &in, 1, &u));
    status =
        std::max(status, unit.doStep(c, static_cast<double>(n) * spec.step, spec.step, fmi2True));
  }
  // Closing the instance must come before `capture.text` is searched, because the statistics are
  // logged on closing.
  unit.terminate(c);
  unit.freeInstance(c);

  BareLoop bare(spec);
  BareStatistics total{};
  // The statistics are read after each successful step and summed, so they are treated as the
  // counts of that one step. A failing step ends the sum and is not added.
  for (long n = 0; n < Steps && bare.ready && bare.step(); ++n) {
    const BareStatistics s = bare.statistics();
    total.internalSteps += s.internalSteps;
    total.rhsEvaluations += s.rhsEvaluations;
    total.jacobianEvaluations += s.jacobianEvaluations;
    total.rootEvaluations += s.rootEvaluations;
  }
  // The function is called for one unit at a time, so this flag keeps the table's heading to the
  // first call that gets this far.
  static bool headed = false;
  if (!headed) {
    std::printf("\nIntegrator work per communication step, unit / bare (%ld steps)\n", Steps);
    std::printf("%-8s %16s %16s %16s %16s\n", "unit", "internal steps", "f evaluations",
                "Jacobians", "g evaluations");
    headed = true;
  }
  // 3072 internal steps over the 1024 communication steps print as 3.00. A label absent from the
  // log comes back as -1 and prints as -0.00.
  const auto per = [](long count) { return static_cast<double>(count) / Steps; };
  std::printf(
      "%-8s %7.2f / %6.2f %7.2f / %6.2f %7.2f / %6.2f %7.2f / %6.2f\n", spec.unit,
      per(statistic(capture.text, "Number of internal steps")), per(total.internalSteps),
      per(statistic(capture.text, "Number of f function evaluations")), per(total.rhsEvaluations),
      per(statistic(capture.text, "Number of Jacobian-evaluations")),
      per(total.jacobianEvaluations),
      per(statistic(capture.text, "Number of g function evaluations")), per(total.rootEvaluations));
}

void printAllocations(const std::vector<const LoopSpec*>& specs) {
  constexpr long Steps = 20000;
  constexpr long Saves = 1000;
  std::printf(
      "\nAllocations (C heap + host) per step over %ld steps, and per save into an "
      "existing FMU state (%ld saves)\n",
      Steps, Saves);
  std::printf("%-8s %12s %12s %12s %12s\n", "unit", "heap/step", "host/step", "heap/save",
              "host/save");
  for (const LoopSpec* spec : specs) {
    Unit& unit = loadedUnit(spec->unit);
    UnitLoop loop(unit, *spec, unitGuid(unit));
    // Settling first keeps one-time allocations of the early steps out of the per-step figure.
    for (long n = 0; n < SettleSteps && loop.ready; ++n) loop.step();
    if (!loop.ready || loop.failed) continue;
    // Host allocations are the difference of a process-wide counter that goes up on allocation and
    // not on release. Nothing else may use the host's allocator between the two readings.
    long hostCalls = HostMemory::calls;
    StartHeapCount();
    for (long n = 0; n < Steps; ++n) loop.step();
    const long heapSteps = StopHeapCount();
    const long hostSteps = HostMemory::calls - hostCalls;

    // The null pointer asks the unit to create a state. This first save happens before the
    // counters restart, so only saves into the existing state are counted.
    fmi2FMUstate state = nullptr;
    const fmi2Status first = unit.getFMUstate(loop.c, &state);
    hostCalls = HostMemory::calls;
    StartHeapCount();
    fmi2Status saved = first;
    for (long k = 0; k < Saves && saved == fmi2OK; ++k) {
      // A step before each save gives the state new values to store. Whatever the step itself
      // allocates therefore counts towards the figure per save.
      loop.step();
      saved = unit.getFMUstate(loop.c, &state);
    }
    const long heapSaves = StopHeapCount();
    const long hostSaves = HostMemory::calls - hostCalls;
    // The state belongs to the instance and is given back before `loop` goes out of scope and
    // frees that instance.
    if (state) unit.freeFMUstate(loop.c, &state);
    // 40 allocations over 20000 steps show as 0.0020, so the four decimals still reveal a rare
    // allocation.
    std::printf("%-8s %12.4f %12.4f %12.4f %12.4f%s\n", spec->unit,
                static_cast<double>(heapSteps) / Steps, static_cast<double>(hostSteps) / Steps,
                static_cast<double>(heapSaves) / Saves, static_cast<double>(hostSaves) / Saves,
                loop.failed || saved != fmi2OK ? "  (failed)" : "");
  }
}

namespace {

// `printMemory` sends this record through a pipe as raw bytes, so it must stay trivially copyable:
// no strings, vectors or pointers.
struct MemoryFigures {
  double hostBytes, heapBytes, residentBytes;
  bool ready;
};

// One initialised instance, then `count` instances that have each taken a
// step, measured in this process beside an instance that holds the thread's
// records.
MemoryFigures measureMemory(const LoopSpec& spec, int count) {
  Unit& unit = loadedUnit(spec.unit);
  const std::string guid = unitGuid(unit);
  // A first instance brings the thread's runtime records and scratch
  // buffers into being; it lives on, since freeing the last instance of a
  // thread releases its buffers.
  UnitLoop warm(unit, spec, guid);
  warm.step();
  // Both baselines are read after `warm` has stepped, so the differences hold what one further
  // instance adds and not what the thread needs once.
  const long hostBefore = HostMemory::liveBytes;
  const std::size_t heapBefore = HeapBytesInUse();
  auto one = std::make_unique<UnitLoop>(unit, spec, guid);
  bool ready = one->step();
  // Each size is converted to double before the subtraction. In unsigned arithmetic a heap that
  // had shrunk would wrap to a huge number instead of giving a negative one.
  MemoryFigures f{static_cast<double>(HostMemory::liveBytes - hostBefore),
                  static_cast<double>(HeapBytesInUse()) - static_cast<double>(heapBefore), 0,
                  ready};
  // The single instance is freed before the resident baseline is read, so it does not stand beside
  // the instances counted next.
  one.reset();
  const std::size_t residentBefore = ResidentBytes();
  std::vector<std::unique_ptr<UnitLoop>> many;
  many.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) many.push_back(std::make_unique<UnitLoop>(unit, spec, guid));
  // Every instance takes a step before resident memory is read, since pages become resident only
  // when touched. `many` still owns all of them at that reading.
  for (auto& loop : many) f.ready &= loop->step();
  f.residentBytes = static_cast<double>(ResidentBytes()) - static_cast<double>(residentBefore);
  return f;
}

}  // namespace

void printMemory(const std::vector<const LoopSpec*>& specs) {
  constexpr int Instances = 1000;
  std::printf(
      "\nMemory of an initialised instance after one step, and resident memory of %d "
      "instances (each unit in a fresh process)\n",
      Instances);
  std::printf("%-8s %14s %14s %16s %14s\n", "unit", "host KiB", "C heap KiB", "resident MiB",
              "per instance");
  // Brings the heading out before the slow measurements start and before the first fork copies the
  // output buffer into a child.
  std::fflush(stdout);
  for (const LoopSpec* spec : specs) {
    // In a child process, so that memory freed by earlier measurements
    // does not hide what the instances take.
    MemoryFigures f{};
    int ends[2];
    if (pipe(ends) != 0) continue;
    const pid_t child = fork();
    if (child == 0) {
      // The child keeps only the writing end and the parent only the reading end. If the parent
      // kept a writing end open, its `read` would wait forever for a child that died without an
      // answer.
      close(ends[0]);
      const MemoryFigures measured = measureMemory(*spec, Instances);
      const bool written = write(ends[1], &measured, sizeof measured) == sizeof measured;
      // `_exit` skips the flushing of standard output, so rows the parent still holds in its
      // buffer, copied by the fork, are not printed a second time.
      _exit(written ? 0 : 1);
    }
    close(ends[1]);
    // Anything but a complete record counts as a failure, as does a fork that gave no child.
    const bool received = child > 0 && read(ends[0], &f, sizeof f) == sizeof f;
    close(ends[0]);
    // Collects the finished child so that it does not remain as a zombie. Its exit status is not
    // used, because the length read already tells whether the figures arrived.
    if (child > 0) waitpid(child, nullptr, 0);
    if (!received) {
      std::printf("%-8s failed\n", spec->unit);
      continue;
    }
    // 51200000 resident bytes print as 48.8 MiB and, over 1000 instances, as 50.0 KiB each.
    std::printf("%-8s %14.1f %14.1f %16.1f %11.1f KiB%s\n", spec->unit, f.hostBytes / KiB,
                f.heapBytes / KiB, f.residentBytes / MiB, f.residentBytes / Instances / KiB,
                f.ready ? "" : "  (failed)");
  }
}

namespace {

// Wall time of `threads` instances stepping `steps` each, one per thread,
// started together, and the processor time of the slowest thread; negative
// when any failed.
struct ThreadTimes {
  double wall, processor;
};

// With `bare` the threads step bare CVODE loops instead: the speed-up the
// machine itself allows.
ThreadTimes runThreads(const LoopSpec& spec, int threads, long steps, bool bare) {
  Unit& unit = loadedUnit(spec.unit);
  const std::string guid = unitGuid(unit);
  // `waiting` and `go` form a starting gate: each thread settles its loop, reports in and spins
  // until the main thread opens the gate. Creating and settling the instances thus stays outside
  // the timed part.
  std::atomic<int> waiting{threads};
  std::atomic<bool> failed{false};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  // One slot per thread, sized beforehand, so the threads write without a lock. The main thread
  // reads the slots only after joining.
  std::vector<double> processor(static_cast<std::size_t>(threads));
  // `k` is captured by value because the loop variable moves on while the thread runs; everything
  // else is shared by reference and outlives the threads, which are joined below.
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      const auto run = [&](auto& loop) {
        for (long n = 0; n < SettleSteps && loop.ready; ++n) loop.step();
        // Reached even when the loop is not ready, since the main thread would otherwise wait
        // without end for the missing report.
        --waiting;
        while (!go) std::this_thread::yield();
        const double start = threadSeconds();
        for (long n = 0; n < steps && !loop.failed; ++n) loop.step();
        processor[static_cast<std::size_t>(k)] = threadSeconds() - start;
        if (!loop.ready || loop.failed) failed = true;
      };
      if (bare) {
        BareLoop loop(spec);
        run(loop);
      } else {
        UnitLoop loop(unit, spec, guid, "thread");
        run(loop);
      }
    });
  while (waiting > 0) std::this_thread::yield();
  // The clock is read before the gate opens, so no step of the timed part can precede it.
  const Clock::time_point start = Clock::now();
  go = true;
  // Each thread destroys its loop before it ends, so the wall time also holds that clean-up; the
  // processor times do not.
  for (std::thread& t : pool) t.join();
  const double wall = secondsSince(start);
  if (failed) return {-1, -1};
  return {wall, *std::max_element(processor.begin(), processor.end())};
}

}  // namespace

void printThreads(const std::vector<const LoopSpec*>& specs) {
  constexpr int Threads = 8;
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf(
      "\n%d instances on %d threads against one on one thread (%u cores): wall time, "
      "the speed-up the threads' processor time allows (what a machine with %d free "
      "cores would see), and the wall-time speed-up of bare CVODE loops on as many "
      "threads\n",
      Threads, Threads, cores, Threads);
  std::printf("%-8s %8s %12s %12s %10s %12s %12s\n", "unit", "steps", "1 thread s", "8 threads s",
              "speed-up", "by processor", "bare loops");
  for (const LoopSpec* spec : specs) {
    // About a fifth of a second on one thread.
    const long steps = spec->step < 0.1 ? 40000 : 100000;
    // The runs follow one another and do not overlap, so the runs on one thread do not compete
    // with those on eight.
    const ThreadTimes one = runThreads(*spec, 1, steps, false);
    const ThreadTimes eight = runThreads(*spec, Threads, steps, false);
    const ThreadTimes bareOne = runThreads(*spec, 1, steps, true);
    const ThreadTimes bareEight = runThreads(*spec, Threads, steps, true);
    if (one.wall < 0 || eight.wall < 0 || bareOne.wall < 0 || bareEight.wall < 0) {
      std::printf("%-8s failed\n", spec->unit);
      continue;
    }
    // Eight threads do eight times the work, hence the factor: 0.20 s alone and 0.25 s together
    // give 8 * 0.20 / 0.25 = 6.40. The second figure puts the slowest thread's processor time in
    // place of the wall time.
    std::printf("%-8s %8ld %12.3f %12.3f %10.2f %12.2f %12.2f\n", spec->unit, steps, one.wall,
                eight.wall, Threads * one.wall / eight.wall,
                Threads * one.processor / eight.processor, Threads * bareOne.wall / bareEight.wall);
  }
}

namespace {

// Steps a loop and hashes the bits of its outputs (FNV-1a).
template <typename Loop>
std::uint64_t fingerprintOf(Loop& loop, long steps, long& taken) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  // `taken` counts completed steps only. A failing step ends the loop before its outputs are
  // hashed, and a loop that never got ready returns the starting value with `taken` at 0.
  for (taken = 0; taken < steps && loop.ready && loop.step(); ++taken) {
    for (std::size_t k = 0; k < loop.spec.outputs.size(); ++k) {
      unsigned char bytes[sizeof(double)];
      // Hashing the bytes and not the value makes the smallest difference count; even 0.0 and -0.0
      // give different hashes.
      std::memcpy(bytes, &loop.y[k], sizeof bytes);
      // The product wraps modulo 2^64, as unsigned arithmetic does. Each byte passes through all
      // later products, so the order of steps and outputs matters too.
      for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3u;
    }
  }
  return hash;
}

}  // namespace

void printFingerprint(const LoopSpec& spec, long steps, bool bare) {
  long taken = 0;
  std::uint64_t hash = 0;
  bool failed = false;
  if (bare) {
    BareLoop loop(spec);
    hash = fingerprintOf(loop, steps, taken);
    failed = loop.failed;
  } else {
    Unit& unit = loadedUnit(spec.unit);
    UnitLoop loop(unit, spec, unitGuid(unit));
    hash = fingerprintOf(loop, steps, taken);
    failed = loop.failed;
  }
  // The hash is printed after a failure as well. Two hashes can be compared only when their step
  // counts agree.
  std::printf("%-8s %016llx after %ld steps%s\n", spec.unit, static_cast<unsigned long long>(hash),
              taken, failed ? " (failed)" : "");
}

void printLongRun(const std::vector<const LoopSpec*>& specs, long steps) {
  constexpr int Chunks = 10;
  // The division drops the remainder, so 25 steps become 10 chunks of 2, and the heading reports
  // 20. Fewer than 10 steps still give chunks of 1.
  const long chunk = std::max(1L, steps / Chunks);
  std::printf(
      "\nA run of %ld steps in %d chunks, processor time of the thread: time per step of the "
      "first and the last chunk, each also against a bare CVODE loop timed beside it (so that "
      "a machine that changes speed shows as no drift), resident memory from the end of the "
      "first chunk, allocations\n",
      chunk * Chunks, Chunks);
  std::printf("%-8s %10s %10s %10s %10s %12s %12s %8s\n", "unit", "first us", "last us",
              "first /bare", "last /bare", "resident KiB", "growth KiB", "allocs");
  for (const LoopSpec* spec : specs) {
    Unit& unit = loadedUnit(spec->unit);
    UnitLoop loop(unit, *spec, unitGuid(unit));
    BareLoop bare(*spec);
    for (long n = 0; n < SettleSteps && loop.ready && bare.ready; ++n) {
      loop.step();
      bare.step();
    }
    if (!loop.ready || loop.failed || !bare.ready) continue;
    double first = 0, last = 0, firstRatio = 0, lastRatio = 0;
    std::size_t residentStart = 0;
    const long hostCalls = HostMemory::calls;
    long heapCalls = 0;
    for (int k = 0; k < Chunks && !loop.failed; ++k) {
      // The heap count encloses the unit's steps alone, so allocations of the bare loop and of
      // this function stay out of it.
      StartHeapCount();
      const double perStep = timeSteps(loop, chunk) * 1e6;
      heapCalls += StopHeapCount();
      // The bare loop runs a tenth of the chunk, at least one step. Both figures are per step, so
      // the ratio holds despite the different lengths.
      const double bareStep = timeSteps(bare, std::max(1L, chunk / 10)) * 1e6;
      if (k == 0) {
        first = perStep;
        firstRatio = perStep / bareStep;
        // Taken after the first chunk, so memory that the run takes up early on does not count as
        // growth.
        residentStart = ResidentBytes();
      }
      // Overwritten in each round, so after the loop it holds the last chunk that ran, also when a
      // failure ended the run early.
      last = perStep;
      lastRatio = perStep / bareStep;
    }
    const std::size_t residentEnd = ResidentBytes();
    std::printf("%-8s %10.3f %10.3f %10.2f %10.2f %12.0f %12.0f %8ld%s\n", spec->unit, first, last,
                firstRatio, lastRatio, static_cast<double>(residentEnd) / KiB,
                (static_cast<double>(residentEnd) - static_cast<double>(residentStart)) / KiB,
                heapCalls + (HostMemory::calls - hostCalls), loop.failed ? "  (failed)" : "");
  }
}

}  // namespace bench

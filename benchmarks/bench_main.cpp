// The closed-loop benchmarks of the units against bare CVODE, then the
// measurements that are no timing loop: allocations, memory per instance,
// the resident memory of many instances, threads, and a long run.
//
// Own options, before those of the benchmark library:
//   --long-steps=N   steps of the long run (default 1000000; 0 skips it)
//   --only-timing    the timed loops and their table only
//   --ratios         only the paired rounds of unit against bare CVODE
//   --unit-dir=DIR   load the units from DIR instead of the build's folder
//   --fingerprint[=N] only a hash of every unit's outputs over a closed loop
//                    of N steps (50000), to show that a change for speed
//                    changed no result; --unit=NAME limits it to one unit,
//                    --bare runs the bare loops instead

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "heap_counter.hpp"
#include "loops.hpp"
#include "measures.hpp"

namespace bench {

namespace {

// The loops run a little before they are timed, so that the start (the
// integrator's first steps, the first ticks) is not what is measured.
constexpr long WarmUpSteps = 256;

void timeUnit(benchmark::State& state, const LoopSpec* spec) {
  Unit& unit = loadedUnit(spec->unit);
  UnitLoop loop(unit, *spec, unitGuid(unit));
  for (long k = 0; k < WarmUpSteps && loop.ready; ++k) loop.step();
  if (!loop.ready || loop.failed) {
    state.SkipWithError("the unit failed");
    return;
  }
  const long hostCalls = HostMemory::calls;
  StartHeapCount();
  for (auto _ : state) loop.step();
  const long heapCalls = StopHeapCount();
  if (loop.failed) state.SkipWithError("a step failed");
  const auto steps = static_cast<double>(state.iterations());
  state.counters["heap/step"] = static_cast<double>(heapCalls) / steps;
  state.counters["host/step"] = static_cast<double>(HostMemory::calls - hostCalls) / steps;
}

void timeBare(benchmark::State& state, const LoopSpec* spec) {
  BareLoop loop(*spec);
  for (long k = 0; k < WarmUpSteps && loop.ready; ++k) loop.step();
  if (!loop.ready || loop.failed) {
    state.SkipWithError("bare CVODE failed");
    return;
  }
  StartHeapCount();
  for (auto _ : state) loop.step();
  const long heapCalls = StopHeapCount();
  if (loop.failed) state.SkipWithError("a step failed");
  state.counters["heap/step"] =
      static_cast<double>(heapCalls) / static_cast<double>(state.iterations());
  state.counters["host/step"] = 0;
}

// Keeps the time per step of every run beside printing it: the median of
// the repetitions when there are several, else the one run.
struct Collector : benchmark::ConsoleReporter {
  std::map<std::string, double> nanosecondsPerStep;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && nanosecondsPerStep.count(name + "#median")) continue;
      // Every benchmark here reports in microseconds.
      const double perStep = run.GetAdjustedRealTime() * 1000;
      nanosecondsPerStep[name] = perStep;
      if (median) nanosecondsPerStep[name + "#median"] = perStep;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The ratio table of the library's runs; false when a unit is over its
// limit.
bool printRatios(const Collector& c) {
  std::printf("\n%-8s %14s %14s %8s %8s\n", "unit", "unit us/step", "bare us/step", "ratio",
              "limit");
  bool within = true;
  for (const LoopSpec& spec : loopSpecs()) {
    const auto u = c.nanosecondsPerStep.find(std::string("Unit/") + spec.unit);
    const auto b = c.nanosecondsPerStep.find(std::string("Bare/") + spec.unit);
    if (u == c.nanosecondsPerStep.end() || b == c.nanosecondsPerStep.end()) continue;
    const double ratio = u->second / b->second;
    const bool over = spec.limit > 0 && ratio > spec.limit;
    within &= !over;
    char limit[16] = "-";
    if (spec.limit > 0) std::snprintf(limit, sizeof limit, "%.1f", spec.limit);
    std::printf("%-8s %14.3f %14.3f %8.2f %8s%s\n", spec.unit, u->second / 1000, b->second / 1000,
                ratio, limit, over ? "  OVER" : "");
  }
  return within;
}

struct Options {
  long longSteps = 1000000;
  bool onlyTiming = false;
  bool onlyRatios = false;
  long fingerprintSteps = 0;
  std::string unit;
  bool bare = false;
};

// Takes this program's own options out of the argument list.
Options takeOptions(int& argc, char** argv) {
  Options o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--long-steps=", 13) == 0)
      o.longSteps = std::strtol(argv[i] + 13, nullptr, 10);
    else if (std::strcmp(argv[i], "--only-timing") == 0)
      o.onlyTiming = true;
    else if (std::strcmp(argv[i], "--ratios") == 0)
      o.onlyRatios = true;
    else if (std::strcmp(argv[i], "--fingerprint") == 0)
      o.fingerprintSteps = 50000;
    else if (std::strncmp(argv[i], "--fingerprint=", 14) == 0)
      o.fingerprintSteps = std::strtol(argv[i] + 14, nullptr, 10);
    else if (std::strcmp(argv[i], "--bare") == 0)
      o.bare = true;
    else if (std::strncmp(argv[i], "--unit=", 7) == 0)
      o.unit = argv[i] + 7;
    else if (std::strncmp(argv[i], "--unit-dir=", 11) == 0)
      setUnitFolder(argv[i] + 11);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return o;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = takeOptions(argc, argv);
  if (options.fingerprintSteps > 0) {
    for (const LoopSpec& spec : loopSpecs())
      if ((options.unit.empty() || options.unit == spec.unit) && loadedUnit(spec.unit).loaded)
        printFingerprint(spec, options.fingerprintSteps, options.bare);
    return 0;
  }
  printMachine();
  std::vector<const LoopSpec*> built;
  for (const LoopSpec& spec : loopSpecs()) {
    if (!loadedUnit(spec.unit).loaded) {
      std::printf("%s: not built, skipped\n", spec.unit);
      continue;
    }
    built.push_back(&spec);
    benchmark::RegisterBenchmark((std::string("Unit/") + spec.unit).c_str(), timeUnit, &spec)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Bare/") + spec.unit).c_str(), timeBare, &spec)
        ->Unit(benchmark::kMicrosecond);
  }
  if (options.onlyRatios) return printPairedRatios(built) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  printRatios(collector);
  // The limits are judged on the paired rounds, which a shared machine
  // disturbs far less than runs taken one after the other.
  const bool within = printPairedRatios(built);
  if (!options.onlyTiming) {
    for (const LoopSpec* spec : built) printIntegratorWork(*spec);
    printAllocations(built);
    printMemory(built);
    printThreads(built);
    if (options.longSteps > 0) printLongRun(built, options.longSteps);
  }
  benchmark::Shutdown();
  return within ? 0 : 1;
}

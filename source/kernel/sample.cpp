// Time events and sampled clocks. Requests for time events within a small
// tolerance of the earliest one are served together, at the latest of them,
// so that clocks that should tick together do tick in one event.
#include "kernel/sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/driver.hpp"
#include "kernel/instance_glue.hpp"

namespace velkor {
namespace {

// The sample tables of a block: all that a clock reads and writes.
struct SampleTables {
  std::span<double> sampleNextTick, sampleTick;
  std::span<std::int32_t> sampleFiredPre, sampleFired;
};

SampleTables sampleTablesOf(InstanceModelData& block) {
  const TableLayout& l = modelTableLayout();
  return {tableAt<double>(block, l.sampleNextTick), tableAt<double>(block, l.sampleTick),
          tableAt<std::int32_t>(block, l.sampleFiredPre),
          tableAt<std::int32_t>(block, l.sampleFired)};
}

constexpr double NothingPending = 1e30;
constexpr double MergeTolerance = 1.3322676295501878e-15;  // 6 * 2^-52, relative
constexpr double TickTolerance = 5e-14;
constexpr double ReachedTolerance = 4e-14;
constexpr double BoundaryNudge = 1e-20;

double timeScale(InstanceModelData& block) {
  const double* duser = InstanceDuser(&block);
  return duser ? duser[EventTimeScale] : 0.0;
}

void raiseTimeScale(InstanceModelData& block, double start) {
  if (double* duser = InstanceDuser(&block)) {
    duser[EventTimeScale] = std::max(duser[EventTimeScale], std::fabs(start));
  }
}

std::int32_t runSettings(InstanceModelData& block) {
  const std::int32_t* iuser = InstanceIuser(&block);
  return iuser ? iuser[RunSettings] : 0;
}

void traceTick(InstanceModelData& block, double start, double interval) {
  if (!traceThisCall(runSettings(block), block.initialFlag)) return;
  if (!MessageWanted(MessageKind::Information)) return;
  char clock[128];
  char line[160];
  CLocaleSnprintf(clock, sizeof clock, "sample(%g,%g)", start, interval);
  CLocaleSnprintf(line, sizeof line, "Sample event (%.60s) at time:", clock);
  RuntimeMessageReal(line, block.time);
}

// Written as "not positive" so that a NaN interval is refused too: its tick
// times would all be NaN, and the clock would silently never tick.
void checkInterval(double interval) {
  if (!(interval > 0)) RuntimeError("Sample did not have positive sample interval");
}

// Sets the clock's next tick to the first one at or after max(time, start).
void initialiseClock(InstanceModelData& block, std::span<double> nextTick, double time,
                     double start, double interval, std::int32_t k, bool force) {
  raiseTimeScale(block, start);
  const double n = SampleTickNumber(std::max(time, start), start, interval);
  if (force || n > nextTick[k]) nextTick[k] = n;
}

// A clock whose start is not a finite time never ticks, and is not asked to:
// it would raise the event time scale of every clock to infinity, and its
// ticks could not be counted.
bool startsAtFiniteTime(double start) { return std::isfinite(start); }

// Advances tick number `tick` past every tick reached at `time`; returns
// whether any was, and leaves the time of the first tick not reached. The
// count stops where it could never end: at a bound that is not finite, or at
// a tick number too large to grow by one. A clock stopped at such a tick
// number has no tick left to come: its next tick time is infinite, so that
// it asks for no event at a time already reached. A clock far behind its
// bound (one first evaluated long after its start, or ticking finer than the
// time can resolve) jumps to a few ticks before the bound and counts on from
// there: tick times grow with the tick number, so the first tick not reached
// is the same, and no call counts more than a handful of ticks one by one.
bool passTicks(double& tick, double& tickTime, double time, double start, double interval,
               double scale) {
  constexpr double CountedTicks = 4;
  bool fired = false;
  tickTime = start + (tick - 1) * interval;
  const double reached = time + TickReachedTolerance(time, scale);
  if (!std::isfinite(reached)) return false;
  const double nearBound = std::floor((reached - start) / interval) + 1 - CountedTicks;
  if (tickTime <= reached && nearBound > tick && std::isfinite(nearBound) && tick + 1 != tick) {
    tick = nearBound;
    tickTime = start + (tick - 1) * interval;
    fired = true;
  }
  while (tickTime <= reached) {
    const double following = tick + 1;
    if (following == tick) {
      tickTime = std::numeric_limits<double>::infinity();
      break;
    }
    tick = following;
    tickTime = start + (tick - 1) * interval;
    fired = true;
  }
  return fired;
}

// What a clock and a sub-sampled clock begin with: the clock started where
// `mode` asks (or at its first event), then at an event its ticks counted on
// from its next tick; `passed` whether any tick was reached, `next` the time
// of the first one not reached. False when nothing more is to be done (an
// inactive clock, or no event).
bool countTicks(InstanceModelData& block, const SampleTables& t, double time, double start,
                double interval, std::int32_t k, std::int32_t mode, std::int32_t event,
                bool& passed, double& next) {
  if (mode != SampleNormal || (event && t.sampleNextTick[k] == 0)) {
    if (mode == SampleInactive) return false;
    initialiseClock(block, t.sampleNextTick, time, start, interval, k, mode != SampleNormal);
  }
  if (!event) return false;
  t.sampleTick[k] = t.sampleNextTick[k];
  passed = passTicks(t.sampleTick[k], next, time, start, interval, timeScale(block));
  return true;
}

}  // namespace

double TickReachedTolerance(double time, double scale) {
  return TickTolerance * (std::fabs(time) + scale);
}

double StepTimeTolerance(double time) { return (std::fabs(time) + 1) * 0x1p-50; }

double EventResolution(double time, double scale) {
  return std::max(TickReachedTolerance(time, scale), StepTimeTolerance(time));
}

void RegisterTimeEvent(double t, InstanceModelData& block) {
  double* duser = InstanceDuser(&block);
  if (!duser) return;
  double p = duser[NextTimeEvent];
  const double tol = MergeTolerance * (std::fabs(t) + duser[EventTimeScale]);
  if (p >= NothingPending) block.earliestTimeEvent = p;
  if (t >= p + tol) return;  // beyond the pending event
  if (block.earliestTimeEvent > t) {
    block.earliestTimeEvent = t;
    if (p > t + tol) p = t;
  } else if (t <= block.earliestTimeEvent + tol && t > p) {
    p = t;
  }
  duser[NextTimeEvent] = p;
}

void RegisterTimeEventCurrent(double t) {
  const RuntimeThreadState* state = GetThreadState();
  InstanceModelData* block = state ? state->currentInstance : nullptr;
  RegisterTimeEvent(t, block ? *block : defaultInstanceData());
}

double SampleTickNumber(double t, double start, double interval) {
  return std::ceil((t - start) / interval) + 1;
}

std::int32_t SampleOperator(InstanceModelData& block, double time, double start, double interval,
                            std::int32_t k, std::int32_t mode, std::int32_t event) {
  checkInterval(interval);
  if (!startsAtFiniteTime(start)) return 0;
  const SampleTables t = sampleTablesOf(block);
  bool fired = false;
  double next = 0;
  if (!countTicks(block, t, time, start, interval, k, mode, event, fired, next)) return 0;
  t.sampleFired[k] = 1;
  RegisterTimeEvent(next, block);
  // A clock ticks only in the first iteration of an event; later iterations
  // of the same event see it quiet.
  const std::int32_t ticks = fired && block.eventIteration == 1;
  if (ticks) traceTick(block, start, interval);
  return ticks;
}

std::int32_t SubSampleOperator(InstanceModelData& block, double time, double start, double interval,
                               std::int32_t shift, std::int32_t factor, std::int32_t k,
                               std::int32_t mode, std::int32_t event) {
  checkInterval(interval);
  if (factor <= 0) RuntimeError("Sample did not have positive sample interval");
  if (!startsAtFiniteTime(start)) return 0;
  const SampleTables t = sampleTablesOf(block);
  bool passed = false;
  double next = 0;
  if (!countTicks(block, t, time, start, interval, k, mode, event, passed, next)) return 0;
  // The last base tick reached, counted from 0, and the sub-sampled tick at
  // or before it.
  const double m = t.sampleTick[k] - 2;
  const double offset = factor - 1 - shift;
  const double o = std::floor((0.1 + m - offset) / factor);
  const double s = o * factor + offset;
  const bool fired = passed && s == m && o >= 0;
  t.sampleFired[k] = 1;
  if (std::isfinite(next)) RegisterTimeEvent(start + (s + factor) * interval, block);
  const std::int32_t ticks = fired && block.eventIteration == 1;
  if (ticks) traceTick(block, start, interval);
  return ticks;
}

std::int32_t SampleOperatorInitial(InstanceModelData& block, double time, double start,
                                   double interval, std::int32_t k, std::int32_t initialise,
                                   std::int32_t event) {
  checkInterval(interval);
  if (!startsAtFiniteTime(start)) return 0;
  const SampleTables t = sampleTablesOf(block);
  if (initialise || (event && t.sampleFiredPre[k] == 0)) {
    initialiseClock(block, t.sampleNextTick, time, start, interval, k, initialise != 0);
  }
  if (!event) return 0;

  double next;
  const bool fired = passTicks(t.sampleNextTick[k], next, time, start, interval, timeScale(block));
  t.sampleTick[k] = t.sampleNextTick[k];
  t.sampleFired[k] = 1;
  RegisterTimeEvent(next, block);
  const std::int32_t ticks = fired && block.eventIteration == 1;
  if (ticks) traceTick(block, start, interval);
  return ticks;
}

std::int32_t TimeEventOperator(double te, std::int32_t /*ignored*/, InstanceModelData& block,
                               double time, double scale, std::int32_t* changed,
                               std::int32_t* discreteChanged, std::int32_t trace,
                               std::int32_t signal, std::int32_t* reached) {
  if (!changed || !reached) return 0;
  if (time < te - ReachedTolerance * (std::fabs(time) + scale)) {
    RegisterTimeEvent(te, block);
    if (*reached) {
      *reached = 0;
      if (discreteChanged) *discreteChanged = 1;
      if (signal) *changed = 1;
    }
  } else if (!*reached) {
    *reached = 1;
    if (discreteChanged) *discreteChanged = 1;
    if (trace) RuntimeMessageReal("Time event at time:", time);
    if (signal) *changed = 1;
  }
  return 0;
}

double PeriodicTimeEvent(std::int32_t divide, double k, InstanceModelData& block, double time,
                         std::int32_t* changed, std::int32_t* discreteChanged, std::int32_t slot,
                         std::int32_t trace) {
  if (!changed) return 0;
  const SampleTables t = sampleTablesOf(block);
  // The interval number n is kept as n + 1 when n >= 0, so that 0 means unset.
  double m = t.sampleNextTick[slot];
  const bool fresh = m == 0;
  const double c = divide ? time / k : time * k;
  if (m > 0) m = m - 1;
  if (fresh || c < m || c >= m + 1) {
    if (discreteChanged) *discreteChanged = 1;
    if (trace) RuntimeMessageReal("Time event at time:", time);
    *changed = 1;
    m = std::floor(c);
    t.sampleTick[slot] = m >= 0 ? m + 1 : m;
  }
  const double boundary = k > 0 ? m + 1 : m;
  double te = divide ? boundary * k : boundary / k;
  // An event time that rounds back into the current interval would never
  // leave it: move it just past the boundary.
  if (std::floor(divide ? te / k : te * k) == m) {
    te = std::nextafter(te, INFINITY) + BoundaryNudge * (divide ? std::fabs(1 / k) : std::fabs(k));
  }
  RegisterTimeEvent(te, block);
  return m;
}

}  // namespace velkor

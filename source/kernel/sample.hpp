// The sample operator and time events.
//
// Each instance keeps one pending next time event in DUSER[NextTimeEvent]:
// the driver resets it at the start of every event evaluation and every clock
// and time event of the model lowers it to the time it needs next. Ticks of a
// clock are numbered from 1 (tick n at start + (n-1) * interval); clock slots
// are numbered from 0. The work arrays are those of the block
// (`InstanceDuser`). A non-positive interval is a model error (unwinds); a
// clock whose start is not a finite time never ticks.
#pragma once

#include <cstdint>

#include "core/model_data.hpp"

namespace velkor {

// Modes of `SampleOperator`.
enum SampleMode : std::int32_t { SampleNormal = 0, SampleReinitialise = 1, SampleInactive = 2 };

// The tolerance within which a clock takes a tick as reached at `time`
// (relative to |time| plus the event time scale DUSER[EventTimeScale]): a
// tick that close after an evaluation is served in it.
double TickReachedTolerance(double time, double scale);

// The time tolerance of the co-simulation step logic at `time`,
// (|time| + 1) * 2^-50.
double StepTimeTolerance(double time);

// The shortest spacing of events that can be served one at a time at
// `time`: the tick tolerance, and never less than StepTimeTolerance. Events
// closer together are due again as soon as one is served, so that the time
// would not get past them.
double EventResolution(double time, double scale);

// Merges a request for a time event at t into DUSER[NextTimeEvent].
void RegisterTimeEvent(double t, InstanceModelData& block);

// `RegisterTimeEvent` on the calling thread's current block (or the shared
// default block when there is none).
void RegisterTimeEventCurrent(double t);

// ceil((t - start) / interval) + 1: the number of the first tick at or after t.
double SampleTickNumber(double t, double start, double interval);

// sample(start, interval) on clock slot k: 1 when the clock ticks in this
// evaluation (first iteration of an event only).
std::int32_t SampleOperator(InstanceModelData& block, double time, double start, double interval,
                            std::int32_t k, std::int32_t mode, std::int32_t event);

// The time event time >= te; *reached holds the condition. A toggle sets
// *discreteChanged (when given) and, when `signal` is non-zero, *changed.
// A null `changed` or `reached` makes it do nothing. Returns 0.
std::int32_t TimeEventOperator(double te, std::int32_t ignored, InstanceModelData& block,
                               double time, double scale, std::int32_t* changed,
                               std::int32_t* discreteChanged, std::int32_t trace,
                               std::int32_t signal, std::int32_t* reached);

// A clock that ticks on every factor-th tick of sample(start, interval),
// shifted by `shift` base ticks.
std::int32_t SubSampleOperator(InstanceModelData& block, double time, double start, double interval,
                               std::int32_t shift, std::int32_t factor, std::int32_t k,
                               std::int32_t mode, std::int32_t event);

// A clock that commits its own ticks; initialised when `initialise` is set.
std::int32_t SampleOperatorInitial(InstanceModelData& block, double time, double start,
                                   double interval, std::int32_t k, std::int32_t initialise,
                                   std::int32_t event);

// Follows the boundaries of floor(time / k) (divide 1) or floor(time * k)
// (divide 0), keeping the interval number in sampleNextTick[slot]; returns
// the current interval number.
double PeriodicTimeEvent(std::int32_t divide, double k, InstanceModelData& block, double time,
                         std::int32_t* changed, std::int32_t* discreteChanged, std::int32_t slot,
                         std::int32_t trace);

}  // namespace velkor

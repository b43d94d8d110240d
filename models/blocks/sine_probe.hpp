// What Istrel and Garrow share: a sine probe of amplitude a on the held
// set-point, a demodulation sine of amplitude 2/a, each an offset plus a
// sine that starts at its own time, and the step gain -k Ts of their
// sampled integrators. Both number the time events and the cached
// reciprocal alike and name the members below alike in their records.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"
#include "blocks/layout.hpp"
#include "blocks/model_definition.hpp"
#include "blocks/sampled_output.hpp"
#include "blocks/sine_source.hpp"

namespace velkor {

// Slots of timeEventReached: the starts of the two sines.
enum SineTimeEvent : std::int32_t { ProbeStart = 0, DemodulationStart = 1, SineTimeEvents = 2 };

// modelCache: the reciprocal of the probe amplitude.
enum SineCache : std::int32_t { CachedReciprocalAmplitude = 0, SineCacheSize = 1 };

// The shape of Istrel or Garrow.
template <class P, class W>
constexpr ModelShape sineShape(std::int32_t relations, std::int32_t clocks,
                               std::int32_t discreteStates, std::int32_t startValues) {
  return sampledShape<P, W>({.relations = relations,
                             .clocks = clocks,
                             .discreteStates = discreteStates,
                             .startValues = startValues,
                             .timeEvents = SineTimeEvents,
                             .cache = SineCacheSize});
}

template <class W, class P>
double sineProbe(Evaluation& e, W& w, const P& p) {
  return sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
}

template <class W, class P>
double sineDemodulation(Evaluation& e, W& w, const P& p) {
  return sineSource(e, DemodulationStart, w.demodulation, p.demodulationOffset,
                    p.demodulationStartTime);
}

// The two sines, the output hold's period and the step gain, from the
// parameters and the sample period. A zero amplitude is the division-by-zero
// report of its reciprocal (does not return).
template <class W, class P>
void sineParameters(Evaluation& e, W& w, const P& p) {
  double& reciprocal = e.tables.modelCache()[CachedReciprocalAmplitude];
  reciprocal = guardedReciprocal(p.probePeakAmplitude, "probe_peak_amplitude");
  w.demodulation = {2 * reciprocal, p.probeFrequency, p.probePhase + p.demodulationPhaseOffset};
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  w.outputHold.clock.period = w.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
}

// The initial equations' output from the held sample's start value, and the
// step gain the initial step takes.
template <class W, class P>
void startSineOutput(Evaluation& e, W& w, const P& p, double heldSample) {
  w.probe = {p.probePeakAmplitude, p.probeFrequency, p.probePhase};
  initialOutput(w, p, heldSample, [&] { return sineProbe(e, w, p); });
  w.samplePeriod = p.samplePeriod;
  w.stepGain = -p.integratorGain * w.samplePeriod;
}

// Level 1.
template <class W, class P>
void sineOutputs(Evaluation& e, W& w, const P& p) {
  sampledOutputLevel(e, w, p, laidOver<SampledOutputs>(e.call.y),
                     [&] { return sineProbe(e, w, p); });
}

}  // namespace velkor

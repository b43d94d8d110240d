// What the four sampled-data controllers share at their output: the block
// clock on Y[0] and Y[1], the set-point (the pre value of the held sample),
// the output before its hold (the weighted set-point plus the weighted
// probe) and the output hold on Y[2]. All four number these clocks and this
// pre value alike and name the members below alike in their records.
#pragma once

#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/evaluation.hpp"

namespace velkor {

struct SampledOutputs {
  double sampleTrigger;  // the block clock
  double firstTrigger;
  double y;  // the held output
};

enum SampledClock : std::int32_t {
  InitialBlockClock = 0,  // the initial equations' Y[0]; never ticks there
  BlockClock = 1,
  OutputClock = 2,
  HoldClock = 3,  // the set-point hold
};

// Slot of storedDiscreteValues of the held sample: the set-point.
inline constexpr std::int32_t StoredYSample = 0;

// The output before its hold, from the set-point and `probe()`, the probe
// signal.
template <class W, class P, class Probe>
void weighOutput(W& w, const P& p, Probe&& probe) {
  w.probeSignal = probe();
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeSignal;
}

// Level 1: the block clock, the set-point, the output and its hold.
template <class W, class P, class Probe>
void sampledOutputLevel(Evaluation& e, W& w, const P& p, SampledOutputs& y, Probe&& probe) {
  y.sampleTrigger = clockTick(e, BlockClock, p.sampleStartTime, p.samplePeriod);
  w.outputHold.clock.trigger =
      clockTick(e, OutputClock, p.outputStartTime, w.outputHold.clock.period);
  w.setPoint = e.pre(StoredYSample);
  updateFirstTrigger(e, y.sampleTrigger, y.firstTrigger, p.sampleStartTime, p.samplePeriod);
  weighOutput(w, p, probe);
  if (e.runs(w.outputHold.clock.trigger)) w.outputHold.value = w.unheldOutput;
  y.y = w.outputHold.value;
}

// The initial equations' output: the set-point starts from the start value
// of the held sample, and the hold takes the output at once.
template <class W, class P, class Probe>
void initialOutput(W& w, const P& p, double heldSample, Probe&& probe) {
  w.setPoint = heldSample;
  weighOutput(w, p, probe);
  w.outputHold.value = w.unheldOutput;
}

}  // namespace velkor

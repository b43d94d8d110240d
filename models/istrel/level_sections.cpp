// The demand levels. Level 1 computes the outputs (block clock, probe, held
// output); level 3 the chain in its order, so that within a tick the
// low-pass output uses the previous low-pass state, the step the new
// low-pass output and the hold the new sum; the high-pass filter and the
// demodulation follow the hold, and the low-pass state takes the new
// demodulated value last.
#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "istrel/istrel.hpp"

namespace velkor::istrel {

void outputLevel(Evaluation& e, Auxiliaries& w, const Parameters& p, Outputs& y) {
  y.sampleTrigger = clockTick(e, BlockClock, p.sampleStartTime, p.samplePeriod);
  w.outputHold.clock.trigger =
      clockTick(e, OutputClock, p.outputStartTime, w.outputHold.clock.period);
  w.setPoint = e.pre(StoredYSample);
  probeOutput(e, w, p);
  updateFirstTrigger(e, y.sampleTrigger, y.firstTrigger, p.sampleStartTime, p.samplePeriod);
  if (e.runs(w.outputHold.clock.trigger)) w.outputHold.value = w.unheldOutput;
  y.y = w.outputHold.value;
}

void auxiliaryLevel(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  w.hold.clock.trigger = clockTick(e, HoldClock, p.holdStartTime, w.hold.clock.period);
  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);
  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  w.step = w.stepGain * w.lpf.y;
  w.integratorSum = p.holdGain * w.setPoint + p.stepGain * w.step;

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  w.demodulationSignal = sineSource(e, DemodulationStart, w.demodulation, p.demodulationOffset,
                                    p.demodulationStartTime);
  if (e.runs(w.hold.clock.trigger)) w.hold.value = w.integratorSum;
  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[0], p.hpfNumerator1, p.hpfNumerator2, StoredHpfState);
  w.demodulatedSignal = w.hpf.y * w.demodulationSignal;
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.demodulatedSignal, StoredLpfState);

  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
  updateFirstTrigger(e, w.hold.clock, p.holdStartTime);
}

}  // namespace velkor::istrel

// The demand levels. Level 1 computes the outputs (block clock, probe, held
// output); level 3 the chain in its order, so that within a tick the second
// low-pass output uses its previous state, the step and the limiter the new
// estimate, and the hold the new limited value; the first low-pass output,
// the gain and the demodulation follow, the second low-pass state takes the
// new demodulated value, the high-pass filter the new input, and the first
// low-pass state the new high-pass output last.
#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "garrow/garrow.hpp"

namespace velkor::garrow {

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
  LimitedHold& integrator = w.integrator;
  integrator.holdClock.trigger =
      clockTick(e, HoldClock, p.holdStartTime, integrator.holdClock.period);
  w.lpf2.clock.trigger = clockTick(e, Lpf2Clock, p.lpf2StartTime, w.lpf2.clock.period);
  if (e.runs(w.lpf2.clock.trigger)) lowPassOutput(e, w.lpf2, StoredLpf2State);
  w.step = w.stepGain * w.lpf2.y;
  weightStep(integrator, w.setPoint, w.step, p.holdGain, p.stepGain);
  limitSum(e, integrator, OutputLimits);

  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);
  holdTick(e, integrator);
  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  w.gainedLpfOutput = p.lpfOutputGain * w.lpf.y;
  w.demodulationSignal = sineSource(e, DemodulationStart, w.demodulation, p.demodulationOffset,
                                    p.demodulationStartTime);
  w.demodulatedSignal = w.gainedLpfOutput * w.demodulationSignal;

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  if (e.runs(w.lpf2.clock.trigger)) lowPassAdvance(e, w.lpf2, w.demodulatedSignal, StoredLpf2State);
  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[0], p.hpfNumerator1, p.hpfNumerator2, StoredHpfState);
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.hpf.y, StoredLpfState);

  w.integratorClock.trigger =
      clockTick(e, IntegratorClock, p.integratorStartTime, w.integratorClock.period);
  updateFirstTrigger(e, w.integratorClock, p.integratorStartTime);
  updateFirstTrigger(e, integrator.holdClock, p.holdStartTime);
  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf2.clock, p.lpf2StartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
}

}  // namespace velkor::garrow

// The dynamic section: the end of the initial pass, then the demand levels.
// Level 1 computes the outputs (block clock, probe, held output); level 3
// the auxiliaries in the order of the signal chain, so that within a tick
// where several clocks coincide the low-pass output uses the previous
// low-pass state, the average the new low-pass output, the sampler the new
// average, the step the new sample and the hold the new limited value; the
// high-pass filter and the demodulation follow the hold, and the low-pass
// state takes the new demodulated value last.
#include "blocks/clock.hpp"
#include "blocks/discrete_filter.hpp"
#include "blocks/moving_average.hpp"
#include "blocks/sampled_flow.hpp"
#include "core/error_report.hpp"
#include "dantry/dantry.hpp"

namespace velkor::dantry {
namespace {

void outputLevel(Evaluation& e, Auxiliaries& w, const Parameters& p, Outputs& y) {
  y.sampleTrigger = clockTick(e, BlockClock, p.sampleStartTime, p.samplePeriod);
  w.outputHold.clock.trigger =
      clockTick(e, OutputClock, p.outputStartTime, w.outputHold.clock.period);
  w.setPoint = e.pre(StoredYSample);
  updateFirstTrigger(e, y.sampleTrigger, y.firstTrigger, p.sampleStartTime, p.samplePeriod);
  periodClause(e, w.probe, ProbeCounter, ProbePeriodStart, PeriodClause::Start);
  probeOutput(e, w, p);
  if (e.runs(w.outputHold.clock.trigger)) w.outputHold.value = w.unheldOutput;
  y.y = w.outputHold.value;
}

void auxiliaryLevel(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  LimitedHold& integrator = w.integrator;
  integrator.holdClock.trigger =
      clockTick(e, HoldClock, p.holdStartTime, integrator.holdClock.period);
  w.sampler.clock.trigger = clockTick(e, SamplerClock, p.samplerStartTime, w.sampler.clock.period);
  w.average.clock.trigger = clockTick(e, AverageClock, p.averageStartTime, w.average.clock.period);
  w.lpf.clock.trigger = clockTick(e, LpfClock, p.lpfStartTime, w.lpf.clock.period);

  if (e.runs(w.lpf.clock.trigger)) lowPassOutput(e, w.lpf, StoredLpfState);
  if (e.runs(w.average.clock.trigger))
    movingAverageTick(e, w.average, w.lpf.y, StoredAverageStates, AverageNames);
  if (e.runs(w.sampler.clock.trigger)) w.sampler.value = w.average.y;

  stepLaw(e, w, p);
  limitSum(e, integrator, OutputLimits, Nominal::Recorded);

  w.hpf.clock.trigger = clockTick(e, HpfClock, p.hpfStartTime, w.hpf.clock.period);
  holdTick(e, integrator);
  periodClause(e, w.probe, ProbeCounter, ProbePeriodCount, PeriodClause::Count);

  if (e.runs(w.hpf.clock.trigger))
    highPassTick(e, w.hpf, e.call.u[0], p.hpfNumerator1, p.hpfNumerator2, StoredHpfState);
  periodClause(e, w.demodulation, DemodulationCounter, DemodulationPeriod,
               PeriodClause::StartAndCount);
  halfPeriodEvent(e, w.demodulation, DemodulationHalfPeriod, "2*Demodulation_signal.frequency");
  w.demodulationWave = squareValue(e, w.demodulation, DemodulationHalfPeriod);
  w.demodulatedSignal = w.hpf.y * w.demodulationWave;
  if (e.runs(w.lpf.clock.trigger)) lowPassAdvance(e, w.lpf, w.demodulatedSignal, StoredLpfState);

  w.integratorClock.trigger =
      clockTick(e, IntegratorClock, p.integratorStartTime, w.integratorClock.period);
  updateSine(e, w.probe);
  updateSine(e, w.demodulation);

  updateFirstTrigger(e, w.integratorClock, p.integratorStartTime);
  updateFirstTrigger(e, integrator.holdClock, p.holdStartTime);
  updateFirstTrigger(e, w.hpf.clock, p.hpfStartTime);
  updateFirstTrigger(e, w.lpf.clock, p.lpfStartTime);
  updateFirstTrigger(e, w.average.clock, p.averageStartTime);
  updateFirstTrigger(e, w.sampler.clock, p.samplerStartTime);
  updateFirstTrigger(e, w.outputHold.clock, p.outputStartTime);
}

}  // namespace

void probeOutput(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  halfPeriodEvent(e, w.probe, ProbeHalfPeriod, "2*Probe_Signal.frequency");
  w.probeWave = squareValue(e, w.probe, ProbeHalfPeriod);
  w.unheldOutput = p.setpointGain * w.setPoint + p.probeGain * w.probeWave;
}

void stepLaw(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  ConvergenceSwitch& s = w.convergence;
  const double average = w.sampler.value;
  s.aboveLower =
      scaledRelation(e, AboveLowerThreshold, average, s.lowerThreshold, Side::Above) ? 1 : 0;
  s.belowUpper =
      scaledRelation(e, BelowUpperThreshold, average, s.upperThreshold, Side::Below) ? 1 : 0;
  s.inBand = s.aboveLower != 0 && s.belowUpper != 0 ? 1 : 0;
  s.sign = average > 0 ? 1 : (average < 0 ? -1 : 0);
  w.switchOutput = s.inBand != 0 ? p.convergedSwitchValue : s.sign;
  w.step = w.switchGain * w.switchOutput;
  weightStep(w.integrator, w.setPoint, w.step, p.holdGain, p.stepGain);
}

void dynamicSection(Evaluation& e) {
  if (!sectionMayRun(e.call)) return;
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  Outputs& y = outputs(e.call);

  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    y.y = w.outputHold.value;
  }
  if (enter(e, initialCondition(e) && homotopyBase(e))) {
    e.call.computedLevel = 0;
    y.sampleTrigger = clockTick(e, InitialBlockClock, p.sampleStartTime, p.samplePeriod);
  }
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    if (!finishInitialEvent(e, checkRestartConditions)) {
      passErrorOn(e);
      return;
    }
  }
  if (enter(e, levelDue(e, 1))) outputLevel(e, w, p, y);
  if (enter(e, levelDue(e, 2))) {
    // No continuous states: nothing to compute beyond the level itself.
  }
  if (enter(e, levelDue(e, 3))) auxiliaryLevel(e, w, p);

  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
  passErrorOn(e);
}

}  // namespace velkor::dantry

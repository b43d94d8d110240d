// The one evaluation of Elmsway: the initial part (constants, parameter
// values of both channels, start values, saved start values), the initial
// equations (filter design, steady states, limiters under homotopy), then
// the dynamic section: outputs, derivatives with the one-period means, and
// the resets of the mean integrals at their clocks' ticks. QV_2 goes first
// wherever the channels are handled in turn, except in the limiters, the
// outputs and the resets, where QV_1 does.
#include "blocks/sections.hpp"
#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "elmsway/channels.hpp"
#include "kernel/block_access.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::elmsway {
namespace {

void writeConstants(ChannelVariables& v) {
  ChannelHead& h = v.head;
  h.constant1 = 1;
  velkor::writeConstants(h.lpf2);
  h.constant2 = 1;
  h.constant3 = 1;
  ChannelSignals& s = v.signals;
  velkor::writeConstants(s.hpf);
  s.constantsA[0] = 0;
  s.constantsA[1] = 0;
  s.constantsA[2] = 3;
  s.constantsB[0] = 0;
  s.constantsB[1] = 0;
  s.constantC = 0;
  s.constantsD[0] = 0;
  s.constantsD[1] = 2;
  s.constantsD[2] = 1;
  s.constantsD[3] = 1;
  velkor::writeConstants(s.lpf);
}

void writeConstants(Auxiliaries& w) {
  w.constant0 = 1;
  w.constant2 = 1;
  writeConstants(w.qv2);
  writeConstants(w.qv1);
}

void headParameters(Lane& l, const Auxiliaries& w, const Parameters& p) {
  ChannelHead& h = l.head;
  h.lpf2CutoffSource = w.lowCutoff;
  h.amplitude = l.amplitude;
  h.frequency = p.probeFrequency;
  h.phaseOffset = p.demodulationPhaseOffset;
  h.cutoff = w.frequency;
  h.gain = l.gain;
  h.outputMax = l.outputMax;
  h.outputMin = l.outputMin;
  h.probe = {h.amplitude, h.frequency, l.parameters.probePhase};
}

ChannelDesign design(const Lane& l) {
  const ChannelHead& h = l.head;
  return {h.amplitude, h.frequency,          l.parameters.probePhase, h.phaseOffset,
          h.gain,      l.parameters.useMean, l.parameters.lpfInPath,  h.outputMax,
          h.outputMin};
}

void modelParameters(Auxiliaries& w, const Parameters& p) {
  w.lowCutoff = 0.1 * p.probeFrequency;
  w.frequency = p.probeFrequency;
}

void assertChannelInputs(const ChannelSettings& s, bool second) {
  RuntimeAssert(s.hpfNominal > 0, second ? "QV_2.HPF.u_nominal > 0" : "QV_1.HPF.u_nominal > 0",
                "u_nominal > 0 required");
  RuntimeAssert(s.hpfRipple > 0, second ? "QV_2.HPF.A_ripple > 0" : "QV_1.HPF.A_ripple > 0",
                "A_ripple > 0 required");
}

void parameterPass(Evaluation& e, Lane (&lanes)[2]) {
  const Parameters& p = parameters(e.call);
  Auxiliaries& w = auxiliaries(e.call);
  assertChannelInputs(p.qv2.settings, true);
  assertChannelInputs(p.qv1.settings, false);
  modelParameters(w, p);
  for (Lane& l : lanes) {
    headParameters(l, w, p);
    l.inverseAmplitude = guardedReciprocal(l.head.amplitude, l.channel.texts.amplitude);
    l.channel.w.demodulation.amplitude = l.inverseAmplitude * 2.0;
    channelParameters(l.channel, design(l));
  }
}

void initialParameters(Evaluation& e, Lane (&lanes)[2]) {
  const Parameters& p = parameters(e.call);
  Auxiliaries& w = auxiliaries(e.call);
  modelParameters(w, p);
  for (Lane& l : lanes) {
    headParameters(l, w, p);
    const double a = l.head.amplitude;
    l.channel.w.demodulation.amplitude =
        a != 0 ? 2.0 / a : ReportDivisionByZero("2", 2, l.channel.texts.amplitude, a);
    channelParameters(l.channel, design(l));
    checkChannel(l.channel);
  }
  for (Lane& l : lanes) designChannel(e, l.channel);
  for (Lane& l : lanes) {
    double lpf = 0, lpf2 = 0;
    channelTimeConstants(l.channel, lpf, lpf2);
  }
  states(e.call).qv1.meanIntegral = p.qv1.settings.meanIntegralStart;
}

double outputOf(Evaluation& e, Lane& l) {
  const ChannelSettings& s = l.channel.p;
  l.head.probeSignal = sineSource(e, l.probeStart, l.head.probe, s.probeOffset, s.probeStartTime);
  return l.output = s.setpointGain * l.head.limitedSetPoint + s.probeGain * l.head.probeSignal;
}

bool savesStartValues(Evaluation& e) { return initialCondition(e) && homotopyBase(e); }

void initialSections(Evaluation& e, Lane (&lanes)[2]) {
  States& x = states(e.call);
  States& dx = derivatives(e.call);
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  std::span<double> saved = e.tables.startValues;
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanIntegral1] = x.qv1.meanIntegral;
    saved[StartMeanOutput1] = w.qv1.signals.meanOutput;
    saved[StartMeanIntegral2] = x.qv2.meanIntegral;
    saved[StartMeanOutput2] = w.qv2.signals.meanOutput;
  }
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    dx.qv2.hpf = dx.qv2.lpf = dx.qv2.lpf2 = 0;
    w.qv2.signals.meanOutput = 0;
    dx.qv1.hpf = dx.qv1.lpf = dx.qv1.lpf2 = 0;
    w.qv1.signals.meanOutput = 0;
  }
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanOutput1] = 0;
    saved[StartMeanOutput2] = 0;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    initialParameters(e, lanes);
  }
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanIntegral1] = x.qv1.meanIntegral;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    x.qv2.meanIntegral = p.qv2.settings.meanIntegralStart;
  }
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanIntegral2] = x.qv2.meanIntegral;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    for (Lane& l : lanes) {
      double& lpfInverse = l.startInverses.lpf;
      double& lpf2Inverse = l.startInverses.lpf2;
      channelSteadyState(e, l.channel, e.call.u[0], lpfInverse, lpf2Inverse);
    }
    lanes[QV1].head.limitedSetPoint = limitedSetPoint(e, lanes[QV1].channel, true);
    lanes[QV2].head.limitedSetPoint = limitedSetPoint(e, lanes[QV2].channel, true);
  }
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    outputOf(e, lanes[QV1]);
    outputOf(e, lanes[QV2]);
    channelStartDerivatives(lanes[QV2].channel);
  }
}

void dynamicSection(Evaluation& e, Lane (&lanes)[2]) {
  if (!sectionMayRun(e.call)) return;
  // The initial derivatives of QV_1 run under the condition the initial
  // equations left.
  if (e.block.sectionFlag != 0) channelStartDerivatives(lanes[QV1].channel);
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e)) &&
      !endInitialEquations(e, [&](CheckType t) { checkRestartConditions(e, t); }))
    return;
  if (enter(e, levelDue(e, 1))) {
    for (Side side : {QV1, QV2}) {
      Lane& l = lanes[side];
      l.head.limitedSetPoint = limitedSetPoint(e, l.channel, false);
      outputOf(e, l);
    }
  }
  if (enter(e, levelDue(e, 2))) {
    for (Lane& l : lanes) channelDerivatives(e, l.channel, e.call.u[0]);
  }
  enter(e, levelDue(e, 3));  // no further auxiliaries
  e.block.sectionFlag = 1;
  if (enter(e, levelDue(e, 4))) {
    for (Side side : {QV1, QV2}) {
      Channel& c = lanes[side].channel;
      resetPeriodMean(e, c.mean, c.x.meanIntegral);
    }
  }
  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
}

void evaluateSections(Evaluation& e, Lane (&lanes)[2]) {
  if (sectionMayRun(e.call)) dynamicSection(e, lanes);
  passErrorOn(e);
}

}  // namespace

void evaluateEquations(ModelCall& call) {
  Evaluation e(call);
  Auxiliaries& w = auxiliaries(call);
  const Parameters& p = parameters(call);
  States& x = states(call);
  Lane lanes[2] = {laneOf(e, QV2), laneOf(e, QV1)};

  e.block.sectionFlag = 1;
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    writeConstants(w);
    runInitialisationHook(e);
  }
  if (enter(e, e.block.newCall != 0 && homotopyBase(e))) parameterPass(e, lanes);
  if (enter(e, e.block.newCall != 0)) {
    for (Lane& l : lanes) channelTimeConstants(l.channel, l.reciprocals.lpf, l.reciprocals.lpf2);
  }
  for (int k = 0; k < 2; ++k)
    if (enter(e, initialCondition(e))) call.computedLevel = 0;
  if (enter(e, initialCondition(e) && homotopyNotStarted(e))) call.computedLevel = 0;
  if (enter(e, stateStartCondition(e))) {
    call.computedLevel = 0;
    x.qv2.lpf2 = p.qv2.lpf2StateStart;
    x.qv2.integrator = p.qv2.settings.integratorStart;
    x.qv2.lpf = p.qv2.settings.lpfStateStart;
    x.qv1.lpf2 = p.qv1.lpf2StateStart;
    x.qv1.integrator = p.qv1.settings.integratorStart;
    x.qv1.lpf = p.qv1.settings.lpfStateStart;
  }
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    runInitialisationHook(e);
  }
  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Initial);
  initialSections(e, lanes);
  evaluateSections(e, lanes);
  passErrorOn(e);
}

void checkRestartConditions(Evaluation& e, CheckType type) {
  if (storesIntegrals(e, type)) {
    const bool zero = storesZero(e, type);
    const States& x = states(e.call);
    e.tables.storedDiscreteValues[QV1] = zero ? 0.0 : x.qv1.meanIntegral;
    e.tables.storedDiscreteValues[QV2] = zero ? 0.0 : x.qv2.meanIntegral;
    traceRestartIteration(e, type);
  }
  commitEventTables(e, type);
}

void applyPendingResets(double, double* x, double*, double*, double*, InstanceModelData& block) {
  BlockTables t = tablesOf(block);
  Cache& c = cache(t);
  States& s = *reinterpret_cast<States*>(x);
  // QV_1 first, as the flags are listed.
  const Side order[2] = {QV1, QV2};
  for (std::size_t k = 0; k < 2; ++k) {
    ChannelRates& r = c.rates[order[k]];
    PeriodMean mean{r.meanPeriod,
                    r.meanTick,
                    c.pendingResetValue[k],
                    t.pendingResetFlag[k],
                    static_cast<std::int32_t>(order[k]),
                    t.storedDiscreteValues[order[k]]};
    applyPendingReset(mean, order[k] == QV1 ? s.qv1.meanIntegral : s.qv2.meanIntegral);
  }
}

}  // namespace velkor::elmsway

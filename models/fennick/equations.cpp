// The one evaluation of Fennick: the initial part (constants, parameter
// values, start values, saved start values), the initial equations (filter
// design, steady state, limiter under homotopy), then the demand levels:
// outputs, derivatives with the one-period mean, and the reset of the mean
// integral at its clock's ticks.
#include "blocks/sections.hpp"
#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "fennick/fennick.hpp"
#include "kernel/block_access.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::fennick {
namespace {

constexpr ChannelTexts Texts{
    {"HPF.x[1]", " -HPF.r[1]*HPF.uu[1]", " -HPF.r[1]", "HPF.u_nominal",
     "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth(1, HPF.normalized)",
     "Modelica.Blocks.Continuous.Internal.Filter.roots.highPass(HPF.cr, HPF.c0, HPF.c1, "
     "HPF.f_cut)"},
    {"LPF.realpol", "LPF.T", "LPF.xr", "HPF.y/LPF.T", " -(-1.0)/LPF.T"},
    {"LPF_2.realpol", "LPF_2.T", "LPF_2.xr", "LPF_2.u/LPF_2.T", " -(-1.0)/LPF_2.T"},
    "probe_peak_amplitude",
    "mean.f",
    "HPF.f_cut > 0",
    "Setpoint_limiter.uMax >= Setpoint_limiter.uMin",
    {{1, "Integrator.y > Setpoint_limiter.uMax", "(Integrator.y) - (Setpoint_limiter.uMax)"},
     {2, "Integrator.y < Setpoint_limiter.uMin", "(Integrator.y) - (Setpoint_limiter.uMin)"}}};

struct Model {
  Evaluation& e;
  Auxiliaries& w;
  const Parameters& p;
  Cache& c;
  Channel channel;
};

Channel channelOf(Evaluation& e, Auxiliaries& w, const Parameters& p, Cache& c) {
  return {w.channel,
          w.lpf2,
          w.lpf2Input,
          states(e.call),
          derivatives(e.call),
          p.channel,
          p.lpf2StateStart,
          c.rates,
          Texts,
          DemodulationStart,
          {c.rates.meanPeriod, c.rates.meanTick, c.pendingResetValue, e.tables.pendingResetFlag[0],
           MeanClock, e.tables.storedDiscreteValues[StoredMeanIntegral]}};
}

void writeConstants(Auxiliaries& w) {
  w.constant1 = 1;
  writeConstants(w.lpf2);
  w.constant10 = 1;
  w.constant12 = 1;
  ChannelSignals& s = w.channel;
  writeConstants(s.hpf);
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
  writeConstants(s.lpf);
}

void headParameters(Auxiliaries& w, const Parameters& p) {
  w.lowCutoff = 0.1 * p.probeFrequency;
  w.frequency = p.probeFrequency;
  w.negatedOutputBound = -p.outputBound;
  w.probe = {p.probeAmplitude, p.probeFrequency, p.probePhase};
}

ChannelDesign design(const Auxiliaries& w, const Parameters& p) {
  return {p.probeAmplitude,    p.probeFrequency, p.probePhase, p.demodulationPhaseOffset,
          p.integratorGain,    p.useMean,        p.lpfInPath,  p.outputBound,
          w.negatedOutputBound};
}

void parameterPass(Model& m) {
  const Parameters& p = m.p;
  RuntimeAssert(p.channel.hpfNominal > 0, "HPF.u_nominal > 0", "u_nominal > 0 required");
  RuntimeAssert(p.channel.hpfRipple > 0, "HPF.A_ripple > 0", "A_ripple > 0 required");
  headParameters(m.w, p);
  m.c.inverseAmplitude = guardedReciprocal(p.probeAmplitude, Texts.amplitude);
  m.w.channel.demodulation.amplitude = 2 * m.c.inverseAmplitude;
  channelParameters(m.channel, design(m.w, p));
}

void initialParameters(Model& m) {
  const Parameters& p = m.p;
  headParameters(m.w, p);
  m.w.channel.demodulation.amplitude =
      p.probeAmplitude != 0 ? 2 / p.probeAmplitude
                            : ReportDivisionByZero("2", 2, Texts.amplitude, p.probeAmplitude);
  channelParameters(m.channel, design(m.w, p));
  checkChannel(m.channel);
  designChannel(m.e, m.channel);
  double lpfReciprocal = 0, lpf2Reciprocal = 0;
  channelTimeConstants(m.channel, lpfReciprocal, lpf2Reciprocal);
  states(m.e.call).meanIntegral = p.channel.meanIntegralStart;
}

double outputOf(Model& m, double limited) {
  m.w.limitedSetPoint = limited;
  const ChannelSettings& s = m.p.channel;
  m.w.probeSignal = sineSource(m.e, ProbeStart, m.w.probe, s.probeOffset, s.probeStartTime);
  return s.setpointGain * m.w.limitedSetPoint + s.probeGain * m.w.probeSignal;
}

// Runs under "initial pass and outside a homotopy or at its start".
bool savesStartValues(Evaluation& e) { return initialCondition(e) && homotopyBase(e); }

void initialSections(Model& m) {
  Evaluation& e = m.e;
  ChannelStates& x = states(e.call);
  ChannelStates& dx = derivatives(e.call);
  std::span<double> saved = e.tables.startValues;
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanIntegral] = x.meanIntegral;
    saved[StartMeanOutput] = m.w.channel.meanOutput;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    dx.lpf2 = dx.hpf = dx.lpf = 0;
    m.w.channel.meanOutput = 0;
  }
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanOutput] = 0;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    initialParameters(m);
  }
  if (enter(e, savesStartValues(e))) {
    e.call.computedLevel = 0;
    saved[StartMeanIntegral] = x.meanIntegral;
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    channelSteadyState(e, m.channel, e.call.u[0], m.c.inverseLpfTimeConstantAtStart,
                       m.c.inverseLpf2TimeConstantAtStart);
    m.w.limitedSetPoint = limitedSetPoint(e, m.channel, true);
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    e.call.y[0] = outputOf(m, m.w.limitedSetPoint);
    channelStartDerivatives(m.channel);
  }
}

void dynamicSections(Model& m) {
  Evaluation& e = m.e;
  if (enter(e, firstIterationCondition(e)) &&
      !endInitialEquations(e, [&](CheckType t) { checkRestartConditions(e, t); }))
    return;
  if (enter(e, levelDue(e, 1))) e.call.y[0] = outputOf(m, limitedSetPoint(e, m.channel, false));
  if (enter(e, levelDue(e, 2))) channelDerivatives(e, m.channel, e.call.u[0]);
  enter(e, levelDue(e, 3));  // no further auxiliaries
  if (enter(e, levelDue(e, 4))) resetPeriodMean(e, m.channel.mean, states(e.call).meanIntegral);
  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
}

}  // namespace

void evaluateEquations(ModelCall& call) {
  Evaluation e(call);
  Auxiliaries& w = auxiliaries(call);
  const Parameters& p = parameters(call);
  Cache& c = cache(e.tables);
  Model m{e, w, p, c, channelOf(e, w, p, c)};
  Evaluation& ev = e;
  ChannelStates& x = states(call);

  ev.block.sectionFlag = 1;
  if (enter(ev, initialCondition(ev))) {
    call.computedLevel = 0;
    writeConstants(w);
    runInitialisationHook(ev);
  }
  if (enter(ev, ev.block.newCall != 0 && homotopyBase(ev))) parameterPass(m);
  if (enter(ev, ev.block.newCall != 0))
    channelTimeConstants(m.channel, c.inverseLpfRealPole, c.inverseLpf2RealPole);
  if (enter(ev, stateStartCondition(ev))) {
    call.computedLevel = 0;
    x.lpf2 = p.lpf2StateStart;
    x.integrator = p.channel.integratorStart;
    x.lpf = p.channel.lpfStateStart;
  }
  if (enter(ev, initialCondition(ev))) {
    call.computedLevel = 0;
    runInitialisationHook(ev);
  }
  checkRestartConditions(ev, CheckType::Initial);
  initialSections(m);
  dynamicSections(m);
  passErrorOn(ev);
}

void checkRestartConditions(Evaluation& e, CheckType type) {
  if (storesIntegrals(e, type)) {
    e.tables.storedDiscreteValues[StoredMeanIntegral] =
        storesZero(e, type) ? 0.0 : states(e.call).meanIntegral;
    traceRestartIteration(e, type);
  }
  commitEventTables(e, type);
}

void applyPendingResets(double, double* x, double*, double*, double*, InstanceModelData& block) {
  BlockTables t = tablesOf(block);
  Cache& c = cache(t);
  PeriodMean mean{c.rates.meanPeriod,  c.rates.meanTick,
                  c.pendingResetValue, t.pendingResetFlag[0],
                  MeanClock,           t.storedDiscreteValues[StoredMeanIntegral]};
  applyPendingReset(mean, reinterpret_cast<ChannelStates*>(x)->meanIntegral);
}

}  // namespace velkor::fennick

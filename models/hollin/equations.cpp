// The one evaluation of Hollin: the initial part (constants, parameter
// values, start values), the initial equations (filter design and steady
// state), then the demand levels: outputs, derivatives. The model has no
// discrete states, so its restart check has nothing to do.
#include <algorithm>

#include "blocks/sections.hpp"
#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "hollin/hollin.hpp"
#include "kernel/homotopy.hpp"

namespace velkor::hollin {
namespace {

constexpr HighPassTexts HpfTexts{
    "HPF.x[1]",
    " -HPF.r[1]*HPF.uu[1]",
    " -HPF.r[1]",
    "HPF.u_nominal",
    "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth(1, HPF.normalized)",
    "Modelica.Blocks.Continuous.Internal.Filter.roots.highPass(HPF.cr, HPF.c0, HPF.c1, "
    "HPF.f_cut)"};
constexpr LowPassTexts LpfTexts{"LPF_2.realpol", "LPF_2.T", "LPF_2.xr", "Demodulate.y/LPF_2.T",
                                " -(-1.0)/LPF_2.T"};

void checkRestartConditions(Evaluation&, CheckType) {}

void writeConstants(Auxiliaries& w) {
  w.constant0 = 1;
  w.constant2 = 1;
  w.constant14 = 1;
  velkor::writeConstants(w.lpf);
  velkor::writeConstants(w.hpf);
  constexpr double integrator[5] = {0, 0, 3, 0, 0};
  std::copy(std::begin(integrator), std::end(integrator), w.integratorConstants);
}

// The values of the parameter pass, up to the demodulation amplitude
// (computed by the caller), and after it.
void signalParameters(Auxiliaries& w, const Parameters& p) {
  w.lpfCutoff = 0.1 * p.probeFrequency;
  w.hpfCutoff = 0.1 * p.probeFrequency;
  w.probe = {p.probeAmplitude, p.probeFrequency, p.probePhase};
}
void filterParameters(Auxiliaries& w, const Parameters& p) {
  w.demodulation.frequency = p.probeFrequency;
  w.demodulation.phase = p.probePhase + p.demodulationPhaseOffset;
  w.lpf.cutoff = w.lpfCutoff;
  lowPassAngularCutoff(w.lpf);
  w.hpf.cutoff = w.hpfCutoff;
}

void parameterPass(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  RuntimeAssert(p.hpfNominal > 0, "HPF.u_nominal > 0", "u_nominal > 0 required");
  RuntimeAssert(p.hpfRipple > 0, "HPF.A_ripple > 0", "A_ripple > 0 required");
  signalParameters(w, p);
  Cache& c = cache(e);
  c.inverseAmplitude = guardedReciprocal(p.probeAmplitude, "probe_peak_amplitude");
  w.demodulation.amplitude = 2 * c.inverseAmplitude;
  filterParameters(w, p);
  w.negatedGain = -p.integratorGain;
}

double probeSignal(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  return w.probeSignal = sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
}
double demodulationSignal(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  return w.demodulationSignal = sineSource(e, DemodulationStart, w.demodulation,
                                           p.demodulationOffset, p.demodulationStartTime);
}

// Parameters, filter design and the steady state of both filters.
void initialEquations(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  States& x = states(e.call);
  States& dx = derivatives(e.call);
  dx.hpf = 0;
  dx.lpf2 = 0;
  signalParameters(w, p);
  w.demodulation.amplitude =
      p.probeAmplitude != 0
          ? 2 / p.probeAmplitude
          : ReportDivisionByZero("2", 2, "probe_peak_amplitude", p.probeAmplitude);
  filterParameters(w, p);
  RuntimeAssert(w.hpf.cutoff > 0, "HPF.f_cut > 0", "f_cut > 0 required");
  w.negatedGain = -p.integratorGain;
  designHighPass(w.hpf, p.hpfNormalized, HpfTexts);
  double reciprocal = 0;
  lowPassTimeConstant(w.lpf, LpfTexts, reciprocal);

  w.hpfOutput = highPassSteadyState(w.hpf, HpfTexts, {p.hpfGain, p.hpfNominal}, e.call.u[0], x.hpf);
  w.demodulated = w.hpfOutput * demodulationSignal(e, w, p);
  lowPassSteadyState(w.lpf, LpfTexts, w.demodulated, p.lpf2StateStart,
                     cache(e).inverseTimeConstantAtStart, x.lpf2);
  x.integrator = p.integratorStart;
}

void outputs(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  e.call.y[0] = p.setpointGain * states(e.call).integrator + p.probeGain * probeSignal(e, w, p);
}

void derivativeLevel(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  const States& x = states(e.call);
  States& dx = derivatives(e.call);
  Cache& c = cache(e);
  w.hpfOutput = highPassDerivative(e, w.hpf, HpfTexts, {p.hpfGain, p.hpfNominal}, e.call.u[0],
                                   x.hpf, dx.hpf, c.inverseNominal);
  w.demodulated = w.hpfOutput * demodulationSignal(e, w, p);
  dx.lpf2 = lowPassDerivative(e, w.lpf, LpfTexts, w.demodulated, x.lpf2, c.inverseTimeConstant);
  dx.integrator = w.negatedGain * x.lpf2;
}

// The sections after the initial part, ending early after a homotopy step.
void sections(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    initialEquations(e, w, p);
  }
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    outputs(e, w, p);
    derivatives(e.call).integrator = w.negatedGain * states(e.call).lpf2;
  }
  if (enter(e, firstIterationCondition(e)) &&
      !endInitialEquations(e, [&](CheckType t) { checkRestartConditions(e, t); }))
    return;
  if (enter(e, levelDue(e, 1))) outputs(e, w, p);
  if (enter(e, levelDue(e, 2))) derivativeLevel(e, w, p);
  enter(e, levelDue(e, 3));  // no further auxiliaries
  e.block.sectionFlag = 1;
  checkRestartConditions(e, CheckType::Final);
  ResetMarksAndStack();
}

}  // namespace

void evaluateEquations(ModelCall& call) {
  Evaluation e(call);
  Auxiliaries& w = auxiliaries(call);
  const Parameters& p = parameters(call);
  States& x = states(call);

  e.block.sectionFlag = 1;
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    writeConstants(w);
    runInitialisationHook(e);
  }
  if (enter(e, e.block.newCall != 0 && homotopyBase(e))) parameterPass(e, w, p);
  if (enter(e, e.block.newCall != 0))
    lowPassTimeConstant(w.lpf, LpfTexts, cache(e).inverseRealPole);
  if (enter(e, stateStartCondition(e))) {
    call.computedLevel = 0;
    x.lpf2 = p.lpf2StateStart;
    x.integrator = p.integratorStart;
  }
  if (enter(e, initialCondition(e))) {
    call.computedLevel = 0;
    runInitialisationHook(e);
  }
  checkRestartConditions(e, CheckType::Initial);
  sections(e, w, p);
  passErrorOn(e);
}

}  // namespace velkor::hollin

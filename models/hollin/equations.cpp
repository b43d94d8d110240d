// Hollin's wiring on the continuous-time evaluation order: the scaled
// objective high-pass filtered, demodulated by a delayed sine, low-pass
// filtered and integrated with a negative gain into the set-point; the
// output is the weighted set-point plus a sine probe. It has no discrete
// states, so its restart check only commits the (empty) event tables.
#include <algorithm>

#include "blocks/channel_texts.hpp"
#include "blocks/continuous_flow.hpp"
#include "hollin/hollin.hpp"

namespace velkor::hollin {
namespace {

constexpr ChannelWords Words("", 1);
constexpr HighPassTexts HpfTexts = Words.texts().hpf;
constexpr LowPassTexts LpfTexts{"LPF_2.realpol", "LPF_2.T", "LPF_2.xr", "Demodulate.y/LPF_2.T",
                                " -(-1.0)/LPF_2.T"};

void writeConstants(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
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

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  checkHighPassInputs(HpfTexts, p.hpfNominal, p.hpfRipple);
  signalParameters(w, p);
  Cache& c = cache(e);
  c.inverseAmplitude = guardedReciprocal(p.probeAmplitude, "probe_peak_amplitude");
  w.demodulation.amplitude = 2 * c.inverseAmplitude;
  filterParameters(w, p);
  w.negatedGain = -p.integratorGain;
}

void timeConstants(Evaluation& e) {
  lowPassTimeConstant(auxiliaries(e.call).lpf, LpfTexts, cache(e).inverseRealPole);
}

void startStates(Evaluation& e) {
  States& x = states(e.call);
  const Parameters& p = parameters(e.call);
  x.lpf2 = p.lpf2StateStart;
  x.integrator = p.integratorStart;
}

double probeSignal(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  return w.probeSignal = sineSource(e, ProbeStart, w.probe, p.probeOffset, p.probeStartTime);
}
double demodulationSignal(Evaluation& e, Auxiliaries& w, const Parameters& p) {
  return w.demodulationSignal = sineSource(e, DemodulationStart, w.demodulation,
                                           p.demodulationOffset, p.demodulationStartTime);
}

void outputLevel(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  e.call.y[ControlOutput] =
      p.setpointGain * states(e.call).integrator + p.probeGain * probeSignal(e, w, p);
}

// Parameters, filter design, the steady state of both filters, and the
// output and the integrator's derivative from them.
void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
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
  checkHighPassCutoff(w.hpf, HpfTexts);
  w.negatedGain = -p.integratorGain;
  designHighPass(w.hpf, p.hpfNormalized, HpfTexts);
  double reciprocal = 0;
  lowPassTimeConstant(w.lpf, LpfTexts, reciprocal);

  w.hpfOutput = highPassSteadyState(w.hpf, HpfTexts, {p.hpfGain, p.hpfNominal},
                                    e.call.u[ObjectiveInput], x.hpf);
  w.demodulated = w.hpfOutput * demodulationSignal(e, w, p);
  lowPassSteadyState(w.lpf, LpfTexts, w.demodulated, p.lpf2StateStart,
                     cache(e).inverseTimeConstantAtStart, x.lpf2);
  x.integrator = p.integratorStart;
  outputLevel(e);
  dx.integrator = w.negatedGain * x.lpf2;
}

void derivativeLevel(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  const States& x = states(e.call);
  States& dx = derivatives(e.call);
  Cache& c = cache(e);
  w.hpfOutput = highPassDerivative(e, w.hpf, HpfTexts, {p.hpfGain, p.hpfNominal},
                                   e.call.u[ObjectiveInput], x.hpf, dx.hpf, c.inverseNominal);
  w.demodulated = w.hpfOutput * demodulationSignal(e, w, p);
  dx.lpf2 = lowPassDerivative(e, w.lpf, LpfTexts, w.demodulated, x.lpf2, c.inverseTimeConstant);
  dx.integrator = w.negatedGain * x.lpf2;
}

// No means: no level 4, no saved values, no discrete states.
constexpr ContinuousModel Model{writeConstants,   parameterValues, timeConstants,  startStates,
                                initialEquations, outputLevel,     derivativeLevel};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateContinuousModel(call, Model); }

}  // namespace velkor::hollin

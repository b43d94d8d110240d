/*
 * Carries one probe channel from its parameters through the initial equations to its derivatives,
 * each step reading and writing the records that Channel refers to. The filter chain is evaluated
 * strictly in signal order, since each stage's input is the output just stored by the stage
 * before. The steady-state and derivative paths share the same demodulation and path selection, so
 * a change to the chain belongs in both.
 */
#include "blocks/probe_channel.hpp"

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "kernel/homotopy.hpp"

namespace velkor {
namespace {

// Callers must set demodulationInput first. The product is both stored as the input of LPF_2 and
// returned, so it can be passed straight to that filter.
double demodulate(Evaluation& e, Channel& c) {
  ChannelSignals& w = c.w;
  w.demodulationSignal = sineSource(e, c.demodulationStart, w.demodulation, c.p.demodulationOffset,
                                    c.p.demodulationStartTime);
  return c.front.lpf2Input = w.demodulationInput * w.demodulationSignal;
}

// Integrator input: the mean when useMean is set, else LPF_2.xr.
double integratorInput(const Channel& c, double mean) { return c.w.useMean != 0 ? mean : c.x.lpf2; }

}  // namespace

void writeChannelConstants(Channel& c) {
  c.front.constant1 = 1;
  writeConstants(c.front.lpf2);
  ChannelSignals& s = c.w;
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

void checkChannelInputs(const Channel& c) {
  checkHighPassInputs(c.texts.hpf, c.p.hpfNominal, c.p.hpfRipple);
}

void channelAmplitude(Channel& c, double amplitude) {
  // An amplitude of 0.5 caches 2 here and gives a demodulation amplitude of 4.
  c.inverseAmplitude = guardedReciprocal(amplitude, c.texts.amplitude);
  c.w.demodulation.amplitude = 2 * c.inverseAmplitude;
}

void initialChannelAmplitude(Channel& c, double amplitude) {
  // Leaves inverseAmplitude untouched, unlike the parameter pass.
  c.w.demodulation.amplitude =
      amplitude != 0 ? 2 / amplitude : ReportDivisionByZero("2", 2, c.texts.amplitude, amplitude);
}

void channelParameters(Channel& c, const ChannelDesign& d) {
  ChannelSignals& w = c.w;
  w.demodulation.frequency = d.frequency;
  w.demodulation.phase = d.probePhase + d.phaseOffset;
  w.hpf.cutoff = d.frequency;
  w.negatedGain = -d.gain;
  w.useMean = d.useMean;
  w.meanFrequency = d.frequency;
  // The set-point's limits are narrowed by the probe amplitude to leave room for the sine: outputs
  // 0 to 10 with amplitude 1 give 1 to 9. An amplitude of 6 would give uMin 6 above uMax 4, the
  // inconsistency checkChannel tests for.
  w.uMax = d.outputMax - d.amplitude;
  w.uMin = d.outputMin + d.amplitude;
  w.lpf.cutoff = d.frequency;
  lowPassAngularCutoff(w.lpf);
  w.lpfInPath = d.lpfInPath;
  // LPF_2 cuts off a decade below the probe: at frequency 5 its cutoff is 0.5, while HPF and LPF
  // use 5.
  c.front.lpf2.cutoff = 0.1 * d.frequency;
  lowPassAngularCutoff(c.front.lpf2);
}

void channelTimeConstants(Channel& c, RealPoles& reciprocals) {
  lowPassTimeConstant(c.w.lpf, c.texts.lpf, reciprocals.lpf);
  lowPassTimeConstant(c.front.lpf2, c.texts.lpf2, reciprocals.lpf2);
}

void checkChannel(const Channel& c) {
  checkHighPassCutoff(c.w.hpf, c.texts.hpf);
  assertLimitsConsistent(c.w.uMax, c.w.uMin, c.texts.limitCondition);
}

void designChannel(Evaluation& e, Channel& c) {
  designHighPass(c.w.hpf, c.p.hpfNormalized, c.texts.hpf);
  c.w.meanOrigin = e.time();
}

void channelSteadyState(Evaluation& e, Channel& c, double u) {
  ChannelSignals& w = c.w;
  w.hpfOutput = highPassSteadyState(w.hpf, c.texts.hpf, {c.p.hpfGain, c.p.hpfNominal}, u, c.x.hpf);
  lowPassSteadyState(w.lpf, c.texts.lpf, w.hpfOutput, c.p.lpfStateStart, c.startInverses.lpf,
                     c.x.lpf);
  // x.lpf must already be solved here, because it becomes the demodulator's input when lpfInPath
  // is nonzero.
  w.demodulationInput = w.lpfInPath != 0 ? c.x.lpf : w.hpfOutput;
  lowPassSteadyState(c.front.lpf2, c.texts.lpf2, demodulate(e, c), c.lpf2StateStart,
                     c.startInverses.lpf2, c.x.lpf2);
  c.x.integrator = c.p.integratorStart;
}

void limitSetPoint(Evaluation& e, Channel& c, bool homotopy) {
  const double y = c.x.integrator;
  const double limited = limitValue(e, c.texts.limits, y, c.w.uMax, c.w.uMin);
  // Only the output is limited: with uMax 9 an integrator at 12 yields 9 and keeps its 12. The
  // homotopy's second argument is the unlimited state.
  c.output.limitedSetPoint = homotopy ? HomotopyOperator(limited, y, e.block) : limited;
}

double channelOutput(Evaluation& e, Channel& c) {
  ChannelOutput& o = c.output;
  o.probeSignal = sineSource(e, c.probeStart, o.probe, c.p.probeOffset, c.p.probeStartTime);
  // Reads the stored limitedSetPoint, so limitSetPoint has to run earlier in the evaluation.
  return c.p.setpointGain * o.limitedSetPoint + c.p.probeGain * o.probeSignal;
}

void startChannelStates(Channel& c) {
  c.x.lpf2 = c.lpf2StateStart;
  c.x.integrator = c.p.integratorStart;
  c.x.lpf = c.p.lpfStateStart;
}

void zeroStartDerivatives(Channel& c) {
  c.dx.hpf = 0;
  c.dx.lpf = 0;
  c.dx.lpf2 = 0;
  c.w.meanOutput = 0;
}

void channelStartDerivatives(Channel& c) {
  // With useMean set the zero mean makes the integrator's derivative 0; otherwise gain 2 and
  // x.lpf2 0.3 give -0.6.
  c.w.integratorInput = integratorInput(c, 0.0);
  c.dx.integrator = c.w.negatedGain * c.w.integratorInput;
  c.dx.meanIntegral = c.x.lpf2;
}

void channelDerivatives(Evaluation& e, Channel& c, double u) {
  ChannelSignals& w = c.w;
  ChannelRates& r = c.rates;
  w.hpfOutput = highPassDerivative(e, w.hpf, c.texts.hpf, {c.p.hpfGain, c.p.hpfNominal}, u, c.x.hpf,
                                   c.dx.hpf, r.inverseNominal);
  c.dx.lpf =
      lowPassDerivative(e, w.lpf, c.texts.lpf, w.hpfOutput, c.x.lpf, r.inverseLpfTimeConstant);
  w.demodulationInput = w.lpfInPath != 0 ? c.x.lpf : w.hpfOutput;
  c.dx.lpf2 = lowPassDerivative(e, c.front.lpf2, c.texts.lpf2, demodulate(e, c), c.x.lpf2,
                                r.inverseLpf2TimeConstant);
  // Must precede the choice of integrator input, which reads meanOutput.
  updatePeriodMean(e, c.mean, w.meanFrequency, w.meanOrigin, w.meanOutput, c.texts.meanFrequency);
  w.integratorInput = integratorInput(c, w.meanOutput);
  c.dx.integrator = w.negatedGain * w.integratorInput;
  // Integrated even when useMean is 0.
  c.dx.meanIntegral = c.x.lpf2;
}

void resetChannelMean(Evaluation& e, Channel& c) { resetPeriodMean(e, c.mean, c.x.meanIntegral); }

}  // namespace velkor

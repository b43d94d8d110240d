#include "blocks/probe_channel.hpp"

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "kernel/homotopy.hpp"

namespace velkor {
namespace {

double demodulate(Evaluation& e, Channel& c) {
  ChannelSignals& w = c.w;
  w.demodulationSignal = sineSource(e, c.demodulationStart, w.demodulation, c.p.demodulationOffset,
                                    c.p.demodulationStartTime);
  return c.lpf2Input = w.demodulationInput * w.demodulationSignal;
}

// Integrator input: the mean when useMean is set, else LPF_2.xr.
double integratorInput(const Channel& c, double mean) { return c.w.useMean != 0 ? mean : c.x.lpf2; }

}  // namespace

void channelParameters(Channel& c, const ChannelDesign& d) {
  ChannelSignals& w = c.w;
  w.demodulation.frequency = d.frequency;
  w.demodulation.phase = d.probePhase + d.phaseOffset;
  w.hpf.cutoff = d.frequency;
  w.negatedGain = -d.gain;
  w.useMean = d.useMean;
  w.meanFrequency = d.frequency;
  w.uMax = d.outputMax - d.amplitude;
  w.uMin = d.outputMin + d.amplitude;
  w.lpf.cutoff = d.frequency;
  lowPassAngularCutoff(w.lpf);
  w.lpfInPath = d.lpfInPath;
  c.lpf2.cutoff = 0.1 * d.frequency;
  lowPassAngularCutoff(c.lpf2);
}

void channelTimeConstants(Channel& c, double& lpfReciprocal, double& lpf2Reciprocal) {
  lowPassTimeConstant(c.w.lpf, c.texts.lpf, lpfReciprocal);
  lowPassTimeConstant(c.lpf2, c.texts.lpf2, lpf2Reciprocal);
}

void checkChannel(const Channel& c) {
  RuntimeAssert(c.w.hpf.cutoff > 0, c.texts.cutoffCondition, "f_cut > 0 required");
  assertLimitsConsistent(c.w.uMax, c.w.uMin, c.texts.limitCondition);
}

void designChannel(Evaluation& e, Channel& c) {
  designHighPass(c.w.hpf, c.p.hpfNormalized, c.texts.hpf);
  c.w.meanOrigin = e.time();
}

void channelSteadyState(Evaluation& e, Channel& c, double u, double& lpfInverse,
                        double& lpf2Inverse) {
  ChannelSignals& w = c.w;
  w.hpfOutput = highPassSteadyState(w.hpf, c.texts.hpf, {c.p.hpfGain, c.p.hpfNominal}, u, c.x.hpf);
  lowPassSteadyState(w.lpf, c.texts.lpf, w.hpfOutput, c.p.lpfStateStart, lpfInverse, c.x.lpf);
  w.demodulationInput = w.lpfInPath != 0 ? c.x.lpf : w.hpfOutput;
  lowPassSteadyState(c.lpf2, c.texts.lpf2, demodulate(e, c), c.lpf2StateStart, lpf2Inverse,
                     c.x.lpf2);
  c.x.integrator = c.p.integratorStart;
}

double limitedSetPoint(Evaluation& e, const Channel& c, bool homotopy) {
  const double y = c.x.integrator;
  const double limited = limitValue(e, c.texts.limits, y, c.w.uMax, c.w.uMin);
  return homotopy ? HomotopyOperator(limited, y, e.block) : limited;
}

void channelStartDerivatives(Channel& c) {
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
  c.dx.lpf2 = lowPassDerivative(e, c.lpf2, c.texts.lpf2, demodulate(e, c), c.x.lpf2,
                                r.inverseLpf2TimeConstant);
  updatePeriodMean(e, c.mean, w.meanFrequency, w.meanOrigin, w.meanOutput, c.texts.meanFrequency);
  w.integratorInput = integratorInput(c, w.meanOutput);
  c.dx.integrator = w.negatedGain * w.integratorInput;
  c.dx.meanIntegral = c.x.lpf2;
}

}  // namespace velkor

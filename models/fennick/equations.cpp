// Fennick's wiring: the probe channel once, its output bound for both
// limits, on the continuous-time evaluation order.
#include "blocks/continuous_flow.hpp"
#include "fennick/fennick.hpp"

namespace velkor::fennick {
namespace {

// Texts is drawn from Words, so Words is defined first; channelOf passes Texts to each Channel it
// builds.
constexpr ChannelWords Words("", 1);
constexpr ChannelTexts Texts = Words.texts();

// Ties the model's vectors and cache into one Channel. The stages build it anew and drop it on
// return, so whatever has to last must reach the call's vectors or the cache through it. The list
// is positional and follows the members of Channel.
Channel channelOf(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  Cache& c = cache(e.tables);
  return {
      w.front,
      w.channel,
      w.output,
      states(e.call),
      derivatives(e.call),
      p.channel,
      p.lpf2StateStart,
      c.inverseAmplitude,
      c.reciprocals,
      c.startInverses,
      c.rates,
      Texts,
      ProbeStart,
      DemodulationStart,
      {c.rates.meanPeriod, c.rates.meanTick, c.pendingResetValue, e.tables.pendingResetFlag()[0],
       MeanClock, e.tables.storedDiscreteValues()[StoredMeanIntegral]}};
}

// What the channel takes from Fennick's own parameters and auxiliaries.
ChannelDesign designOf(Auxiliaries& w, const Parameters& p) {
  // Besides returning the design, this writes auxiliaries: the two frequencies, the negated bound
  // and the probe record. It therefore has to run in each stage that sets parameters, even though
  // the parameters hold most of the design already.
  w.lowCutoff = 0.1 * p.probeFrequency;
  w.frequency = p.probeFrequency;
  // One parameter gives both limits and is stored here before the return reads it. With
  // outputBound = 5 the limits are 5 and -5, and an amplitude of 0.2 keeps the set-point within
  // -4.8 and 4.8.
  w.negatedOutputBound = -p.outputBound;
  w.output.probe = {p.probeAmplitude, p.probeFrequency, p.probePhase};
  return {p.probeAmplitude,    p.probeFrequency, p.probePhase, p.demodulationPhaseOffset,
          p.integratorGain,    p.useMean,        p.lpfInPath,  p.outputBound,
          w.negatedOutputBound};
}

void writeConstants(Evaluation& e) {
  Channel c = channelOf(e);
  writeChannelConstants(c);
  Auxiliaries& w = auxiliaries(e.call);
  w.constant10 = 1;
  w.constant12 = 1;
}

void parameterValues(Evaluation& e) {
  Channel c = channelOf(e);
  const Parameters& p = parameters(e.call);
  // The inputs are checked before designOf derives anything from the parameters.
  checkChannelInputs(c);
  const ChannelDesign d = designOf(auxiliaries(e.call), p);
  channelAmplitude(c, p.probeAmplitude);
  channelParameters(c, d);
}

void timeConstants(Evaluation& e) {
  Channel c = channelOf(e);
  // Stores the reciprocals in the cache, where a Channel built by a later stage finds them.
  channelTimeConstants(c, c.reciprocals);
}

void startStates(Evaluation& e) {
  Channel c = channelOf(e);
  startChannelStates(c);
}

// Solves the start in dependency order: parameters, filter design, steady state, limited
// set-point, output and last the derivatives.
void initialEquations(Evaluation& e) {
  Channel c = channelOf(e);
  const Parameters& p = parameters(e.call);
  zeroStartDerivatives(c);
  const ChannelDesign d = designOf(auxiliaries(e.call), p);
  initialChannelAmplitude(c, p.probeAmplitude);
  channelParameters(c, d);
  checkChannel(c);
  designChannel(e, c);
  RealPoles unused;
  // Only the time constants are wanted here, so the reciprocals are discarded.
  channelTimeConstants(c, unused);
  // Set ahead of channelSteadyState, so the mean's integral begins at the value the user chose.
  c.x.meanIntegral = p.channel.meanIntegralStart;
  channelSteadyState(e, c, e.call.u[ObjectiveInput]);
  // The limiter is called with true only during initialisation; outputLevel passes false.
  limitSetPoint(e, c, true);
  e.call.y[ControlOutput] = channelOutput(e, c);
  channelStartDerivatives(c);
}

void outputLevel(Evaluation& e) {
  Channel c = channelOf(e);
  // The set-point is limited first, and the output is formed after it.
  limitSetPoint(e, c, false);
  e.call.y[ControlOutput] = channelOutput(e, c);
}

void derivativeLevel(Evaluation& e) {
  Channel c = channelOf(e);
  channelDerivatives(e, c, e.call.u[ObjectiveInput]);
}

void crossingLevel(Evaluation& e) {
  Channel c = channelOf(e);
  // With a single mean there is one reset to handle, using the flag and the stored integral that
  // channelOf bound.
  resetChannelMean(e, c);
}

// The eight stages are matched by position, followed by the values saved at initialisation and the
// table of the mean's integral.
constexpr ContinuousModel Model{writeConstants,     parameterValues, timeConstants,   startStates,
                                initialEquations,   outputLevel,     derivativeLevel, crossingLevel,
                                StartValues.view(), MeanIntegrals};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateContinuousModel(call, Model); }

}  // namespace velkor::fennick

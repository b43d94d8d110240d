// Elmsway's wiring: the probe channel twice, each with its own output
// bounds, on the continuous-time evaluation order. QV_2 goes first wherever
// the channels are handled in turn, except in the limiters, the outputs and
// the resets, where QV_1 does.
#include <array>

#include "blocks/continuous_flow.hpp"
#include "elmsway/channels.hpp"

namespace velkor::elmsway {
namespace {

// Both channels, by their side.
std::array<Lane, 2> lanesOf(Evaluation& e) { return {laneOf(e, QV2), laneOf(e, QV1)}; }

// lanes[side] finds the right channel only while the Side values number QV2 as 0 and QV1 as 1,
// because lanesOf fills its array in that order.
constexpr Side OutputOrder[] = {QV1, QV2};

// The head's values and what the channel takes from them.
ChannelDesign designOf(Lane& l, const Auxiliaries& w, const Parameters& p) {
  // Reads lowCutoff and frequency from w, so modelParameters has to run first. The values go two
  // ways: into the head, among the auxiliaries, and into the returned design that
  // channelParameters takes.
  ChannelHead& h = l.head;
  h.lpf2CutoffSource = w.lowCutoff;
  h.amplitude = l.amplitude;
  h.frequency = p.probeFrequency;
  h.phaseOffset = p.demodulationPhaseOffset;
  h.cutoff = w.frequency;
  h.gain = l.gain;
  h.outputMax = l.outputMax;
  h.outputMin = l.outputMin;
  h.output.probe = {h.amplitude, h.frequency, l.parameters.probePhase};
  // The list is positional and ends with the upper bound before the lower one; swapping two
  // doubles here would still compile.
  return {h.amplitude, h.frequency,          l.parameters.probePhase, h.phaseOffset,
          h.gain,      l.parameters.useMean, l.parameters.lpfInPath,  h.outputMax,
          h.outputMin};
}

void modelParameters(Auxiliaries& w, const Parameters& p) {
  // A tenth of the probe frequency: a probe at 1 Hz puts this cut-off at 0.1 Hz.
  w.lowCutoff = 0.1 * p.probeFrequency;
  w.frequency = p.probeFrequency;
}

void writeConstants(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  w.constant0 = 1;
  w.constant2 = 1;
  for (Lane& l : lanesOf(e)) {
    writeChannelConstants(l.channel);
    l.head.constant2 = 1;
    l.head.constant3 = 1;
  }
}

void parameterValues(Evaluation& e) {
  std::array<Lane, 2> lanes = lanesOf(e);
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  // Both channels are checked before a value of either is derived.
  for (const Lane& l : lanes) checkChannelInputs(l.channel);
  modelParameters(w, p);
  for (Lane& l : lanes) {
    // designOf also fills l.head.amplitude, which the next call reads, so it cannot move below
    // channelAmplitude.
    const ChannelDesign d = designOf(l, w, p);
    channelAmplitude(l.channel, l.head.amplitude);
    channelParameters(l.channel, d);
  }
}

void timeConstants(Evaluation& e) {
  for (Lane& l : lanesOf(e)) channelTimeConstants(l.channel, l.channel.reciprocals);
}

void startStates(Evaluation& e) {
  for (Lane& l : lanesOf(e)) startChannelStates(l.channel);
}

// Takes each step for both channels before the next step starts. The parameters and the filter
// design come first, then the steady state, the limited set-points, the outputs and finally the
// start derivatives.
void initialEquations(Evaluation& e) {
  std::array<Lane, 2> lanes = lanesOf(e);
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  for (Lane& l : lanes) zeroStartDerivatives(l.channel);
  modelParameters(w, p);
  for (Lane& l : lanes) {
    const ChannelDesign d = designOf(l, w, p);
    initialChannelAmplitude(l.channel, l.head.amplitude);
    channelParameters(l.channel, d);
    checkChannel(l.channel);
  }
  for (Lane& l : lanes) designChannel(e, l.channel);
  for (Lane& l : lanes) {
    RealPoles unused;
    // The reciprocals land in a throwaway record here; timeConstants is the stage that stores them
    // in the channel.
    channelTimeConstants(l.channel, unused);
  }
  for (Side side : OutputOrder) {
    Channel& c = lanes[side].channel;
    // The integral of the mean starts from its parameter and is in place before channelSteadyState
    // runs.
    c.x.meanIntegral = c.p.meanIntegralStart;
  }
  for (Lane& l : lanes) channelSteadyState(e, l.channel, e.call.u[ObjectiveInput]);
  // The flag is true here and false in outputLevel. Both set-points are limited before either
  // output is formed, whereas outputLevel finishes one channel before it turns to the other.
  for (Side side : OutputOrder) limitSetPoint(e, lanes[side].channel, true);
  for (Side side : OutputOrder) lanes[side].output = channelOutput(e, lanes[side].channel);
  for (Lane& l : lanes) channelStartDerivatives(l.channel);
}

void outputLevel(Evaluation& e) {
  std::array<Lane, 2> lanes = lanesOf(e);
  for (Side side : OutputOrder) {
    Lane& l = lanes[side];
    limitSetPoint(e, l.channel, false);
    l.output = channelOutput(e, l.channel);
  }
}

void derivativeLevel(Evaluation& e) {
  // Both channels work on the same objective input; they differ in their own states and
  // parameters.
  for (Lane& l : lanesOf(e)) channelDerivatives(e, l.channel, e.call.u[ObjectiveInput]);
}

void crossingLevel(Evaluation& e) {
  std::array<Lane, 2> lanes = lanesOf(e);
  for (Side side : OutputOrder) resetChannelMean(e, lanes[side].channel);
}

// The stages are given by position, and several share one signature, so an exchange of two would
// go unnoticed by the compiler.
constexpr ContinuousModel Model{writeConstants,     parameterValues, timeConstants,   startStates,
                                initialEquations,   outputLevel,     derivativeLevel, crossingLevel,
                                StartValues.view(), MeanIntegrals};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateContinuousModel(call, Model); }

}  // namespace velkor::elmsway

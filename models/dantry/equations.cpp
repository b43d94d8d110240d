// Dantry's wiring: the square-wave chain around its step law, the
// convergence switch on the sampled average and a fixed step against its
// sign.
#include "blocks/relation.hpp"
#include "blocks/sampled_flow.hpp"
#include "blocks/square_wave_chain.hpp"
#include "dantry/dantry.hpp"

namespace velkor::dantry {
namespace {

// The relations, numbered as the relation tables and Z are.
constexpr RelationText AboveLowerThreshold{
    1, "sampler_mean.y > convergence_switch.greaterThreshold.threshold",
    "(sampler_mean.y)-(convergence_switch.greaterThreshold.threshold)"};
constexpr RelationText BelowUpperThreshold{
    2, "sampler_mean.y < convergence_switch.lessThreshold.threshold",
    "(sampler_mean.y)-(convergence_switch.lessThreshold.threshold)"};
constexpr SquareWaveTexts Texts{probeCounter(5),
                                demodulationCounter(5),
                                integratorLimits(3),
                                Nominal::Recorded,
                                {"AO", "LPF.y"}};

void writeConstants(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  writeChainConstants(w);
  w.convergence.zero = 0;
}

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  chainParameters(w, p);
  w.stepSize = p.stepFactor * p.resolution;
  w.switchGain = -w.stepSize;
  w.convergence.lowerThreshold = -p.convergenceBand;
  w.convergence.upperThreshold = p.convergenceBand;
}

void resetDiscreteStates(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  resetChainStates(w, outputs(e.call));
  w.hpf.y = 0;
}

// The step law: inside the band (-band, band) the converged value, outside
// it the sign of the sampled average, times the negated step size.
double stepLaw(Evaluation& e, Auxiliaries& w, const Parameters& p) {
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
  return w.step;
}

void initialEquations(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  parameterValues(e);
  startChain(e, w, p);
  finishChain(e, w, p, stepLaw(e, w, p), Texts);
}

void outputLevel(Evaluation& e) { chainOutputs(e, auxiliaries(e.call), parameters(e.call), Texts); }

void auxiliaryLevel(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  estimateGradient(e, w, p, Texts);
  advanceChain(e, w, p, stepLaw(e, w, p), Texts);
}

constexpr std::span<const DiscreteState> RestartParts[] = {FirstStates, LastStates};

constexpr SampledModel Model{
    .writeConstants = writeConstants,
    .parameterValues = parameterValues,
    .resetDiscreteStates = resetDiscreteStates,
    .initialEquations = initialEquations,
    .outputLevel = outputLevel,
    .auxiliaryLevel = auxiliaryLevel,
    .startValues = StartValues.view(),
    .discreteStates = RestartParts,
};

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::dantry

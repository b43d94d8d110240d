// Dantry: the square-wave chain with its step law, the convergence switch
// on the sampled average and a fixed step against its sign.
#include "blocks/relation.hpp"
#include "blocks/sampled_flow.hpp"
#include "blocks/square_wave_model.hpp"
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

// The step law's own constants, values that depend on parameters and reset.
void writeConstants(Evaluation& e) { auxiliaries(e.call).convergence.zero = 0; }

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.stepSize = p.stepFactor * p.resolution;
  w.switchGain = -w.stepSize;
  w.convergence.lowerThreshold = -p.convergenceBand;
  w.convergence.upperThreshold = p.convergenceBand;
}

void resetDiscreteStates(Evaluation& e) { auxiliaries(e.call).hpf.y = 0; }

// The step law: inside the band (-band, band) the converged value, outside
// it the sign of the sampled average, times the negated step size.
double stepLaw(Evaluation& e, bool) {
  Auxiliaries& w = auxiliaries(e.call);
  ConvergenceSwitch& s = w.convergence;
  const double average = w.sampler.value;
  s.aboveLower =
      scaledRelation(e, AboveLowerThreshold, average, s.lowerThreshold, Side::Above) ? 1 : 0;
  s.belowUpper =
      scaledRelation(e, BelowUpperThreshold, average, s.upperThreshold, Side::Below) ? 1 : 0;
  s.inBand = s.aboveLower != 0 && s.belowUpper != 0 ? 1 : 0;
  s.sign = average > 0 ? 1 : (average < 0 ? -1 : 0);
  w.switchOutput = s.inBand != 0 ? parameters(e.call).convergedSwitchValue : s.sign;
  w.step = w.switchGain * w.switchOutput;
  return w.step;
}

constexpr SquareWaveLaw Law{
    {probeCounter(5),
     demodulationCounter(5),
     integratorLimits(3),
     Nominal::Recorded,
     {"AO", "LPF.y"}},
    writeConstants,
    parameterValues,
    resetDiscreteStates,
    noStep,
    stepLaw,
    false,
};

constexpr std::span<const DiscreteState> RestartParts[] = {FirstStates, LastStates};
constexpr SampledModel Model =
    squareWaveModel<Auxiliaries, Parameters, Law>(StartValues.view(), RestartParts);

}  // namespace

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::dantry

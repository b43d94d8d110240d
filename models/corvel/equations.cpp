// Corvel: the square-wave chain with its step law, the gained average
// rounded to the rounding step and limited to the largest step.
#include <cmath>

#include "blocks/limiter.hpp"
#include "blocks/relation.hpp"
#include "blocks/sampled_flow.hpp"
#include "blocks/square_wave_model.hpp"
#include "corvel/corvel.hpp"
#include "kernel/homotopy.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor::corvel {
namespace {

// The relations, numbered as the relation tables and Z are.
constexpr RelationText RoundingSign{1, "round.realToInteger.u > 0", "(round.realToInteger.u)-(0)"};
constexpr LimiterRelations StepLimits{
    {2, "round.y > LimiterChange.uMax", "(round.y) - (LimiterChange.uMax)"},
    {3, "round.y < LimiterChange.uMin", "(round.y) - (LimiterChange.uMin)"}};

// The step law's own constants and values that depend on parameters.
void writeConstants(Evaluation& e) {
  StepLimiter& l = auxiliaries(e.call).stepLimiter;
  l.constants[0] = 0;
  l.constants[1] = 2;
  l.constants[2] = 1;
}

void parameterValues(Evaluation& e) {
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  w.roundingStep = p.roundingFactor * p.resolution;
  w.largestStep = p.stepLimitFactor * p.resolution;
  w.negatedGain = -p.gradientGain;
  w.round.roundTo = w.roundingStep;
  w.round.reciprocal = guardedReciprocal(w.round.roundTo, "round.round_to");
  w.round.roundToCopy = w.round.roundTo;
  w.stepLimiter.uMax = w.largestStep;
  w.stepLimiter.uMin = -w.largestStep;
}

void checkStepLimits(Evaluation& e) {
  const StepLimiter& l = auxiliaries(e.call).stepLimiter;
  assertLimitsConsistent(l.uMax, l.uMin, "LimiterChange.uMax >= LimiterChange.uMin");
}

// The step law: -k times the sampled average, rounded to the rounding step
// and limited to the largest step; in the initial equations the limited
// step is blended with the unlimited one by the homotopy.
double stepLaw(Evaluation& e, bool initial) {
  Auxiliaries& w = auxiliaries(e.call);
  w.gainedAverage = w.negatedGain * w.sampler.value;
  w.round.u = w.round.reciprocal * w.gainedAverage;
  roundStep(e, w);
  const double limited =
      limitValue(e, StepLimits, w.round.y, w.stepLimiter.uMax, w.stepLimiter.uMin);
  w.stepLimiter.y = initial ? HomotopyOperator(limited, w.round.y, e.block) : limited;
  return w.stepLimiter.y;
}

constexpr SquareWaveLaw Law{
    {probeCounter(6),
     demodulationCounter(6),
     integratorLimits(4),
     Nominal::Kept,
     {"MEAN", "LPF.y"}},
    writeConstants,
    parameterValues,
    noStep,
    checkStepLimits,
    stepLaw,
    true,  // IUSER[SkipBoundParameters] would skip the initial equations
};

constexpr std::span<const DiscreteState> RestartParts[] = {DiscreteStates};
constexpr SampledModel Model =
    squareWaveModel<Auxiliaries, Parameters, Law>(StartValues.view(), RestartParts);

}  // namespace

void roundStep(Evaluation& e, Auxiliaries& w) {
  RoundToStep& r = w.round;
  const bool positive = scaledRelation(e, RoundingSign, r.u, 0, Side::Above);
  r.integer = FloorToInteger(positive ? std::floor(r.u + 0.5) : std::ceil(r.u - 0.5));
  r.real = r.integer;
  r.y = r.roundToCopy * r.real;
}

void evaluateEquations(ModelCall& call) { evaluateSampledModel(call, Model); }

}  // namespace velkor::corvel

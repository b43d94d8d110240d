// A model of the square-wave chain: the chain's steps around its step law's
// (`SquareWaveLaw`), its shape from the chain's counts and its evaluation
// as a sampled model.
#pragma once

#include <cstdint>
#include <span>

#include "blocks/model_definition.hpp"
#include "blocks/sampled_flow.hpp"
#include "blocks/square_wave_chain.hpp"

namespace velkor {

// What a model of the chain adds: its texts and its step law, with the
// step law's own constants, parameter values, extra reset, initial checks
// (`noStep` where there are none) and the step itself (blended by the
// homotopy in the initial equations where the law limits it).
struct SquareWaveLaw {
  SquareWaveTexts texts;
  void (*writeConstants)(Evaluation& e);
  void (*parameterValues)(Evaluation& e);
  void (*resetDiscreteStates)(Evaluation& e);
  void (*checkInitialLimits)(Evaluation& e);
  double (*step)(Evaluation& e, bool initial);
  bool boundParametersSkippable;
};

// The steps of a model of the chain with records W (auxiliaries) and P
// (parameters): the chain's around the law's.
template <class W, class P, const SquareWaveLaw& Law>
struct SquareWaveSteps {
  static W& w(Evaluation& e) { return laidOver<W>(e.call.w); }
  static P& p(Evaluation& e) { return laidOver<P>(e.call.dp); }

  static void writeConstants(Evaluation& e) {
    writeChainConstants(w(e));
    Law.writeConstants(e);
  }
  static void parameterValues(Evaluation& e) {
    chainParameters(w(e), p(e));
    Law.parameterValues(e);
  }
  static void resetDiscreteStates(Evaluation& e) {
    resetChainStates(w(e), laidOver<SampledOutputs>(e.call.y));
    Law.resetDiscreteStates(e);
  }
  static void initialEquations(Evaluation& e) {
    parameterValues(e);
    Law.checkInitialLimits(e);
    startChain(e, w(e), p(e));
    finishChain(e, w(e), p(e), Law.step(e, true), Law.texts);
  }
  static void outputLevel(Evaluation& e) { chainOutputs(e, w(e), p(e), Law.texts); }
  static void auxiliaryLevel(Evaluation& e) {
    estimateGradient(e, w(e), p(e), Law.texts);
    advanceChain(e, w(e), p(e), Law.step(e, false), Law.texts);
  }
};

// The shape of a model of the chain.
template <class P, class W>
constexpr ModelShape squareWaveShape(std::int32_t relations, std::int32_t startValues,
                                     std::int32_t cache, std::int32_t reservedTimeEvents = 0) {
  return sampledShape<P, W>({.relations = relations,
                             .clocks = SquareWaveClockCount,
                             .whenClauses = SquareWaveClauses,
                             .discreteStates = SquareWaveDiscreteStates,
                             .startValues = startValues,
                             .timeEvents = SquareWaveTimeEvents,
                             .reservedTimeEvents = reservedTimeEvents,
                             .cache = cache});
}

// The evaluation of a model of the chain.
template <class W, class P, const SquareWaveLaw& Law>
constexpr SampledModel squareWaveModel(std::span<const SavedRun> startValues,
                                       std::span<const std::span<const DiscreteState>> states) {
  using S = SquareWaveSteps<W, P, Law>;
  return {S::writeConstants,
          S::parameterValues,
          S::resetDiscreteStates,
          S::initialEquations,
          S::outputLevel,
          S::auxiliaryLevel,
          startValues,
          states,
          Law.boundParametersSkippable};
}

}  // namespace velkor

// The bound parameters with the limiter check and the moving-average
// coefficients, and the initial equations: the discrete variables start from
// their saved start values, and the step law runs once with the limiter
// under homotopy.
#include <algorithm>

#include "core/error_report.hpp"
#include "dantry/dantry.hpp"

namespace velkor::dantry {
namespace {

// Every other saved value back into its own variable; the low-pass filter's
// previous state and output are given back once more, unchanged.
void restoreStartValues(Auxiliaries& w, Outputs& y, const StartValues& s) {
  restoreFilterStart(w.hpf, s.hpf);
  restoreFilterStart(w.lpf, s.lpf);
  w.demodulation.periodStart = s.demodulationPeriodStart;
  std::copy(std::begin(s.averageX), std::end(s.averageX), w.average.x);
  w.probe.count = s.probeCount;
  w.demodulation.count = s.demodulationCount;
  y.firstTrigger = s.firstTrigger;
  w.integratorClock.firstTrigger = s.integratorFirstTrigger;
  w.integrator.holdClock.firstTrigger = s.holdFirstTrigger;
  w.average.clock.firstTrigger = s.averageFirstTrigger;
  w.sampler.clock.firstTrigger = s.samplerFirstTrigger;
  w.outputHold.clock.firstTrigger = s.outputFirstTrigger;
}

void initialEquations(Evaluation& e, Auxiliaries& w, const Parameters& p, const StartValues& s) {
  w.probe.periodStart = s.probePeriodStart;
  w.setPoint = s.ySample;  // the set-point starts from the held sample's start value
  probeOutput(e, w, p);
  w.outputHold.value = w.unheldOutput;

  w.lpf.previousState = s.lpf.previousState;
  w.lpf.y = s.lpf.y;
  w.average.newState = s.averageNewState;
  std::copy(std::begin(s.averageExtended), std::end(s.averageExtended), w.average.extended);
  w.average.y = s.averageY;
  w.sampler.value = w.average.y;

  stepLaw(e, w, p);
  limitSumUnderHomotopy(e, w.integrator, OutputLimits, Nominal::Recorded);
  restoreStartValues(w, outputs(e.call), s);
}

}  // namespace

void boundParameterSection(Evaluation& e) {
  if (!sectionMayRun(e.call)) return;
  Auxiliaries& w = auxiliaries(e.call);
  const Parameters& p = parameters(e.call);
  if (enter(e, initialCondition(e))) e.call.computedLevel = 0;
  if (enter(e, firstIterationCondition(e))) {
    e.call.computedLevel = 0;
    limitParameters(w, p);
    assertHoldLimits(w.integrator);
    chainParameters(w, p);
    buildMovingAverageCoefficients(w.averageSources, w.average);
    ResetMarksAndStack();
  }
  passErrorOn(e);
}

// Runs under the bound-parameter condition that the previous section left.
void initialEquationSection(Evaluation& e) {
  if (!sectionMayRun(e.call)) return;
  if (e.block.sectionFlag != 0) {
    Auxiliaries& w = auxiliaries(e.call);
    const Parameters& p = parameters(e.call);
    clockParameters(w, p);
    initialEquations(e, w, p, startValues(e));
  }
  passErrorOn(e);
}

}  // namespace velkor::dantry

#include "blocks/square_wave.hpp"

#include <cmath>

#include "blocks/event_spacing.hpp"
#include "core/thread_state.hpp"
#include "kernel/relations.hpp"
#include "kernel/sample.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor {
namespace {

constexpr double TwoPi = 6.283185307179586;

double floorOf(double x) { return std::floor(x); }

// The rounding relation integer(time*f + phase/2pi): the unrounded value in
// crossingValue, the rounded one in relationEpsilon, its epsilon in
// signedDefaultEpsilon; the rounded value changes at events only.
struct RoundingSlots {
  double& unrounded;
  double& rounded;
  double& epsilon;
};

RoundingSlots roundingSlots(Evaluation& e, std::int32_t relation) {
  const std::size_t i = static_cast<std::size_t>(relation) - 1;
  return {e.tables.crossingValue()[i], e.tables.relationEpsilon()[i],
          e.tables.signedDefaultEpsilon()[i]};
}

void evaluatePeriodNumber(Evaluation& e, const SquareWave& wave, const PeriodCounter& counter) {
  RoundingSlots slots = roundingSlots(e, counter.relation);
  slots.unrounded = e.time() * wave.frequency + wave.phaseShift / TwoPi;
  if (e.atEvent())
    EvaluateRoundingEvent(
        counter.expression, floorOf, slots.unrounded, &slots.rounded, &slots.epsilon,
        e.block.defaultEpsilon, 0, 1, 0, e.block.initialFlag, e.runSettings(), &e.block.signChange,
        e.tables.relationEvaluated()[static_cast<std::size_t>(counter.relation)],
        RelationEpsilonBound, e.block.eventIteration > 5 ? 1 : 0, counter.relation);
  // The pair brackets the band in which the rounded value stays as it is.
  const std::size_t k = static_cast<std::size_t>(counter.relation);
  e.call.z[2 * k - 2] = -((slots.unrounded - slots.rounded) + slots.epsilon + 0);
  e.call.z[2 * k - 1] = -((slots.unrounded - slots.rounded) - slots.epsilon - 1);
  e.tables.relationEvaluated()[k] = 1;
}

// A run that starts one period or more after time zero: the count and its
// pre value begin at the current period number, and the period start at the
// time that period began, so that the when-clause is armed and fires at the
// next period. Left alone, the count would start at 0, the clause would
// never be armed and the source would stay in its first half period.
void beginAtCurrentPeriod(Evaluation& e, SquareWave& wave, const PeriodCounter& counter,
                          std::int32_t period) {
  if (period <= 0 || wave.frequency == 0) return;
  wave.count = period;
  e.tables.storedDiscreteValues()[static_cast<std::size_t>(counter.storedCount)] = period;
  wave.periodStart = (period - wave.phaseShift / TwoPi) / wave.frequency;
}

void runBody(Evaluation& e, SquareWave& wave, const PeriodCounter& counter, PeriodClause body) {
  if (body != PeriodClause::Count) wave.periodStart = e.time();
  if (body != PeriodClause::Start) wave.count = e.pre(counter.storedCount) + 1;
}

}  // namespace

void periodClause(Evaluation& e, SquareWave& wave, const PeriodCounter& counter,
                  std::int32_t clause, PeriodClause body) {
  const std::size_t j = static_cast<std::size_t>(clause);
  std::int32_t& armed = e.tables.whenCondition()[j];
  std::int32_t& armedAtLastEvent = e.tables.whenConditionPre()[j];
  const RoundingSlots slots = roundingSlots(e, counter.relation);

  if (e.atInitialisation()) {
    // The clause's initial pass evaluates the rounding as an initial one.
    e.block.initialFlag = 2;
    evaluatePeriodNumber(e, wave, counter);
    beginAtCurrentPeriod(e, wave, counter, FloorToInteger(slots.rounded));
    armed = FloorToInteger(slots.rounded) <= e.pre(counter.storedCount) ? 1 : 0;
    armedAtLastEvent = armed;
    e.block.initialFlag = 1;
  }
  evaluatePeriodNumber(e, wave, counter);

  const bool condition =
      FloorToInteger(slots.rounded) > e.pre(counter.storedCount) || e.directional();
  if (!condition) {
    // The clause re-arms while its condition is false.
    if (armedAtLastEvent == 0) armed = 1;
    return;
  }
  if ((armedAtLastEvent != 0 && e.atEvent()) || e.directional()) {
    e.requestIteration();
    armed = 0;
    runBody(e, wave, counter, body);
  }
}

void halfPeriodEvent(Evaluation& e, const SquareWave& wave, std::int32_t reached,
                     const char* guardText) {
  if (!e.atInitialisation() && !e.atEvent()) return;
  const double halfPeriod = guardedReciprocal(2 * wave.frequency, guardText);
  // Half a period apart: the switch and the start of the next period.
  checkEventSpacing(e, std::fabs(halfPeriod), wave.frequency, e.time());
  const double eventTime = wave.periodStart + halfPeriod;
  TimeEventOperator(eventTime, 1, e.block, e.time(), e.call.duser[EventTimeScale],
                    &e.block.signChange, &e.block.discreteChange, e.traceNow(), e.block.eventPhase,
                    &e.tables.timeEventReached()[static_cast<std::size_t>(reached)]);
}

double squareValue(const Evaluation& e, const SquareWave& wave, std::int32_t reached) {
  return e.tables.timeEventReached()[static_cast<std::size_t>(reached)] != 0 ? -wave.amplitude
                                                                             : wave.amplitude;
}

void updateSine(const Evaluation& e, SquareWave& wave) {
  wave.sine = RememberedSine(e.call.thread, TwoPi * wave.frequency * e.time() + wave.phaseShift);
}

}  // namespace velkor

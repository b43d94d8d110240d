// The square-wave sources of the sampled-data controllers (the probe and
// the demodulation signal): +amplitude from the start of each period until
// half a period later, then -amplitude.
//
// A new period starts when the period number integer(time*f + phase/2pi)
// exceeds the pre value of the period count: a rounding event whose
// when-clause moves the period start to that time and counts the period.
// The switch to -amplitude is a time event half a period after the period
// start. Six consecutive auxiliaries hold one source.
#pragma once

#include <cstdint>

#include "blocks/evaluation.hpp"

namespace velkor {

struct SquareWave {
  double amplitude;
  double frequency;
  double phaseShift;   // radians
  double sine;         // sin(2 pi f time + phase): read by no equation
  double periodStart;  // time at which the current period began
  double count;        // periods begun so far
};

// The rounding relation of one source and where its count keeps its pre value.
struct PeriodCounter {
  std::int32_t relation;     // relation number
  const char* expression;    // "integer( time*...frequency+...phase_shift/6.283185307179586)"
  std::int32_t storedCount;  // slot of storedDiscreteValues
};

// What the body of one when-clause over the period number does at its edge.
enum class PeriodClause { Start, Count, StartAndCount };

// One evaluation of the when-clause `clause` (index into whenCondition) over
// the period number. At initialisation it arms the clause; a period number
// above 0 there (a run that starts one period or more after time zero) makes
// the count, its pre value and the period start begin at that period, so that
// the clause fires at the next period as it would in a run from zero.
void periodClause(Evaluation& e, SquareWave& wave, const PeriodCounter& counter,
                  std::int32_t clause, PeriodClause body);

// At initialisation and at events: the time event half a period after the
// period start, with reached flag `reached` (timeEventReached). A zero
// frequency reports the division by zero naming `guardText`.
void halfPeriodEvent(Evaluation& e, const SquareWave& wave, std::int32_t reached,
                     const char* guardText);

// +amplitude before the half-period event, -amplitude from it on.
double squareValue(const Evaluation& e, const SquareWave& wave, std::int32_t reached);

void updateSine(const Evaluation& e, SquareWave& wave);

}  // namespace velkor

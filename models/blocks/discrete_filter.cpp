/*
 * Computes first-order discrete filters whose recursion reads the previous state from the stored
 * table and writes the new one into the filter struct. The coefficient must be set before a tick,
 * and the save and restore functions carry the discrete values across initialisation.
 */
#include "blocks/discrete_filter.hpp"

namespace velkor {

FilterCoefficient filterCoefficient(double period, double cutoff) {
  const double angular = 6.283185307179586 * cutoff;
  return {angular, period * angular - 1};
}

void setCoefficient(HighPassFilter& f, const FilterCoefficient& c, double period) {
  f.feedback = c.feedback;
  f.clock.period = period;
}

void setCoefficient(LowPassFilter& f, const FilterCoefficient& c, double period) {
  // Gives unit gain for constant input: the state settles at u / (1 + feedback), which this factor
  // cancels.
  f.numerator = 1 + c.feedback;
  f.feedback = c.feedback;
  f.clock.period = period;
}

void highPassTick(const Evaluation& e, HighPassFilter& f, double u, double b1, double b2,
                  std::int32_t stored) {
  // Uses pre, not f.state, so repeating the tick with the same stored value does not advance the
  // filter twice. With feedback -0.4, pre 5 and u 3, newState is 5.
  f.newState = u - f.feedback * e.pre(stored);
  f.newStateCopy = f.newState;
  f.previousState = e.pre(stored);
  f.y = b1 * f.newStateCopy + b2 * f.previousState;
  f.state = f.newStateCopy;
}

void lowPassOutput(const Evaluation& e, LowPassFilter& f, std::int32_t stored) {
  f.previousState = e.pre(stored);
  // Independent of the current input: numerator 0.6 and a stored state of 5 give 3.
  f.y = f.numerator * f.previousState;
}

void lowPassAdvance(const Evaluation& e, LowPassFilter& f, double u, std::int32_t stored) {
  f.newState = u - f.feedback * e.pre(stored);
  f.newStateCopy = f.newState;
  f.state = f.newStateCopy;
}

namespace {

// Relies on both filter structs using the same member names.
template <typename Filter>
void resetStates(Filter& f) {
  f.clock.firstTrigger = 0;
  f.state = 0;
  f.newState = 0;
  f.newStateCopy = 0;
  f.previousState = 0;
}

template <typename Filter>
void save(const Filter& f, FilterStartValues& s) {
  // Keep this list matched with restore; coefficients and the clock's period and trigger are not
  // included.
  s.firstTrigger = f.clock.firstTrigger;
  s.state = f.state;
  s.newState = f.newState;
  s.newStateCopy = f.newStateCopy;
  s.previousState = f.previousState;
  s.y = f.y;
}

template <typename Filter>
void restore(Filter& f, const FilterStartValues& s) {
  f.clock.firstTrigger = s.firstTrigger;
  f.state = s.state;
  f.newState = s.newState;
  f.newStateCopy = s.newStateCopy;
  f.previousState = s.previousState;
  f.y = s.y;
}

}  // namespace

void writeFilterConstants(HighPassFilter& f) {
  f.denominatorLead = 1;
  f.numeratorSize = 2;
  f.denominatorSize = 2;
}

void writeFilterConstants(LowPassFilter& f) {
  f.denominatorLead = 1;
  f.numeratorSize = 1;
  f.denominatorSize = 2;
}

void resetFilterStates(HighPassFilter& f) { resetStates(f); }
void resetFilterStates(LowPassFilter& f) { resetStates(f); }

void saveFilterStart(const HighPassFilter& f, FilterStartValues& s) { save(f, s); }
void saveFilterStart(const LowPassFilter& f, FilterStartValues& s) { save(f, s); }
void restoreFilterStart(HighPassFilter& f, const FilterStartValues& s) { restore(f, s); }
void restoreFilterStart(LowPassFilter& f, const FilterStartValues& s) { restore(f, s); }

}  // namespace velkor

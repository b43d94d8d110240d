// First-order discrete transfer functions of the sampled-data controllers,
// in controller canonical form with denominator (1, a) and one state x:
// at each tick of the filter's clock the new state is u - a*pre(x).
//
// The high-pass filter has the numerator (b1, b2) and outputs
// b1*new + b2*pre(x). The low-pass filter has the numerator b = 1 + a and
// outputs b*pre(x): its output is taken before its state advances, so a
// model evaluates `lowPassOutput` early in a tick and `lowPassAdvance` once
// its input is known. The layouts are those of the generated auxiliaries.
#pragma once

#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/evaluation.hpp"

namespace velkor {

struct HighPassFilter {
  double denominatorLead;  // 1
  double feedback;         // a
  SampleClock clock;
  double y;
  double state;  // x[1]
  double numeratorSize, denominatorSize;
  double newState, newStateCopy, previousState;
};

struct LowPassFilter {
  double numerator;        // 1 + a
  double denominatorLead;  // 1
  double feedback;         // a
  SampleClock clock;
  double y;
  double state;  // x[1]
  double numeratorSize, denominatorSize;
  double newState, newStateCopy, previousState;
};

// The coefficient of a first-order filter with cut-off frequency `cutoff`
// (Hz) sampled every `period`: a = period * 2 pi cutoff - 1, given as the
// angular frequency 2 pi cutoff and a.
struct FilterCoefficient {
  double angularCutoff;
  double feedback;
};
FilterCoefficient filterCoefficient(double period, double cutoff);

// The filter's coefficient (and, for the low-pass filter, its numerator
// 1 + a) and the period of its clock.
void setCoefficient(HighPassFilter& f, const FilterCoefficient& c, double period);
void setCoefficient(LowPassFilter& f, const FilterCoefficient& c, double period);

// One tick of the high-pass filter with input u; `stored` is the slot of
// pre(x) in storedDiscreteValues.
void highPassTick(const Evaluation& e, HighPassFilter& f, double u, double b1, double b2,
                  std::int32_t stored);

void lowPassOutput(const Evaluation& e, LowPassFilter& f, std::int32_t stored);
void lowPassAdvance(const Evaluation& e, LowPassFilter& f, double u, std::int32_t stored);

// The constants of the initial pass: the leading denominator coefficient 1
// and the numbers of coefficients.
void writeFilterConstants(HighPassFilter& f);
void writeFilterConstants(LowPassFilter& f);

// The discrete reset of the initial pass: firstTrigger and the states start
// at 0 (the output keeps its value).
void resetFilterStates(HighPassFilter& f);
void resetFilterStates(LowPassFilter& f);

// The discrete values of a filter that the initial pass saves and the
// initial equations give back, in the order of their slots.
struct FilterStartValues {
  double firstTrigger;
  double state;
  double newState, newStateCopy, previousState;
  double y;
};

void saveFilterStart(const HighPassFilter& f, FilterStartValues& s);
void saveFilterStart(const LowPassFilter& f, FilterStartValues& s);
void restoreFilterStart(HighPassFilter& f, const FilterStartValues& s);
void restoreFilterStart(LowPassFilter& f, const FilterStartValues& s);

}  // namespace velkor

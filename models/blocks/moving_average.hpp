// The moving average of the sampled-data controllers: a discrete transfer
// function of 100 numerator and 100 denominator coefficients in controller
// canonical form, clocked by its own clock. With the coefficients built at
// initialisation (numerator 0.01 each, denominator 1 then 99 zeros) its
// output is the mean of the current input and the 99 inputs before it.
//
// Its 99 states are discrete states: pre(x[i]) is slot `firstStored` + i - 1
// of storedDiscreteValues. The layouts are those of the generated
// auxiliaries.
#pragma once

#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/evaluation.hpp"

namespace velkor {

inline constexpr int AverageLength = 100;

// The coefficient vectors as the initial equations build them.
struct MovingAverageSources {
  double numerator[AverageLength];
  double denominator[AverageLength];
};

struct MovingAverage {
  double b[AverageLength];
  double a[AverageLength];
  SampleClock clock;
  double y;
  double x[AverageLength - 1];
  double numeratorSize, denominatorSize;
  double newState;                 // x1 of this tick
  double extended[AverageLength];  // x1, then pre(x[1]) .. pre(x[99])
};

// How the model names the block and its input in its error texts.
struct MovingAverageNames {
  const char* block;  // "MEAN"
  const char* input;  // "LPF.y"
};

// Builds the sources (zeros, then 0.01 and 0 element by element, then the
// leading 1 of the denominator) and copies them into b and a.
void buildMovingAverageCoefficients(MovingAverageSources& sources, MovingAverage& average);

// The discrete reset: firstTrigger, the output and every state start at 0.
void resetAverageStates(MovingAverage& average);

// One tick with input u: the new state, the output and the shift of the
// states by one place. A zero a[1] reports the division by zero (the
// numerator's expression cut to 400 characters) and does not return.
void mean_filter_equations(const Evaluation& e, MovingAverage& average, double u,
                           std::int32_t firstStored, const MovingAverageNames& names);

// The numerator's expression of the division, "<input>-(<block>.a[2]*
// pre(<block>.x[1])+...)", cut to its first 397 characters and "..." when it
// is longer than 400; `text` gets at most 400 characters and the NUL.
void movingAverageNumeratorText(char (&text)[401], const MovingAverageNames& names);

}  // namespace velkor

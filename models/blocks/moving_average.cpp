/*
 * Runs a discrete filter whose coefficients are built once and whose history is read from pre
 * values, not from average.x. Each tick solves for the new state, forms the output from it and the
 * old states, then writes the shifted states to x. The coefficients must be in place before the
 * first tick, because a[0] is the divisor.
 */
#include "blocks/moving_average.hpp"

#include <cstdio>
#include <cstring>

#include "core/error_report.hpp"

namespace velkor {
namespace {

// One over AverageLength: the 100 weights sum to 1, so a constant input of 5 settles at an output
// of 5. Change the two together.
constexpr double AverageWeight = 0.01;
constexpr std::size_t NumeratorTextLimit = 400;

}  // namespace

void buildMovingAverageCoefficients(MovingAverageSources& sources, MovingAverage& average) {
  for (double& c : sources.numerator) c = 0.0;
  for (double& c : sources.denominator) c = 0.0;
  for (int i = 0; i < AverageLength; ++i) {
    sources.numerator[i] = AverageWeight;
    sources.denominator[i] = 0.0;
  }
  sources.denominator[0] = 1.0;
  for (int j = 0; j < AverageLength; ++j) average.b[j] = sources.numerator[j];
  for (int j = 0; j < AverageLength; ++j) average.a[j] = sources.denominator[j];
}

void resetAverageStates(MovingAverage& average) {
  average.clock.firstTrigger = 0;
  average.y = 0;
  // The coefficients b and a are left alone, so a reset needs no rebuild.
  for (double& x : average.x) x = 0;
  average.newState = 0;
  for (double& x : average.extended) x = 0;
}

void mean_filter_equations(const Evaluation& e, MovingAverage& average, double u,
                           std::int32_t firstStored, const MovingAverageNames& names) {
  // With firstStored 7, pre(1) reads slot 7 and pre(99) slot 105.
  auto pre = [&](int i) { return e.pre(firstStored + i - 1); };  // pre(x[i]), i from 1

  // a[2]*pre(x[1]) + a[3]*pre(x[2]) + ..., added from the left.
  double feedback = average.a[1] * pre(1);
  // With the built coefficients a[1] to a[99] are 0, so finite states give no feedback and the new
  // state equals u.
  for (int i = 3; i <= AverageLength; ++i) feedback = feedback + average.a[i - 1] * pre(i - 1);
  const double numerator = u - feedback;
  if (average.a[0] != 0) {
    average.newState = numerator / average.a[0];
  } else {
    char numeratorText[NumeratorTextLimit + 1];
    movingAverageNumeratorText(numeratorText, names);
    char denominatorText[64];
    (void)std::snprintf(denominatorText, sizeof denominatorText, "%s.a[1]", names.block);
    ReportDivisionByZero(numeratorText, numerator, denominatorText, 0);
  }

  average.extended[0] = average.newState;
  for (int i = 1; i < AverageLength; ++i) average.extended[i] = pre(i);

  double sum = average.b[0] * average.extended[0];
  for (int i = 1; i < AverageLength; ++i) sum = sum + average.b[i] * average.extended[i];
  average.y = sum;

  // The new state lands in x[0] and the older ones move up one place; extended[99], already
  // counted in y, drops out.
  for (int i = 0; i < AverageLength - 1; ++i) average.x[i] = average.extended[i];
}

void movingAverageNumeratorText(char (&text)[401], const MovingAverageNames& names) {
  // Long enough for the whole expression: 99 terms of at most 48 characters.
  char full[8192];
  std::size_t used =
      static_cast<std::size_t>(std::snprintf(full, sizeof full, "%s-(", names.input));
  // snprintf returns the length it wanted to write, so used can pass the buffer size; the loop
  // test stops before the unsigned subtraction wraps.
  for (int i = 2; i <= AverageLength && used < sizeof full; ++i)
    used += static_cast<std::size_t>(std::snprintf(full + used, sizeof full - used,
                                                   "%s%s.a[%d]*pre(%s.x[%d])", i > 2 ? "+" : "",
                                                   names.block, i, names.block, i - 1));
  if (used < sizeof full) (void)std::snprintf(full + used, sizeof full - used, ")");

  if (std::strlen(full) <= NumeratorTextLimit) {
    std::memcpy(text, full, std::strlen(full) + 1);
    return;
  }
  std::memcpy(text, full, NumeratorTextLimit - 3);
  std::memcpy(text + NumeratorTextLimit - 3, "...", 4);
}

}  // namespace velkor

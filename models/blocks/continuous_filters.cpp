/*
 * Turns cut-offs into filter poles and time constants, then uses them for the steady states and
 * derivatives of first-order filters. Results pass through the design structs:
 * lowPassAngularCutoff must run before lowPassTimeConstant, whose timeConstant the low-pass
 * evaluations invert, and designHighPass must set root before the high-pass evaluations read it.
 * The derivative functions reuse a reciprocal that the caller keeps between new calls.
 */
#include "blocks/continuous_filters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/thread_state.hpp"
#include "filters/filter_design.hpp"
#include "filters/runtime_functions.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor {
namespace {

constexpr double TwoPi = 6.283185307179586;

RealArray onSlot(double& slot) { return RealArrayOnData(&slot, 1, 1); }
// An order-1 filter has no second-order sections, so empty arrays serve as their coefficients,
// both as arguments and as targets.
RealArray none() { return RealArrayOnData(nullptr, 1, 0); }

}  // namespace

void writeConstants(HighPassDesign& h) {
  constexpr double leading[3] = {3, 2, 1};
  constexpr double trailing[6] = {2, 1, 1, 0, 0, 1};
  std::copy(std::begin(leading), std::end(leading), h.leadingConstants);
  std::copy(std::begin(trailing), std::end(trailing), h.trailingConstants);
}

void writeConstants(LowPassDesign& l) {
  l.leadingConstants[0] = 2;
  l.leadingConstants[1] = 0;
  l.leadingConstants[2] = 0;
  l.trailingConstant = 1;
}

void lowPassAngularCutoff(LowPassDesign& l) { l.angularCutoff = TwoPi * l.cutoff; }

// Expects angularCutoff to be set already. A cutoff of 0.5 Hz gives a realPole of about 3.142 and
// a timeConstant of about 0.318; a cutoff of 0 ends in the division report.
void lowPassTimeConstant(LowPassDesign& l, const LowPassTexts& texts, double& reciprocal) {
  l.realPole = 1 * l.angularCutoff;
  reciprocal = guardedReciprocal(l.realPole, texts.realPole);
  l.timeConstant = reciprocal;
}

void setFunctionContext(const char* text) {
  RuntimeThreadState* thread = GetThreadState();
  if (!thread) return;
  thread->baseFrame.name = text;
  thread->functionStack = &thread->baseFrame;
  thread->stateWord = 0;
}

// NaN fails these comparisons too, just as zero and negative values do.
void checkHighPassInputs(const HighPassTexts& texts, double uNominal, double ripple) {
  RuntimeAssert(uNominal > 0, texts.nominalCondition, "u_nominal > 0 required");
  RuntimeAssert(ripple > 0, texts.rippleCondition, "A_ripple > 0 required");
}

void checkHighPassCutoff(const HighPassDesign& h, const HighPassTexts& texts) {
  RuntimeAssert(h.cutoff > 0, texts.cutoffCondition, "f_cut > 0 required");
}

namespace {

// The Boolean parameter as the design function takes it: truncated like
// any int32; NaN, which no int32 holds, is false, and numbers beyond int32
// are its nearest bound.
std::int32_t asFlag(double v) {
  // Casting NaN or an out-of-range double to int32 is undefined in C++, so these tests come before
  // the cast; 1.9 becomes 1 and -0.5 becomes 0.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

void designHighPass(HighPassDesign& h, double normalized, const HighPassTexts& texts) {
  setFunctionContext(texts.prototypeCall);
  const FilterCoefficients prototype = Butterworth(1, asFlag(normalized));
  RealAssign(onSlot(h.cr), prototype.cr);
  RealAssign(none(), prototype.c0);
  RealAssign(none(), prototype.c1);
  ResetMarksAndStack();

  setFunctionContext(texts.rootsCall);
  // Reads the cr stored by the first call, so the two design steps cannot be swapped.
  const HighPassRoots roots = highPassRoots(onSlot(h.cr), none(), none(), h.cutoff);
  RealAssign(onSlot(h.root), roots.r);
  for (RealArray pairs : {roots.a, roots.b, roots.ku, roots.g1, roots.g2})
    RealAssign(none(), pairs);
  ResetMarksAndStack();
}

double highPassSteadyState(HighPassDesign& h, const HighPassTexts& texts, const HighPassGains& g,
                           double u, double& x) {
  h.scaledInput =
      g.uNominal != 0 ? u / g.uNominal : ReportDivisionByZero("u", u, texts.uNominal, g.uNominal);
  x = 0;
  // With der(x) = 0 the equation is -root * x = -root * scaledInput. For root -3, u 6 and uNominal
  // 2 that is 3x = 9, so x is 3 and both deviation and output are 0.
  const double coefficient = -h.root;
  x = solveScalar(texts.state, texts.numerator, texts.coefficient, -h.root * h.scaledInput,
                  coefficient);
  h.deviation = h.scaledInput - x;
  return g.gain * g.uNominal * h.deviation;
}

double highPassDerivative(Evaluation& e, HighPassDesign& h, const HighPassTexts& texts,
                          const HighPassGains& g, double u, double x, double& dx,
                          double& inverseNominal) {
  // Between new calls the stored inverse is used unchanged, so the slot behind it must keep its
  // value.
  if (e.block.newCall != 0) inverseNominal = guardedReciprocal(g.uNominal, texts.uNominal);
  h.scaledInput = inverseNominal * u;
  // A negative root pulls x towards scaledInput: root -3, x 1 and scaledInput 3 give dx 6.
  dx = h.root * (x - h.scaledInput);
  h.deviation = h.scaledInput - x;
  return g.gain * g.uNominal * h.deviation;
}

void lowPassSteadyState(const LowPassDesign& l, const LowPassTexts& texts, double u, double start,
                        double& inverse, double& xr) {
  inverse = guardedReciprocal(l.timeConstant, texts.timeConstant);
  xr = start;
  // This equals inverse, so xr comes out as u: T 0.5 and u 3 give 2 * xr = 6.
  const double coefficient = (-inverse) * (-1.0);
  xr = solveScalar(texts.state, texts.numerator, texts.coefficient, inverse * u, coefficient);
}

double lowPassDerivative(const Evaluation& e, const LowPassDesign& l, const LowPassTexts& texts,
                         double u, double xr, double& inverse) {
  if (e.block.newCall != 0) inverse = guardedReciprocal(l.timeConstant, texts.timeConstant);
  return inverse * (u - xr);
}

}  // namespace velkor

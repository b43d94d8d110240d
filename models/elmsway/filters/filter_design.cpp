/*
 * Turns a filter order or a set of low-pass coefficients into the coefficients, roots and section
 * gains of a filter. Butterworth builds a prototype and has toHighestPowerOne scale it;
 * highPassRoots sends its input through highPassCoefficients and derives the roots from the
 * outcome. Each of the four enters an activation, allocates its results, then any locals, and
 * leaves. That order puts the results below the locals in scratch memory, so leaving can drop the
 * locals and still hand the results to the caller.
 */
#include "filters/filter_design.hpp"

#include <cmath>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "core/scratch.hpp"
#include "core/thread_state.hpp"
#include "filters/runtime_functions.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;
constexpr const char* DimensionMessage = "Dimension check of input to function failed";

// The activation of one function: its entry on the stack of function names,
// the state word it found, and the mark above which its results lie. Left
// as it is when an error unwinds (the model's ResetMarksAndStack cleans up).
struct Activation {
  // Linked into the thread's stack by address, so an Activation must not be copied or moved
  // between enter and leave.
  FunctionFrame frame;
  std::int32_t savedStateWord = 0;
  RuntimeThreadState* thread = nullptr;
  Mark results{};
};

void enter(Activation& a, const char* name) {
  a.thread = GetThreadState();
  if (!a.thread) return;  // the first allocation then reports the missing buffers
  a.savedStateWord = a.thread->stateWord;
  // The frame takes the old top as its previous entry before the next line makes the frame itself
  // the top; leave restores that old top.
  a.frame = {name, a.thread->functionStack};
  a.thread->functionStack = &a.frame;
}

// Starts the results: called after the input checks.
void openResults(Activation& a) { a.results = PushMark(); }

// A result vector of n zeros; the results' mark moves above it.
RealArray result(Activation& a, std::int32_t n) {
  // The mark is moved after the allocation, so the new vector lies below it and survives the
  // PopMark in leave.
  RealArray r = RealAllocDims(1, n);
  UpdateMark(&a.results);
  return RealFill(r, 0.0);
}

// A protected vector (or matrix) of zeros, released when the function ends.
RealArray local(std::int32_t n) {
  // Call this only after the last result(): a later result would carry the results' mark above the
  // local, and leave would no longer release it.
  RealArray l = RealAllocDims(1, n);
  PushMark();
  return RealFill(l, 0.0);
}
RealArray localMatrix(std::int32_t rows, std::int32_t columns) {
  RealArray l = RealAllocDims(2, rows, columns);
  PushMark();
  return RealFill(l, 0.0);
}

void leave(Activation& a) {
  // Drops everything above the results, locals included. This happens even without a thread state,
  // while the name stack is restored only if enter had linked a frame.
  PopMark(a.results);
  if (!a.thread) return;
  a.thread->functionStack = a.frame.previous;
  a.thread->stateWord = a.savedStateWord;
}

double element(RealArray v, std::int32_t i) { return RealElement(v, i); }
// The runtime takes the value first and the array second; this wrapper puts the value last.
// Indices count from 1.
void setElement(RealArray v, std::int32_t i, double x) { RealSetElement(x, v, i); }

// Only an exact zero is reported, with the source texts of both operands. A tiny divisor is used
// as it is, and a NaN divisor passes the test and yields NaN.
double divide(double numerator, double denominator, const char* numeratorText,
              const char* denominatorText) {
  return denominator != 0
             ? numerator / denominator
             : ReportDivisionByZero(numeratorText, numerator, denominatorText, denominator);
}

double reciprocal(double denominator, const char* text) {
  return denominator != 0 ? 1 / denominator : ReportReciprocalOfZero(text, denominator);
}

// Copies a callee's result into the caller's array and releases the callee's
// results (everything above the caller's innermost mark).
void takeOver(FilterCoefficients& to, const FilterCoefficients& from) {
  // The copies must come before the release, since `from` lies in the memory being released. The
  // arrays of `to` are allocated beforehand with the sizes that the callee will return.
  RealAssign(to.cr, from.cr);
  RealAssign(to.c0, from.c0);
  RealAssign(to.c1, from.c1);
  ReleaseToPreviousMark();
}

void checkPairSizes(RealArray c0In, RealArray c1In) {
  // The condition passed is a plain 0 because the comparison has already failed at this point.
  if (RealSize(c1In, 1) != RealSize(c0In, 1))
    RuntimeAssert(0, "size(c1_in, 1) == size(c0_in, 1)", DimensionMessage);
}

}  // namespace

FilterCoefficients toHighestPowerOne(RealArray den1, RealArray den2) {
  Activation a;
  enter(a, ToHighestPowerOneName);
  if (RealSize(den2, 2) != 2) RuntimeAssert(0, "size(den2, 2) == 2", DimensionMessage);
  openResults(a);
  const std::int32_t n1 = RealSize(den1, 1), n2 = RealSize(den2, 1);
  FilterCoefficients out{result(a, n1), result(a, n2), result(a, n2)};
  for (std::int32_t i = 1; i <= n1; ++i)
    setElement(out.cr, i, reciprocal(element(den1, i), "den1[i]"));
  for (std::int32_t i = 1; i <= n2; ++i) {
    // Dividing the whole factor by its leading coefficient makes that coefficient one. For 4 s^2 +
    // 2 s + 1, c1 = 2 / 4 = 0.5 and c0 = 1 / 4 = 0.25.
    const double lead = RealElement(den2, i, 1);
    setElement(out.c1, i, divide(RealElement(den2, i, 2), lead, "den2[i, 2]", "den2[i, 1]"));
    setElement(out.c0, i, reciprocal(lead, "den2[i, 1]"));
  }
  leave(a);
  return out;
}

FilterCoefficients Butterworth(std::int32_t order, std::int32_t /*normalized*/) {
  Activation a;
  enter(a, ButterworthName);
  // No caller passes a negative order; it would ask for a negative size.
  if (order < 0) RuntimeAssert(0, "order >= 0", "Filter order must not be negative");
  openResults(a);
  // An odd order leaves one real pole, and the others form conjugate pairs: order 5 gives real = 1
  // and pairs = 2. Order 0 gives two zeros, so the loop is skipped and its division by the order
  // never happens.
  const std::int32_t real = FloorToInteger(RealModulo(static_cast<double>(order), 2.0));
  const std::int32_t pairs = FloorToInteger(order / 2.0);
  FilterCoefficients out{result(a, real), result(a, pairs), result(a, pairs)};
  RealArray den1 = local(real);
  RealArray den2 = localMatrix(pairs, 2);
  for (std::int32_t i = 1; i <= pairs; ++i) {
    RealSetElement(1.0, den2, i, 1);
    // For order 3 and i = 1, q = 0.5 / 3 = 1/6, the cosine of 2 pi / 3 is -0.5 and the middle
    // coefficient becomes 1: the factor s^2 + s + 1.
    const double q = divide(i - 0.5, static_cast<double>(order), "i-0.5", "order");
    RealSetElement(-2.0 * std::cos(Pi * (0.5 + q)), den2, i, 2);
  }
  // den1 has an element only for an odd order; for an even one it is empty and must not be
  // written.
  if (real == 1) setElement(den1, 1, 1.0);
  takeOver(out, toHighestPowerOne(den1, den2));
  leave(a);
  return out;
}

FilterCoefficients highPassCoefficients(RealArray crIn, RealArray c0In, RealArray c1In,
                                        double fCut) {
  Activation a;
  enter(a, HighPassCoefficientsName);
  checkPairSizes(c0In, c1In);
  openResults(a);
  const std::int32_t nr = RealSize(crIn, 1), n2 = RealSize(c0In, 1);
  FilterCoefficients out{result(a, nr), result(a, n2), result(a, n2)};
  // Replacing s by w_cut / s turns the low-pass into a high-pass. The factor s + cr becomes s +
  // w_cut / cr, and s^2 + c1 s + c0 becomes s^2 + (w_cut c1 / c0) s + w_cut^2 / c0, which the two
  // loops compute.
  const double wCut = TwoPi * fCut;
  const double wCut2 = wCut * wCut;
  // Written as a negated comparison so that a NaN frequency is refused along with zero and
  // negative ones.
  if (!(fCut > 0)) RuntimeAssert(0, "f_cut > 0", "Cut-off frequency f_cut must be positive");
  for (std::int32_t i = 1; i <= nr; ++i)
    setElement(out.cr, i, divide(wCut, element(crIn, i), "w_cut", "cr_in[i]"));
  for (std::int32_t i = 1; i <= n2; ++i) {
    const double c0 = element(c0In, i);
    setElement(out.c0, i, divide(wCut2, c0, "w_cut2", "c0_in[i]"));
    setElement(out.c1, i, divide(wCut * element(c1In, i), c0, "w_cut*c1_in[i]", "c0_in[i]"));
  }
  leave(a);
  return out;
}

HighPassRoots highPassRoots(RealArray crIn, RealArray c0In, RealArray c1In, double fCut) {
  Activation act;
  enter(act, HighPassRootsName);
  checkPairSizes(c0In, c1In);
  openResults(act);
  const std::int32_t nr = RealSize(crIn, 1), n2 = RealSize(c0In, 1);
  HighPassRoots out{};
  out.r = result(act, nr);
  out.a = result(act, n2);
  out.b = result(act, n2);
  out.ku = result(act, n2);
  out.g1 = result(act, n2);
  out.g2 = result(act, n2);
  RealArray c0 = local(n2);
  RealArray c1 = local(n2);
  RealArray cr = local(nr);
  // Groups the three locals so that takeOver can fill them; the loops below then read cr, c0 and
  // c1 directly.
  FilterCoefficients transformed{cr, c0, c1};
  double ba2 = 0;
  takeOver(transformed, highPassCoefficients(crIn, c0In, c1In, fCut));
  for (std::int32_t i = 1; i <= nr; ++i) setElement(out.r, i, -element(cr, i));
  for (std::int32_t i = 1; i <= n2; ++i) {
    const double c0i = element(c0, i);
    // The roots of s^2 + c1 s + c0 are a +- j b with a = -c1 / 2 and b = sqrt(c0 - a^2). With c1 =
    // c0 = 1, a = -0.5, t = 0.75 and b = 0.866.
    const double a = -element(c1, i) / 2.0;
    setElement(out.a, i, a);
    const double t = c0i - a * a;
    // A negative t means two real roots, which this form cannot express; the negated test catches
    // NaN as well. A double root, t = 0, passes here and ends as a zero divisor at ku.
    if (!(t >= 0)) ReportDomainError("c0[i]-a[i]*a[i]", t, "sqrt");
    const double b = std::sqrt(t);
    setElement(out.b, i, b);
    const double ku = divide(c0i, b, "c0[i]", "b[i]");
    setElement(out.ku, i, ku);
    setElement(out.g1, i, divide(2.0 * a, ku, "2*a[i]", "ku[i]"));
    // Going on with a = -0.5 and b = 0.866: ku = 1.155, g1 = -0.866, ba2 = 3 and g2 = -2 / 4 =
    // -0.5. A section without damping has a = 0 and is reported as a division by zero.
    const double ratio = divide(b, a, "b[i]", "a[i]");
    ba2 = ratio * ratio;
    setElement(out.g2, i, divide(1 - ba2, 1 + ba2, "1-ba2", "1+ba2"));
  }
  leave(act);
  return out;
}

}  // namespace velkor

// The filter-design functions and the runtime functions of the continuous
// units on their own: prototype and high-pass values against their closed
// forms, the errors with their texts and traces, and the scratch memory and
// function stack that a call leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "../modelica/runtime_capture.hpp"
#include "core/error_report.hpp"
#include "filters/filter_design.hpp"
#include "filters/runtime_functions.hpp"
#include "modelica/array_construct.hpp"
#include "modelica/array_helpers.hpp"

namespace velkor {
namespace {

using velkor::testing::Captured;
using velkor::testing::RouteTo;

// Copies the elements out into a vector, so one EXPECT_EQ compares the length as well as the
// contents.
std::vector<double> values(RealArray a) {
  return std::vector<double>(a.data, a.data + RealNrElements(a));
}

RealArray vector(std::vector<double> v) {
  RealArray a = RealAllocDims(1, static_cast<std::int32_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a.data[i] = v[i];
  return a;
}

RealArray empty() { return RealAllocDims(1, 0); }

// The complete error report of `f`: header, text, and the stack lines.
template <class F>
std::vector<std::string> reportOf(F&& f) {
  // The capture is declared outside the inner block, so the route ends with the block while the
  // collected lines live on to be returned.
  Captured captured;
  {
    ScopedMessageRoute route(RouteTo(captured));
    // EXPECT_THROW rather than ASSERT_THROW: fatal assertions work only in functions returning
    // void. If nothing is thrown the report comes back short or empty, so callers check its size
    // before indexing it.
    EXPECT_THROW(f(), ModelError);
  }
  return captured.errors;
}

class FilterDesign : public velkor::testing::RuntimeTest {};

// The poles of a Butterworth prototype of order n lie on the unit circle at
// angles pi (2k + n - 1) / (2n); a pair gives s^2 + 2 sin(pi (i - 1/2) / n) s + 1.
TEST_F(FilterDesign, ButterworthPrototypesHaveTheirClosedForms) {
  // Order 0 must give three empty arrays. Order 5 gives 5 % 2 = 1 real factor and 5 / 2 = 2 pairs.
  for (std::int32_t order = 0; order <= 6; ++order) {
    // The same values are expected for both settings of the flag, so it must make no difference to
    // these prototypes.
    for (std::int32_t normalized : {0, 1}) {
      const FilterCoefficients c = Butterworth(order, normalized);
      // The size checks are fatal because the lines below index the arrays without further tests.
      ASSERT_EQ(RealNrElements(c.cr), order % 2) << order;
      ASSERT_EQ(RealNrElements(c.c0), order / 2) << order;
      ASSERT_EQ(RealNrElements(c.c1), order / 2) << order;
      if (order % 2 == 1) {
        EXPECT_EQ(c.cr.data[0], 1.0);
      }
      for (std::int32_t i = 1; i <= order / 2; ++i) {
        EXPECT_EQ(c.c0.data[i - 1], 1.0);
        EXPECT_NEAR(c.c1.data[i - 1], 2 * std::sin(std::numbers::pi * (i - 0.5) / order), 1e-15)
            << "order " << order << " pair " << i;
      }
      // The results lie in scratch memory, so the marks are reset only after the last read of c in
      // each round.
      ResetMarks();
    }
  }
  // Literal values that do not depend on the formula in the loop: 2 sin(pi/4) = sqrt2 for order 2
  // and 2 sin(pi/6) = 1 for order 3.
  EXPECT_NEAR(Butterworth(2, 1).c1.data[0], std::numbers::sqrt2, 1e-15);
  EXPECT_NEAR(Butterworth(3, 1).c1.data[0], 1.0, 1e-15);
}

TEST_F(FilterDesign, HighPassRootsOfFirstAndSecondOrder) {
  const HighPassRoots first = highPassRoots(vector({1.0}), empty(), empty(), 1.0);
  EXPECT_EQ(values(first.r), std::vector<double>{-6.283185307179586});
  // Without second-order input the arrays that belong to the pairs are empty, not filled with
  // zeros.
  for (RealArray a : {first.a, first.b, first.ku, first.g1, first.g2}) {
    EXPECT_EQ(RealNrElements(a), 0);
  }
  EXPECT_DOUBLE_EQ(highPassRoots(vector({1.0}), empty(), empty(), 0.1).r.data[0],
                   -0.6283185307179586);

  // s^2 + sqrt2 s + 1 at f = 0.5 Hz (w = pi): c0 = w^2, c1 = sqrt2 w, so the
  // roots are -w/sqrt2 +- j w/sqrt2, ku = sqrt2 w, g1 = -1 and g2 = 0.
  const double w = std::numbers::pi;
  const HighPassRoots second =
      highPassRoots(empty(), vector({1.0}), vector({std::numbers::sqrt2}), 0.5);
  EXPECT_EQ(RealNrElements(second.r), 0);
  EXPECT_NEAR(second.a.data[0], -w / std::numbers::sqrt2, 1e-14);
  EXPECT_NEAR(second.b.data[0], w / std::numbers::sqrt2, 1e-14);
  EXPECT_NEAR(second.ku.data[0], std::numbers::sqrt2 * w, 1e-14);
  EXPECT_NEAR(second.g1.data[0], -1.0, 1e-14);
  EXPECT_NEAR(second.g2.data[0], 0.0, 1e-14);

  // Substituting w/s for s turns s + 2 into s + w/2, and s^2 + 3 s + 4 into s^2 + (3/4) w s +
  // w^2/4. A constant term other than 1 matters here: with the 1 of a Butterworth pair, a missing
  // division by it would go unnoticed.
  const FilterCoefficients c =
      highPassCoefficients(vector({2.0}), vector({4.0}), vector({3.0}), 1.0);
  const double wCut = 2 * std::numbers::pi;
  EXPECT_NEAR(c.cr.data[0], wCut / 2, 1e-15);
  EXPECT_NEAR(c.c0.data[0], wCut * wCut / 4, 1e-14);
  EXPECT_NEAR(c.c1.data[0], wCut * 3 / 4, 1e-15);
}

// A call leaves the stack of function names, the state word and the
// enclosing mark as it found them, with its results right where the scratch
// place stood at the call.
TEST_F(FilterDesign, CallsLeaveStackMarksAndStateWordAsTheyWere) {
  RuntimeThreadState* thread = GetThreadState();
  ASSERT_NE(thread, nullptr);
  FunctionFrame caller{"caller", nullptr};
  // A frame that is not null and a state word that is not zero tell restoring the old values apart
  // from merely clearing them.
  thread->functionStack = &caller;
  thread->stateWord = 7;
  // The input is built before the mark is copied, because it takes scratch memory itself and would
  // otherwise shift the place compared below.
  RealArray in = vector({1.0});
  const Mark before = thread->currentMark;

  const HighPassRoots roots = highPassRoots(in, empty(), empty(), 2.0);
  EXPECT_EQ(thread->functionStack, &caller);
  EXPECT_EQ(thread->stateWord, 7);
  EXPECT_EQ(thread->currentMark.previous.Realbuffer, before.previous.Realbuffer);
  EXPECT_EQ(roots.r.data, before.place.Realbuffer);
  // The place moves by one double, the single root. Any intermediate values must therefore have
  // been given back, and the empty result arrays take no doubles.
  EXPECT_EQ(thread->currentMark.place.Realbuffer, before.place.Realbuffer + 1);

  const Mark second = thread->currentMark;
  const FilterCoefficients prototype = Butterworth(5, 1);  // 1 + 2 + 2 results
  EXPECT_EQ(prototype.cr.data, second.place.Realbuffer);
  EXPECT_EQ(thread->currentMark.place.Realbuffer, second.place.Realbuffer + 5);
  EXPECT_EQ(thread->currentMark.previous.Realbuffer, second.previous.Realbuffer);
  EXPECT_EQ(thread->functionStack, &caller);
  // The frame is a local variable while the thread state outlives this test, so the pointer must
  // be cleared before the frame goes out of scope.
  thread->functionStack = nullptr;
  thread->stateWord = 0;
}

struct FailingCall {
  const char* what;
  // A plain function pointer accepts only lambdas without captures, so each one builds its input
  // arrays when the test calls it, not when the table is initialised.
  HighPassRoots (*call)();
  std::vector<std::string> report;  // text, then the stack innermost first
};

std::string assertion(const std::string& condition, const std::string& message) {
  return velkor::testing::Assertion(condition, message);
}

const std::string Positive = "Cut-off frequency f_cut must be positive";
const std::string Dimension = "Dimension check of input to function failed";
const std::string Stack = "The stack of functions is:";

// The stack lines show which function noticed the error. A bad cut-off is found in the inner
// function and lists two names, whereas pairs of unequal length are found in the outer one and
// list only its own.
const FailingCall FailingCalls[] = {
    {"zero f_cut",
     [] { return highPassRoots(vector({1.0}), empty(), empty(), 0.0); },
     {assertion("f_cut > 0", Positive), Stack, HighPassCoefficientsName, HighPassRootsName}},
    {"negative f_cut",
     [] { return highPassRoots(vector({1.0}), empty(), empty(), -1.0); },
     {assertion("f_cut > 0", Positive), Stack, HighPassCoefficientsName, HighPassRootsName}},
    {"NaN f_cut",
     [] {
       // NaN compares false with everything, so f_cut > 0 fails as it does for zero. A test that
       // rejected f_cut <= 0 instead would let NaN pass.
       return highPassRoots(vector({1.0}), empty(), empty(),
                            std::numeric_limits<double>::quiet_NaN());
     },
     {assertion("f_cut > 0", Positive), Stack, HighPassCoefficientsName, HighPassRootsName}},
    {"pairs of two lengths",
     [] { return highPassRoots(empty(), vector({1.0}), empty(), 1.0); },
     {assertion("size(c1_in, 1) == size(c0_in, 1)", Dimension), Stack, HighPassRootsName}},
    {"complex pair beyond the real axis",
     [] { return highPassRoots(empty(), vector({1.0}), vector({3.0}), 0.5); },
     // w = pi: c0 = pi^2, a = -1.5 pi, so c0 - a^2 = -1.25 pi^2.
     {"\nModel error - sqrt (c0[i]-a[i]*a[i]) = sqrt (-12.337)\n", Stack, HighPassRootsName}},
    {"zero first-order coefficient",
     [] { return highPassRoots(vector({0.0}), empty(), empty(), 1.0); },
     {"\nModel error - division by zero: (w_cut) / (cr_in[i]) = (6.28319) / (0)\n", Stack,
      HighPassCoefficientsName, HighPassRootsName}},
};

TEST_F(FilterDesign, ErrorsReportTheirTextAndTheStackOfFunctions) {
  for (const FailingCall& f : FailingCalls) {
    const std::vector<std::string> report = reportOf(f.call);
    ASSERT_GE(report.size(), 1u) << f.what;
    // Only the start of the header is compared, since rfind with position 0 matches nowhere else.
    // The rest of the report must agree line for line, so an extra or missing stack entry fails
    // too.
    EXPECT_EQ(report[0].rfind("Error: The following error was detected at time:", 0), 0u) << f.what;
    EXPECT_EQ(std::vector<std::string>(report.begin() + 1, report.end()), f.report) << f.what;
    // Resets the function stack along with the marks, so that nothing left by this error shows up
    // in the next case's report.
    ResetMarksAndStack();
  }
}

TEST_F(FilterDesign, NormalisationChecksItsInput) {
  const std::vector<std::string> columns =
      reportOf([] { toHighestPowerOne(empty(), RealAllocDims(2, 1, 3)); });
  ASSERT_GE(columns.size(), 2u);
  EXPECT_EQ(columns[1], assertion("size(den2, 2) == 2", Dimension));
  ResetMarksAndStack();
  // Zero rows with two columns satisfy the dimension check, so the call gets as far as dividing by
  // the zero in den1. Entry 1 is the text, entry 2 the stack heading and entry 3 the innermost
  // function.
  const std::vector<std::string> zero =
      reportOf([] { toHighestPowerOne(vector({0.0}), RealAllocDims(2, 0, 2)); });
  ASSERT_GE(zero.size(), 4u);
  EXPECT_EQ(zero[1], "\nModel error - division by zero: (1.0) / (den1[i]) = (1) / (0)\n");
  EXPECT_EQ(zero[3], ToHighestPowerOneName);
  ResetMarksAndStack();

  RealArray den2 = RealAllocDims(2, 1, 2);
  // The value comes first, then the array and its subscripts, which count from 1. The row stands
  // for 4 s^2 + 2 s + 1, and dividing by 4 gives s^2 + 0.5 s + 0.25. Likewise 0.5 s + 1 becomes s
  // + 2. These quotients are exact in binary, so they are compared without a tolerance.
  RealSetElement(4.0, den2, 1, 1);
  RealSetElement(2.0, den2, 1, 2);
  const FilterCoefficients c = toHighestPowerOne(vector({0.5}), den2);
  EXPECT_EQ(values(c.cr), std::vector<double>{2.0});
  EXPECT_EQ(values(c.c1), std::vector<double>{0.5});
  EXPECT_EQ(values(c.c0), std::vector<double>{0.25});
}

// The expected values are x - floor(x / y) * y: for -3 and 2 the floor of -1.5 is -2, which gives
// 1, where std::fmod would give -1. A zero divisor yields NaN instead of an error.
TEST(RuntimeFunctions, ModuloTakesTheSignOfTheDivisor) {
  const double cases[][3] = {{1, 2, 1}, {2, 2, 0},  {-3, 2, 1},  {0, 2, 0},
                             {3, 2, 1}, {-1, 2, 1}, {1, -2, -1}, {7.5, 2, 1.5}};
  for (const auto& c : cases) EXPECT_EQ(RealModulo(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
  EXPECT_TRUE(std::isnan(RealModulo(1, 0)));
}

TEST(RuntimeFunctions, SingularScalarSystemLogsOrRaisesByItsFlags) {
  const std::string always =
      "Error: Scalar system is always singular, it may be possible to evaluate parameters to "
      "avoid this, for x = (n)/(c) = 2/0";
  const std::string inconsistent =
      "Error: Singular inconsistent scalar system for x = (n)/(c) = 2/0";
  // Bit 0 of the flags picks the wording and bit 1 decides whether the call raises. With 0 and 1
  // it returns after logging an information message, with 2 and 3 it throws.
  for (std::int32_t flags : {0, 1}) {
    Captured captured;
    {
      ScopedMessageRoute route(RouteTo(captured));
      ReportSingularScalarSystem("x", "n", "c", 2, 0, flags);
    }
    EXPECT_EQ(captured.information, std::vector<std::string>{flags ? always : inconsistent});
    EXPECT_TRUE(captured.errors.empty());
  }
  for (std::int32_t flags : {2, 3}) {
    const std::vector<std::string> report =
        reportOf([flags] { ReportSingularScalarSystem("x", "n", "c", 2, 0, flags); });
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[1], flags == 3 ? always : inconsistent);
  }
  EXPECT_EQ(solveScalar("x", "n", "c", 6, -3), -2);
  // A zero coefficient makes solveScalar raise with the "always singular" wording, the same
  // outcome as flags 3 above.
  const std::vector<std::string> solved = reportOf([] { solveScalar("x", "n", "c", 6, 0); });
  ASSERT_GE(solved.size(), 2u);
  EXPECT_EQ(solved[1],
            "Error: Scalar system is always singular, it may be possible to evaluate "
            "parameters to avoid this, for x = (n)/(c) = 6/0");
}

TEST(RuntimeFunctions, ReportsCutLongTexts) {
  // Both lengths exceed the limits tested: 400 characters for the unknown and 200 each for
  // numerator and denominator. The differing letters show which text was cut where.
  const std::string long500(500, 'v'), long300(300, 'n');
  Captured captured;
  {
    ScopedMessageRoute route(RouteTo(captured));
    ReportSingularScalarSystem(long500.c_str(), long300.c_str(), long300.c_str(), 1, 0, 0);
  }
  ASSERT_EQ(captured.information.size(), 1u);
  EXPECT_EQ(captured.information[0], "Error: Singular inconsistent scalar system for " +
                                         std::string(400, 'v') + " = (" + std::string(200, 'n') +
                                         ")/(" + std::string(200, 'n') + ") = 1/0");

  // The expression in a domain error is cut at 400 characters as well, and the text after it must
  // still be complete.
  const std::vector<std::string> report =
      reportOf([&] { ReportDomainError(long500.c_str(), -4, "sqrt"); });
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1], "\nModel error - sqrt (" + std::string(400, 'v') + ") = sqrt (-4)\n");
}

}  // namespace
}  // namespace velkor

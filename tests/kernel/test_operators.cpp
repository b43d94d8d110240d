// The small built-in operators: shape and material codes, memory cells, the
// smooth step and its derivatives (against difference quotients), the
// enumeration range check and the event flag of the running block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/model_error.hpp"
#include "harness.hpp"
#include "kernel/default_block.hpp"
#include "kernel/operators.hpp"
#include "platform/lock.hpp"

namespace velkor::testing {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Operators, ShapeCodes) {
  const struct {
    const char* text;
    double code;
  } cases[] = {
      {"box", 101},      {"sphere", 102},
      {"cylinder", 103}, {"cone", 104},
      {"pipe", 105},     {"beam", 106},
      {"wirebox", 107},  {"gearwheel", 108},
      {"vector", 109},   {"pipecylinder", 110},
      {"spring", 111},   {"tire", 112},
      {"tyre", 112},     {"3", 203},
      {"12abc", 212},    {" -5", 195},
      {"Box", 200},      {"unknown", 200},
      {"", 200},         {"99999999999", 200 + 2147483647.0},
  };
  for (const auto& c : cases) EXPECT_EQ(ShapeCode(c.text), c.code) << c.text;
  EXPECT_EQ(ShapeCode(nullptr), 200);
}

TEST(Operators, MaterialCodePacksClippedDigits) {
  EXPECT_EQ(MaterialCode(1, 0, 0, 0.5), 9900004);
  // 0.257 -> 25; beyond the range -> 99 and 0; specular 1 -> 9.
  EXPECT_EQ(MaterialCode(2, -1, 0.257, 1), 9900259);
  EXPECT_EQ(MaterialCode(0.126, 0.5, 0.999, 0.2), 1249991);
  EXPECT_EQ(MaterialCode(NaN, NaN, NaN, NaN), 0);
}

TEST(Operators, MemoryCells) {
  Messages messages;
  double cell[2] = {1.5, 2.5};
  EXPECT_EQ(getMemory(cell, 2, 1), 1.5);
  EXPECT_EQ(putMemory(0, cell, 2, 1, 9), 0.0);
  EXPECT_EQ(cell[0], 1.5);
  EXPECT_EQ(putMemory(1, cell, 1, 2, 9), 0.0);
  EXPECT_EQ(cell[0], 9);
  EXPECT_THROW(getMemory(cell, 1, 1), ModelError);
  EXPECT_TRUE(messages.contains("Memory argument to getMemory must be a vector."));
  EXPECT_THROW(putMemory(1, cell, 1, 1, 4), ModelError);
  EXPECT_TRUE(messages.contains("Memory argument to putMemory must be a vector."));
  EXPECT_EQ(cell[0], 9);
}

TEST(Operators, SmoothStepValues) {
  EXPECT_EQ(SmoothStep(0, 1), 0.5);
  EXPECT_EQ(SmoothStep(1, 1), 1);
  EXPECT_EQ(SmoothStep(-1, 1), 0);
  EXPECT_EQ(SmoothStep(3, 1), 1);
  EXPECT_EQ(SmoothStep(0.5, -1), SmoothStep(-0.5, 1));
  // tan(pi/4) = 1 half way up.
  EXPECT_NEAR(SmoothStep(0.5, 1), (1 + std::tanh(1.0)) / 2, 1e-15);
  EXPECT_NEAR(SmoothStep(-0.5, 1), (1 - std::tanh(1.0)) / 2, 1e-15);
  // With w = 0, a sharp step at 0.
  EXPECT_EQ(SmoothStep(0, 0), 0);
  EXPECT_EQ(SmoothStep(-1e-300, 0), 0);
  EXPECT_EQ(SmoothStep(1e-300, 0), 1);
}

// The time derivative of f(x + dx t, w + dw t) at t = 0, by a central
// difference quotient.
template <class F>
double Quotient(F f, double h) {
  return (f(h) - f(-h)) / (2 * h);
}

TEST(Operators, SmoothStepDerivativeMatchesDifferenceQuotients) {
  EXPECT_NEAR(SmoothStepDerivative(0, 1, 1, 0), std::numbers::pi / 4, 1e-15);
  const struct {
    double x, w, dx, dw;
  } cases[] = {{0.3, 1, 1, 0}, {-0.6, 2, 0.5, -1}, {0.2, -1, 2, 0.5}, {0.9, 1, -1, 3}};
  for (const auto& c : cases) {
    const double q =
        Quotient([&](double t) { return SmoothStep(c.x + c.dx * t, c.w + c.dw * t); }, 1e-6);
    EXPECT_NEAR(SmoothStepDerivative(c.x, c.w, c.dx, c.dw), q, 1e-6 * std::max(1.0, std::fabs(q)))
        << c.x << " " << c.w;
  }
  EXPECT_EQ(SmoothStepDerivative(1, 1, 5, 5), 0);
  EXPECT_EQ(SmoothStepDerivative(-2, 1, 5, 5), 0);
  EXPECT_EQ(SmoothStepDerivative(0, 0, 5, 5), 0);
}

TEST(Operators, SmoothBlendDerivative) {
  // Inside the band: the derivative of s a + (1 - s) b with everything moving.
  const double a = 2, b = -1, x = 0.25, w = 1, da = 0.5, db = 3, dx = 1, dw = 0.2;
  const double q = Quotient(
      [&](double t) {
        const double s = SmoothStep(x + dx * t, w + dw * t);
        return s * (a + da * t) + (1 - s) * (b + db * t);
      },
      1e-6);
  EXPECT_NEAR(SmoothBlendDerivative(a, b, x, w, da, db, dx, dw), q, 1e-6);
  // Outside it, the derivative of the expression with weight 0 never counts,
  // not even when it is undefined there.
  EXPECT_EQ(SmoothBlendDerivative(a, b, -2, 1, NaN, db, dx, dw), db);
  EXPECT_EQ(SmoothBlendDerivative(a, b, 2, 1, da, NaN, dx, dw), da);
}

TEST(Operators, IntegerToEnumerationCheck) {
  Messages messages;
  EXPECT_EQ(IntegerToEnumerationCheck(3, 3, "no such colour"), 3);
  EXPECT_EQ(IntegerToEnumerationCheck(1, 3, "no such colour"), 1);
  for (std::int32_t bad : {0, 4, -2147483647 - 1}) {
    EXPECT_THROW(IntegerToEnumerationCheck(bad, 3, "no such colour"), ModelError);
  }
  EXPECT_EQ(messages.count("  no such colour\n  Failed condition: toConvert >= 1 && toConvert "
                           "<= maxEnumValue\n"),
            3);
}

TEST(Operators, EventFlagOfTheRunningBlockElseOfTheDefaultBlock) {
  Instance instance(fixture::Scenario{});
  instance.block->event = 1;
  SetCurrentInstance(instance.block);
  EXPECT_EQ(CurrentEventFlag(), 1);
  SetCurrentInstance(nullptr);
  std::int32_t saved = 0;
  {
    LockHold hold(defaultInstanceLock());
    saved = defaultInstanceData().event;
    defaultInstanceData().event = 7;
  }
  EXPECT_EQ(CurrentEventFlag(), 7);
  LockHold hold(defaultInstanceLock());
  defaultInstanceData().event = saved;
}

}  // namespace
}  // namespace velkor::testing

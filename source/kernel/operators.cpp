/*
 * Computes small functions for model equations: numeric codes for shapes and colours, guarded
 * access to a memory cell, a smooth step with its derivatives, an enumeration check and lookups
 * for the running call. SmoothBlendDerivative combines SmoothStep and SmoothStepDerivative, so
 * those two must agree on the band and on how a negative width is mirrored. The lookups at the end
 * depend on the calling thread and fall back to defaults when it has no running call.
 */
#include "kernel/operators.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#include "core/messages.hpp"
#include "core/model_data.hpp"
#include "core/thread_state.hpp"
#include "kernel/default_block.hpp"
#include "kernel/instance_glue.hpp"
#include "platform/lock.hpp"

namespace velkor {

namespace {

struct NamedShape {
  const char* name;
  double code;
};

constexpr NamedShape Shapes[] = {
    {"box", 101},    {"sphere", 102},  {"cylinder", 103},  {"cone", 104},   {"pipe", 105},
    {"beam", 106},   {"wirebox", 107}, {"gearwheel", 108}, {"vector", 109}, {"pipecylinder", 110},
    {"spring", 111}, {"tire", 112},    {"tyre", 112},
};
constexpr double OtherShapes = 200;

constexpr double HalfPi = std::numbers::pi / 2;  // asin(1)

// atoi's reading without its undefined overflow: leading blanks, a sign and
// decimal digits, clamped to int32.
double leadingInteger(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  constexpr long low = std::numeric_limits<std::int32_t>::min();
  constexpr long high = std::numeric_limits<std::int32_t>::max();
  return static_cast<double>(value < low ? low : value > high ? high : value);
}

// trunc(scaled - 0.5) clipped to 0..largest; NaN gives 0.
double digitsOf(double scaled, double largest) {
  const double whole = std::trunc(scaled - 0.5);
  // Written as a negated >= so that NaN, which fails every comparison, ends here too.
  if (!(whole >= 0)) return 0;
  return whole > largest ? largest : whole;
}

bool isScalar(std::int32_t a, std::int32_t b) { return a == 1 && b == 1; }

}  // namespace

double ShapeCode(const char* shape) {
  if (!shape) return OtherShapes;
  for (const NamedShape& s : Shapes)
    if (std::strcmp(shape, s.name) == 0) return s.code;
  // "3" gives 203, and text without leading digits gives 200, the same as null.
  return OtherShapes + leadingInteger(shape);
}

// Packs the digits in decimal: red 1, green 0.5, blue 0 and specular 1 become 99, 49, 0 and 9,
// hence 9949009.
double MaterialCode(double red, double green, double blue, double specular) {
  const double r = digitsOf(red * 100, 99);
  const double g = digitsOf(green * 100, 99);
  const double b = digitsOf(blue * 100, 99);
  const double s = digitsOf(specular * 10, 9);
  return ((r * 100 + g) * 100 + b) * 10 + s;
}

double getMemory(const double* cell, std::int32_t a, std::int32_t b) {
  if (isScalar(a, b)) RuntimeError("Memory argument to getMemory must be a vector.");
  return *cell;
}

double putMemory(std::int32_t condition, double* cell, std::int32_t a, std::int32_t b,
                 double value) {
  // Checked before the condition, so a scalar is an error even when nothing would be stored.
  if (isScalar(a, b)) RuntimeError("Memory argument to putMemory must be a vector.");
  if (condition != 0) *cell = value;
  return 0.0;
}

double SmoothStep(double x, double w) {
  // A negative width mirrors the step: x = 2 with w = -1 is evaluated as x = -2 with w = 1 and
  // gives 0.
  if (w < 0) {
    x = -x;
    w = -w;
  }
  // These two tests also settle w = 0, so the division below never sees a zero width.
  if (x <= -w) return 0;
  if (x >= w) return 1;
  return (1 + std::tanh(std::tan(HalfPi * x / w))) / 2;
}

double SmoothStepDerivative(double x, double w, double dx, double dw) {
  if (w < 0) {
    x = -x;
    w = -w;
    dx = -dx;
    dw = -dw;
  }
  if (x <= -w || x >= w) return 0;
  // Chain rule on the formula of SmoothStep, with q changing at (dx - q * dw) / w. At x = 0, w =
  // 1, dx = 1, dw = 0 the result is pi / 4.
  const double q = x / w;
  const double u = HalfPi * q;
  const double d = std::cosh(std::tan(u)) * std::cos(u);
  return HalfPi * (dx - q * dw) / (2 * w) / (d * d);
}

double SmoothBlendDerivative(double a, double b, double x, double w, double da, double db,
                             double dx, double dw) {
  const double s = SmoothStep(x, w);
  // A derivative with weight 0 may be undefined there; it must not count.
  double result = 0;
  if (s > 0) result = s * da;
  if (s < 1) result = result + (1 - s) * db;
  // Skipped at full weight on either side, since a - b would bring in the expression that does not
  // count.
  if (s > 0 && s < 1) result = result + SmoothStepDerivative(x, w, dx, dw) * (a - b);
  return result;
}

std::int32_t IntegerToEnumerationCheck(std::int32_t toConvert, std::int32_t maxEnumValue,
                                       const char* message) {
  if (toConvert < 1 || toConvert > maxEnumValue)
    RuntimeAssert(0, "toConvert >= 1 && toConvert <= maxEnumValue", message);
  return toConvert;
}

std::int32_t CurrentEventFlag() {
  if (const InstanceModelData* block = CurrentInstance()) return block->event;
  // The default block is shared, so its flag is read under the lock; a call with its own block
  // returns before this.
  LockHold hold(defaultInstanceLock());
  return defaultInstanceData().event;
}

ExternalObjectSlot* CurrentExternalObjects() { return nullptr; }

// The FMI layer knows the folder; its route for the running call is the way
// up to it.
const char* CurrentResourcesPath() {
  const RuntimeThreadState* state = FindThreadState();
  if (!state || !state->messageRoute.resourcesFolder) return FallbackResourcesFolder;
  return state->messageRoute.resourcesFolder();
}

}  // namespace velkor

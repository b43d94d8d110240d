// Small built-in operators of generated model code: the codes of animation
// shapes and materials, access to a memory cell, the smooth step that blends
// two expressions and its derivatives, the range check of an Integer turned
// into an enumeration, and two accessors of the running call's model data
// block. Failed checks are model errors and do not return.
#pragma once

#include <cstdint>

namespace velkor {

// The code of an animation shape name ("box" 101 to "tire" and "tyre" 112,
// compared exactly); any other text is 200 plus its leading integer, read as
// atoi reads it (0 without digits, clamped to int32).
double ShapeCode(const char* shape);

// The colour code RRGGBBS of red, green and blue in 0..1 (two digits each)
// and the specular coefficient (one digit).
double MaterialCode(double red, double green, double blue, double specular);

// The Real at `cell`; a and b both 1 (a scalar, not a vector) is an error.
double getMemory(const double* cell, std::int32_t a, std::int32_t b);
// Stores value at `cell` when condition is non-zero; returns 0.0. a and b
// both 1 is an error.
double putMemory(std::int32_t condition, double* cell, std::int32_t a, std::int32_t b,
                 double value);

// The weight in [0, 1] that moves from 0 at x = -|w| to 1 at x = |w|; a step
// at 0 (0 for x <= 0) with w = 0.
double SmoothStep(double x, double w);
// Its time derivative for the derivatives dx and dw of its arguments.
double SmoothStepDerivative(double x, double w, double dx, double dw);
// The time derivative of s * a + (1 - s) * b with s = SmoothStep(x, w); a
// derivative whose expression has weight 0 does not count.
double SmoothBlendDerivative(double a, double b, double x, double w, double da, double db,
                             double dx, double dw);

// toConvert when it lies in 1..maxEnumValue; otherwise a failed assertion
// with `message`.
std::int32_t IntegerToEnumerationCheck(std::int32_t toConvert, std::int32_t maxEnumValue,
                                       const char* message);

// The unit's resources folder as the host side gives it when asked without
// an instance: the folder next to the unit's library, or the fallback
// "QuilletResources/" (also when no host's call runs on this thread). The
// text belongs to the runtime and stays valid while the unit is loaded.
const char* CurrentResourcesPath();

// The event flag of the running call's block (of the default block when no
// call runs on this thread).
std::int32_t CurrentEventFlag();

// An external object of a model and the function that destroys it.
struct ExternalObjectSlot {
  void* object;
  void (*destructor)(void* object);
};
// The external-object slots of the running call's block (of the default
// block when no call runs). No model of this system has external objects,
// so every block's table is empty and its address is null.
ExternalObjectSlot* CurrentExternalObjects();

}  // namespace velkor

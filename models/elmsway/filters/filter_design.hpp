// The filter-design functions of the continuous filter block: the
// coefficients of a Butterworth low-pass prototype, their normalisation, and
// the high-pass transformation to a cut-off frequency with the roots and
// gains of the resulting sections.
//
// Coefficients: cr[i] belongs to a first-order factor s + cr[i], c1[i] and
// c0[i] to a second-order factor s^2 + c1[i] s + c0[i]. The result arrays
// live in the calling thread's scratch buffers, just above the place where
// the call found them; the caller copies what it needs and releases them
// with its own marks. Each function names itself on the thread's stack of
// function names while it runs, so that an error raised inside it shows in
// the error trace. Every error (a failed check, a zero divisor, a negative
// square-root argument) is a model error that unwinds to the driver's trap;
// on that path the stack and the marks are left for ResetMarksAndStack.
#pragma once

#include <cstdint>

#include "modelica/array.hpp"

namespace velkor {

struct FilterCoefficients {
  RealArray cr;  // mod(order, 2) first-order factors
  RealArray c0;  // integer(order / 2) second-order factors
  RealArray c1;
};

struct HighPassRoots {
  RealArray r;  // roots of the first-order factors
  RealArray a;  // a[i] +- j b[i]: roots of the second-order factors
  RealArray b;
  RealArray ku;  // gains of the second-order sections
  RealArray g1;
  RealArray g2;
};

// The names the functions push on the stack of function names.
inline constexpr const char* ButterworthName =
    "Modelica.Blocks.Continuous.Internal.Filter.base.Butterworth";
inline constexpr const char* ToHighestPowerOneName =
    "Modelica.Blocks.Continuous.Internal.Filter.Utilities.toHighestPowerOne";
inline constexpr const char* HighPassCoefficientsName =
    "Modelica.Blocks.Continuous.Internal.Filter.coefficients.highPass";
inline constexpr const char* HighPassRootsName =
    "Modelica.Blocks.Continuous.Internal.Filter.roots.highPass";

// The prototype of `order` (at least 0): cr = {1} for an odd order, and for
// each pair c0[i] = 1, c1[i] = -2 cos(pi (0.5 + (i - 0.5) / order)).
// `normalized` does not change the result.
FilterCoefficients Butterworth(std::int32_t order, std::int32_t normalized);

// Factors den1[i] s + 1 and den2[i,1] s^2 + den2[i,2] s + 1 (den2 has two
// columns) with the highest power of s brought to coefficient one.
FilterCoefficients toHighestPowerOne(RealArray den1, RealArray den2);

// The high-pass transformation of low-pass coefficients to the cut-off
// frequency fCut (Hz, positive).
FilterCoefficients highPassCoefficients(RealArray crIn, RealArray c0In, RealArray c1In,
                                        double fCut);

// The roots and section gains of the high-pass filter at fCut.
HighPassRoots highPassRoots(RealArray crIn, RealArray c0In, RealArray c1In, double fCut);

}  // namespace velkor

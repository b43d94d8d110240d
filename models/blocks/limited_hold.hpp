// The limited hold of the sampled controllers' integrator (the part of
// discreteLimIntegrator after its own clock): set-point limits that keep the
// probe inside the output bound, a limiter on the weighted sum of the held
// set-point and the step, and a zero-order hold that takes the limited value
// at each tick of its clock. The pre value of the hold is the next held
// set-point. Thirteen consecutive auxiliaries hold one block.
#pragma once

#include <cstdint>

#include "blocks/clock.hpp"
#include "blocks/evaluation.hpp"
#include "blocks/limiter.hpp"

namespace velkor {

struct LimitedHold {
  double upperBound;  // bound - probe amplitude
  double lowerBound;  // -bound + probe amplitude
  double uMax, uMin;
  double constants[3];  // 0, 2, 1
  double u;             // the weighted sum before the limiter
  double limited;
  SampleClock holdClock;
  double ySample;  // discreteLimIntegrator.zeroOrderHold.ySample
};

// The limiter's relations, numbered `first` and `first` + 1, with the
// integrator's texts.
constexpr LimiterRelations integratorLimits(std::int32_t first) {
  return {{first, "discreteLimIntegrator.limiter.u > discreteLimIntegrator.limiter.uMax",
           "(discreteLimIntegrator.limiter.u) - (discreteLimIntegrator.limiter.uMax)"},
          {first + 1, "discreteLimIntegrator.limiter.u < discreteLimIntegrator.limiter.uMin",
           "(discreteLimIntegrator.limiter.u) - (discreteLimIntegrator.limiter.uMin)"}};
}

void writeLimitedHoldConstants(LimitedHold& h);

// upper := bound - amplitude, lower := negativeBound + amplitude, and the
// limiter's copies of both.
void setHoldLimits(LimitedHold& h, double bound, double negativeBound, double amplitude);

// The initial check of the limits: the limiter's model error when
// uMax >= uMin fails (does not return then).
void assertHoldLimits(const LimitedHold& h);

// u := holdGain * setPoint + stepGain * step.
void weightStep(LimitedHold& h, double setPoint, double step, double holdGain, double stepGain);

// limited := u held inside [uMin, uMax] by the two relations.
void limitSum(Evaluation& e, LimitedHold& h, const LimiterRelations& relations,
              Nominal nominal = Nominal::Kept);

// The initial equations: the limited value blended with the unlimited sum
// by the homotopy, taken into the hold at once.
void limitSumUnderHomotopy(Evaluation& e, LimitedHold& h, const LimiterRelations& relations,
                           Nominal nominal = Nominal::Kept);

// At a tick of the hold clock (or under directional derivatives) the hold
// takes the limited value.
void holdTick(const Evaluation& e, LimitedHold& h);

}  // namespace velkor

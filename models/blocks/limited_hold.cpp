/*
 * Carries a sampled set-point through limits, a weighted sum, a limiter and a hold, with each step
 * leaving its result in the LimitedHold record for the next. setHoldLimits has to run before
 * either limitSum function, which read uMax and uMin, and weightStep has to refresh u first.
 * holdTick then moves limited into ySample.
 */
#include "blocks/limited_hold.hpp"

#include "kernel/homotopy.hpp"

namespace velkor {

void writeLimitedHoldConstants(LimitedHold& h) {
  h.constants[0] = 0;
  h.constants[1] = 2;
  h.constants[2] = 1;
}

void setHoldLimits(LimitedHold& h, double bound, double negativeBound, double amplitude) {
  // Bounds of 10 and -10 with amplitude 1 give 9 and -9; amplitude 12 gives -2 and 2, crossed
  // limits that assertHoldLimits reports.
  h.upperBound = bound - amplitude;
  h.lowerBound = negativeBound + amplitude;
  h.uMax = h.upperBound;
  h.uMin = h.lowerBound;
}

void assertHoldLimits(const LimitedHold& h) {
  assertLimitsConsistent(
      h.uMax, h.uMin, "discreteLimIntegrator.limiter.uMax >= discreteLimIntegrator.limiter.uMin");
}

void weightStep(LimitedHold& h, double setPoint, double step, double holdGain, double stepGain) {
  h.u = holdGain * setPoint + stepGain * step;
}

void limitSum(Evaluation& e, LimitedHold& h, const LimiterRelations& relations, Nominal nominal) {
  h.limited = limitValue(e, relations, h.u, h.uMax, h.uMin, nominal);
}

void limitSumUnderHomotopy(Evaluation& e, LimitedHold& h, const LimiterRelations& relations,
                           Nominal nominal) {
  const double limited = limitValue(e, relations, h.u, h.uMax, h.uMin, nominal);
  h.limited = HomotopyOperator(limited, h.u, e.block);
  h.ySample = h.limited;
}

void holdTick(const Evaluation& e, LimitedHold& h) {
  if (e.runs(h.holdClock.trigger)) h.ySample = h.limited;
}

}  // namespace velkor

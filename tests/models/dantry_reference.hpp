// An independent model of the Dantry controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: square-wave probe, high-pass filter, demodulation, low-pass
// filter, mean of the last 100 estimates, and every update period a fixed
// step against the sign of the sampled mean (or a set value inside the
// convergence band), limited to the output bound less the probe amplitude.
//
// Time counts in ticks of the fast clock. Every clock starts at a whole
// tick and every period, half period and phase is a whole number of ticks,
// so that all events of the unit fall on ticks.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "sampled_reference.hpp"

namespace dantrytest {

using namespace sampledtest;

struct Settings {
  double samplePeriod = 0.1;
  long ticksPerProbePeriod = 10;  // 1 / (f Ts)
  double resolution = 0.1;
  double amplitudeFactor = 1;  // A = amplitudeFactor * resolution
  double stepFactor = 1;       // step size = stepFactor * resolution
  double band = 0.05;
  double convergedValue = 0;
  long ticksPerUpdate = 100;
  double outputBound = 1e31;
  double holdGain = 1, stepGain = 1, setpointGain = 1, probeGain = 1;
  double hpfNumerator1 = 1, hpfNumerator2 = -1;
  double reserved = 0;               // read by no equation: any value changes nothing
  long probePhaseTicks = 0;          // phase / (2 pi) of a period, in ticks
  long demodulationOffsetTicks = 0;  // likewise, beyond the probe's
  // Start ticks of the clocks.
  long holdStart = 0, samplerStart = 0, averageStart = 0, lpfStart = 0, hpfStart = 0,
       outputStart = 0;

  double amplitude() const { return amplitudeFactor * resolution; }
  double stepSize() const { return stepFactor * resolution; }
  double frequency() const { return 1 / (static_cast<double>(ticksPerProbePeriod) * samplePeriod); }
  double phase(long ticks) const {
    return 2 * std::numbers::pi * static_cast<double>(ticks) /
           static_cast<double>(ticksPerProbePeriod);
  }
};

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        probe_(s.ticksPerProbePeriod, s.probePhaseTicks, s.amplitude()),
        demodulation_(s.ticksPerProbePeriod, s.probePhaseTicks + s.demodulationOffsetTicks,
                      1 / s.amplitude()),
        // both filters cut off at 0.1 f
        highPass_{filterPole(s.samplePeriod, 0.1, s.frequency()), s.hpfNumerator1, s.hpfNumerator2},
        lowPass_{filterPole(s.samplePeriod, 0.1, s.frequency())},
        // Before its clock starts the output holds its initial value.
        output_(s.probeGain * s.amplitude()) {
    // The initial equations take one limited step from the zero average.
    setPoint = limit(stepSum());
  }

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double probe = probe_.at(n);
    // The output uses the set-point from before this tick.
    if (ticks(n, s_.outputStart)) output_ = s_.setpointGain * setPoint + s_.probeGain * probe;

    if (ticks(n, s_.lpfStart)) estimate_ = lowPass_.output();
    if (ticks(n, s_.averageStart)) mean_ = window_.push(estimate_);
    if (ticks(n, s_.samplerStart, s_.ticksPerUpdate)) sampled_ = mean_;

    const double sum = stepSum();
    const double limited = limit(sum);
    if (ticks(n, s_.holdStart, s_.ticksPerUpdate)) {
      setPoint = limited;
      limitedAbove += sum > upper() ? 1 : 0;
      limitedBelow += sum < lower() ? 1 : 0;
      inBandUpdates += inBand() ? 1 : 0;
    }

    if (ticks(n, s_.hpfStart)) highPass_.tick(u);
    const double demodulated = highPass_.output * demodulation_.at(n);
    if (ticks(n, s_.lpfStart)) lowPass_.advance(demodulated);
    return output_;
  }

  double setPoint = 0;
  // At how many updates the limits and the band acted.
  long limitedAbove = 0, limitedBelow = 0, inBandUpdates = 0;

 private:
  bool inBand() const { return sampled_ > -s_.band && sampled_ < s_.band; }
  // The held set-point plus the step of the sampled mean, weighted.
  double stepSum() const {
    const double sign = sampled_ > 0 ? 1 : (sampled_ < 0 ? -1 : 0);
    const double step = -s_.stepSize() * (inBand() ? s_.convergedValue : sign);
    return s_.holdGain * setPoint + s_.stepGain * step;
  }
  double upper() const { return s_.outputBound - s_.amplitude(); }
  double lower() const { return -s_.outputBound + s_.amplitude(); }
  double limit(double sum) const { return limited(sum, upper(), lower()); }

  Settings s_;
  SquareWave probe_, demodulation_;
  HighPass highPass_;
  LowPass lowPass_;
  Window window_;
  double output_;
  double estimate_ = 0, mean_ = 0, sampled_ = 0;
};

}  // namespace dantrytest

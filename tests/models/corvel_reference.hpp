// An independent model of the Corvel controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: square-wave probe, high-pass filter, demodulation, low-pass
// filter, mean of the last 100 estimates, and every update period a rounded,
// rate-limited step of the set-point, weighted with the held set-point and
// limited to the output bound less the probe amplitude.
//
// Time counts in ticks of the fast clock. Every clock starts at a whole
// tick and every period, half period and phase is a whole number of ticks,
// so that all events of the unit fall on ticks.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "sampled_reference.hpp"

namespace corveltest {

using namespace sampledtest;

struct Settings {
  double samplePeriod = 0.125;   // exact in binary, so ticks and half periods coincide exactly
  long ticksPerProbePeriod = 8;  // 1 / (f Ts)
  double gradientGain = 2;
  double resolution = 0.1;
  double probeAmplitudeFactor = 1;  // A = probeAmplitudeFactor * resolution
  double roundingFactor = 1;        // rounding step = roundingFactor * resolution
  double stepLimitFactor = 2;       // largest step = stepLimitFactor * resolution
  long ticksPerUpdate = 20;
  double outputBound = 1.15;
  double holdGain = 1, stepGain = 1, setpointGain = 1, probeGain = 1;
  double hpfNumerator1 = 1, hpfNumerator2 = -1;
  long probePhaseTicks = 0;          // phase / (2 pi) of a period, in ticks
  long demodulationOffsetTicks = 0;  // likewise, beyond the probe's
  // Start ticks of the clocks.
  long holdStart = 0, samplerStart = 0, averageStart = 0, lpfStart = 0, hpfStart = 0,
       outputStart = 0;

  double amplitude() const { return probeAmplitudeFactor * resolution; }
  double roundingStep() const { return roundingFactor * resolution; }
  double largestStep() const { return stepLimitFactor * resolution; }
  double frequency() const { return 1 / (static_cast<double>(ticksPerProbePeriod) * samplePeriod); }
  double phase(long ticks) const {
    return 2 * std::numbers::pi * static_cast<double>(ticks) /
           static_cast<double>(ticksPerProbePeriod);
  }
  double at(long ticks) const { return static_cast<double>(ticks) * samplePeriod; }
};

// The settings' parameters by name.
inline std::vector<Setting> parametersOf(const Settings& s) {
  return {{"samplePeriod", s.samplePeriod},
          {"probeFrequency", s.frequency()},
          {"gradientGain", s.gradientGain},
          {"probeAmplitudeFactor", s.probeAmplitudeFactor},
          {"probePhase", s.phase(s.probePhaseTicks)},
          {"demodulationPhaseOffset", s.phase(s.demodulationOffsetTicks)},
          {"resolution", s.resolution},
          {"roundingFactor", s.roundingFactor},
          {"stepLimitFactor", s.stepLimitFactor},
          {"updatePeriod", s.at(s.ticksPerUpdate)},
          {"outputBound", s.outputBound},
          {"setpointGain", s.setpointGain},
          {"probeGain", s.probeGain},
          {"hpfNumerator1", s.hpfNumerator1},
          {"hpfNumerator2", s.hpfNumerator2},
          {"hpfStartTime", s.at(s.hpfStart)},
          {"lpfStartTime", s.at(s.lpfStart)},
          {"averageStartTime", s.at(s.averageStart)},
          {"samplerStartTime", s.at(s.samplerStart)},
          {"outputStartTime", s.at(s.outputStart)},
          {"holdGain", s.holdGain},
          {"stepGain", s.stepGain},
          {"holdStartTime", s.at(s.holdStart)}};
}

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
        output_(s.probeGain * s.amplitude()) {}

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double probe = probe_.at(n);
    // The output uses the set-point from before this tick.
    if (ticks(n, s_.outputStart)) output_ = s_.setpointGain * setPoint + s_.probeGain * probe;

    if (ticks(n, s_.lpfStart)) estimate_ = lowPass_.output();
    if (ticks(n, s_.averageStart)) mean_ = window_.push(estimate_);
    if (ticks(n, s_.samplerStart, s_.ticksPerUpdate)) sampled_ = mean_;

    if (ticks(n, s_.holdStart, s_.ticksPerUpdate)) setPoint = next();

    if (ticks(n, s_.hpfStart)) highPass_.tick(u);
    const double demodulated = highPass_.output * demodulation_.at(n);
    if (ticks(n, s_.lpfStart)) lowPass_.advance(demodulated);
    return output_;
  }

  double setPoint = 0;
  // At how many updates the rate limit and the bounds acted.
  int rateLimited = 0, boundLimited = 0;

 private:
  // -k times the sampled mean, rounded half away from zero to the rounding
  // step, limited to the largest step, weighted with the held set-point and
  // held inside the bounds.
  double next() {
    const double steps = -s_.gradientGain * sampled_ / s_.roundingStep();
    const double rounded = steps > 0 ? std::floor(steps + 0.5) : std::ceil(steps - 0.5);
    double step = s_.roundingStep() * rounded;
    if (std::fabs(step) > s_.largestStep()) {
      step = std::copysign(s_.largestStep(), step);
      ++rateLimited;
    }
    const double sum = s_.holdGain * setPoint + s_.stepGain * step;
    const double upper = s_.outputBound - s_.amplitude(), lower = -s_.outputBound + s_.amplitude();
    if (sum > upper || sum < lower) ++boundLimited;
    return limited(sum, upper, lower);
  }

  Settings s_;
  SquareWave probe_, demodulation_;
  HighPass highPass_;
  LowPass lowPass_;
  Window window_;
  double output_;
  double estimate_ = 0, mean_ = 0, sampled_ = 0;
};

}  // namespace corveltest

// An independent model of the Corvel controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: square-wave probe, high-pass filter, demodulation, low-pass
// filter, mean of the last 100 estimates, and every update period a rounded,
// rate-limited step of the set-point inside the output bounds. All clocks
// start at time zero and the update period is a whole number of ticks.
#pragma once

#include <cmath>

#include "sampled_reference.hpp"

namespace corveltest {

using namespace sampledtest;

struct Settings {
  double samplePeriod = 0.125;  // exact in binary, so ticks and half periods coincide exactly
  double probeFrequency = 1;
  double gradientGain = 2;
  double probeAmplitudeFactor = 1;
  double resolution = 0.1;
  double roundingFactor = 1;
  double stepLimitFactor = 2;
  double updatePeriod = 2.5;
  double outputBound = 1.15;

  long ticksPerPeriod() const { return std::lround(1 / (probeFrequency * samplePeriod)); }
  double amplitude() const { return probeAmplitudeFactor * resolution; }
};

// The settings' parameters by name.
inline std::vector<Setting> parametersOf(const Settings& s) {
  return {{"samplePeriod", s.samplePeriod},       {"probeFrequency", s.probeFrequency},
          {"gradientGain", s.gradientGain},       {"probeAmplitudeFactor", s.probeAmplitudeFactor},
          {"resolution", s.resolution},           {"roundingFactor", s.roundingFactor},
          {"stepLimitFactor", s.stepLimitFactor}, {"updatePeriod", s.updatePeriod},
          {"outputBound", s.outputBound}};
}

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        probe_(s.ticksPerPeriod(), 0, s.amplitude()),
        demodulation_(s.ticksPerPeriod(), 0, 1 / s.amplitude()),
        // both filters cut off at 0.1 f
        highPass_{filterPole(s.samplePeriod, 0.1, s.probeFrequency)},
        lowPass_{filterPole(s.samplePeriod, 0.1, s.probeFrequency)},
        ticksPerUpdate_(std::lround(s.updatePeriod / s.samplePeriod)) {}

  // Tick n (time n * Ts after the start) with the objective u measured
  // before it; returns the output held from this tick on.
  double tick(long n, double u) {
    // The output uses the set-point from before this tick.
    const double y = setPoint + probe_.at(n);

    // Low-pass output from its previous state (unit gain at DC), then the
    // mean of the last 100 outputs.
    const double mean = window_.push(lowPass_.output());

    if (n % ticksPerUpdate_ == 0) {
      const double roundTo = s_.roundingFactor * s_.resolution;
      const double steps = -s_.gradientGain * mean / roundTo;
      const double rounded = steps > 0 ? std::floor(steps + 0.5) : std::ceil(steps - 0.5);
      double step = roundTo * rounded;
      const double largest = s_.stepLimitFactor * s_.resolution;
      if (std::fabs(step) > largest) {
        step = std::copysign(largest, step);
        ++rateLimited;
      }
      double next = setPoint + step;
      const double upper = s_.outputBound - s_.amplitude(),
                   lower = -s_.outputBound + s_.amplitude();
      if (next > upper || next < lower) {
        next = next > upper ? upper : lower;
        ++boundLimited;
      }
      setPoint = next;
    }

    // High-pass filter (numerator 1, -1), demodulation by the probe's sign
    // over its amplitude, and the low-pass state.
    highPass_.tick(u);
    lowPass_.advance(highPass_.output * demodulation_.at(n));
    return y;
  }

  double setPoint = 0;
  int rateLimited = 0, boundLimited = 0;

 private:
  Settings s_;
  SquareWave probe_, demodulation_;
  HighPass highPass_;
  LowPass lowPass_;
  Window window_;
  long ticksPerUpdate_;
};

}  // namespace corveltest

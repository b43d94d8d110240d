// An independent model of the Corvel controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: square-wave probe, high-pass filter, demodulation, low-pass
// filter, mean of the last 100 estimates, and every update period a rounded,
// rate-limited step of the set-point inside the output bounds. All clocks
// start at time zero and the update period is a whole number of ticks.
#pragma once

#include <cmath>
#include <deque>
#include <numbers>
#include <numeric>

namespace corveltest {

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
};

// The FMI value references of the quantities the tests set and read:
// level << 28 | category << 24 | index.
namespace refs {
constexpr unsigned parameter(unsigned i) { return 1u << 24 | i; }
constexpr unsigned objective = 5u << 24;
constexpr unsigned output = 1u << 28 | 4u << 24 | 2;  // y
constexpr unsigned setPoint = 3u << 28 | 6u << 24 | 214;
}  // namespace refs

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        amplitude_(s.probeAmplitudeFactor * s.resolution),
        // x(k+1) = u - c x(k) with c = Ts * 2 pi fc - 1 and fc = 0.1 f
        filterPole_(s.samplePeriod * 2 * std::numbers::pi * 0.1 * s.probeFrequency - 1),
        window_(100, 0.0),
        ticksPerUpdate_(std::lround(s.updatePeriod / s.samplePeriod)) {}

  // Tick n (time n * Ts after the start) with the objective u measured
  // before it; returns the output held from this tick on.
  double tick(long n, double u) {
    const double periods = static_cast<double>(n) * s_.samplePeriod * s_.probeFrequency;
    const bool firstHalf = periods - std::floor(periods) < 0.5;
    const double probe = firstHalf ? amplitude_ : -amplitude_;
    // The output uses the set-point from before this tick.
    const double y = setPoint + probe;

    // Low-pass output from its previous state (unit gain at DC), then the
    // mean of the last 100 outputs.
    const double estimate = (1 + filterPole_) * lowPassState_;
    window_.pop_back();
    window_.push_front(estimate);
    const double mean = std::accumulate(window_.begin(), window_.end(), 0.0) / 100;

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
      const double upper = s_.outputBound - amplitude_, lower = -s_.outputBound + amplitude_;
      if (next > upper || next < lower) {
        next = next > upper ? upper : lower;
        ++boundLimited;
      }
      setPoint = next;
    }

    // High-pass filter (numerator 1, -1), demodulation by the probe's sign
    // over its amplitude, and the low-pass state.
    const double highPassNew = u - filterPole_ * highPassState_;
    const double highPass = highPassNew - highPassState_;
    highPassState_ = highPassNew;
    const double demodulated = highPass * (firstHalf ? 1 / amplitude_ : -1 / amplitude_);
    lowPassState_ = demodulated - filterPole_ * lowPassState_;
    return y;
  }

  double setPoint = 0;
  int rateLimited = 0, boundLimited = 0;

 private:
  Settings s_;
  double amplitude_;
  double filterPole_;
  double highPassState_ = 0, lowPassState_ = 0;
  std::deque<double> window_;
  long ticksPerUpdate_;
};

}  // namespace corveltest

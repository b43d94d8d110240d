// An independent model of the Istrel controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: sine probe, high-pass filter, demodulation by a sine of
// amplitude 2/a, low-pass filter, and at each hold tick a step of -k Ts
// times the low-pass output, without limits.
//
// Time counts in ticks of the fast clock; every clock and both sines start
// at a whole tick.
#pragma once

#include <cmath>
#include <numbers>

namespace istreltest {

struct Settings {
  double samplePeriod = 0.1;
  double amplitude = 0.1;  // a
  double frequency = 1;
  double gain = 0.1;  // k
  double probePhase = 0, demodulationPhaseOffset = 0;
  double hpfNumerator1 = 1, hpfNumerator2 = -1;
  double demodulationOffset = 0, probeOffset = 0;
  double setpointGain = 1, probeGain = 1, holdGain = 1, stepGain = 1;
  // Start ticks of the clocks and the sines.
  long hpfStart = 0, lpfStart = 0, outputStart = 0, holdStart = 0;
  long probeStart = 0, demodulationStart = 0;
};

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        // x(k+1) = u - c x(k) with c = Ts * 2 pi fc - 1 and fc = 0.1 f
        filterPole_(s.samplePeriod * 2 * std::numbers::pi * 0.1 * s.frequency - 1),
        // Before its clock starts the output holds its initial value.
        output_(s.probeGain * probe(0)) {}

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double held = setPoint;
    if (ticks(n, s_.outputStart)) output_ = s_.setpointGain * held + s_.probeGain * probe(n);

    if (ticks(n, s_.lpfStart)) estimate_ = (1 + filterPole_) * lowPassState_;
    const double step = -s_.gain * s_.samplePeriod * estimate_;
    if (ticks(n, s_.holdStart)) setPoint = s_.holdGain * held + s_.stepGain * step;

    if (ticks(n, s_.hpfStart)) {
      const double highPassNew = u - filterPole_ * highPassState_;
      highPass_ = s_.hpfNumerator1 * highPassNew + s_.hpfNumerator2 * highPassState_;
      highPassState_ = highPassNew;
    }
    const double demodulated = highPass_ * demodulation(n);
    if (ticks(n, s_.lpfStart)) lowPassState_ = demodulated - filterPole_ * lowPassState_;
    return output_;
  }

  double setPoint = 0;

 private:
  static bool ticks(long n, long start) { return n >= start; }

  double time(long n) const { return static_cast<double>(n) * s_.samplePeriod; }
  // offset + amplitude sin(2 pi f (t - start) + phase) from the start tick on.
  double sine(long n, long start, double amplitude, double phase, double offset) const {
    if (n < start) return offset;
    return offset +
           amplitude *
               std::sin(2 * std::numbers::pi * s_.frequency * (time(n) - time(start)) + phase);
  }
  double probe(long n) const {
    return sine(n, s_.probeStart, s_.amplitude, s_.probePhase, s_.probeOffset);
  }
  double demodulation(long n) const {
    return sine(n, s_.demodulationStart, 2 * (1 / s_.amplitude),
                s_.probePhase + s_.demodulationPhaseOffset, s_.demodulationOffset);
  }

  Settings s_;
  double filterPole_;
  double output_;
  double estimate_ = 0, highPass_ = 0;
  double highPassState_ = 0, lowPassState_ = 0;
};

}  // namespace istreltest

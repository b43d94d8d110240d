// An independent model of the Garrow controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: sine probe, high-pass and low-pass filters at the probe
// frequency, a gain, demodulation by a sine of amplitude 2/a, a second
// low-pass filter at a tenth of it, and at each hold tick a step of -k Ts
// times its output, the sum limited to the output bound less a.
//
// Time counts in ticks of the fast clock; every clock and both sines start
// at a whole tick.
#pragma once

#include <cmath>
#include <numbers>

namespace garrowtest {

struct Settings {
  double samplePeriod = 0.1;
  double amplitude = 0.1;  // a
  double frequency = 1;
  double gain = 0.1;  // k
  double probePhase = 0, demodulationPhaseOffset = 0;
  double outputBound = 1e31;
  double hpfNumerator1 = 1, hpfNumerator2 = -1;
  double demodulationOffset = 0, probeOffset = 0;
  double setpointGain = 1, probeGain = 1, holdGain = 1, stepGain = 1;
  double lpfOutputGain = 2;
  // Start ticks of the clocks and the sines.
  long hpfStart = 0, lpfStart = 0, lpf2Start = 0, outputStart = 0, holdStart = 0;
  long probeStart = 0, demodulationStart = 0;
};

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        // x(k+1) = u - c x(k) with c = Ts * 2 pi fc - 1
        bandPole_(s.samplePeriod * 2 * std::numbers::pi * s.frequency - 1),
        estimatePole_(s.samplePeriod * 2 * std::numbers::pi * 0.1 * s.frequency - 1),
        // Before its clock starts the output holds its initial value.
        output_(s.probeGain * probe(0)) {
    // The initial equations limit the first sum (with a zero estimate).
    setPoint = limit(s_.holdGain * setPoint);
  }

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double held = setPoint;
    if (ticks(n, s_.outputStart)) output_ = s_.setpointGain * held + s_.probeGain * probe(n);

    if (ticks(n, s_.lpf2Start)) estimate_ = (1 + estimatePole_) * estimateState_;
    const double step = -s_.gain * s_.samplePeriod * estimate_;
    const double sum = s_.holdGain * held + s_.stepGain * step;
    if (ticks(n, s_.holdStart)) {
      setPoint = limit(sum);
      limitedAbove += sum > upper() ? 1 : 0;
      limitedBelow += sum < lower() ? 1 : 0;
    }

    if (ticks(n, s_.lpfStart)) lowPass_ = (1 + bandPole_) * lowPassState_;
    const double demodulated = s_.lpfOutputGain * lowPass_ * demodulation(n);
    if (ticks(n, s_.lpf2Start)) estimateState_ = demodulated - estimatePole_ * estimateState_;
    if (ticks(n, s_.hpfStart)) {
      const double highPassNew = u - bandPole_ * highPassState_;
      highPass_ = s_.hpfNumerator1 * highPassNew + s_.hpfNumerator2 * highPassState_;
      highPassState_ = highPassNew;
    }
    if (ticks(n, s_.lpfStart)) lowPassState_ = highPass_ - bandPole_ * lowPassState_;
    return output_;
  }

  double setPoint = 0;
  long limitedAbove = 0, limitedBelow = 0;  // at how many hold ticks the limits acted

 private:
  static bool ticks(long n, long start) { return n >= start; }

  double upper() const { return s_.outputBound - s_.amplitude; }
  double lower() const { return -s_.outputBound + s_.amplitude; }
  double limit(double sum) const {
    return sum > upper() ? upper() : (sum < lower() ? lower() : sum);
  }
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
  double bandPole_, estimatePole_;
  double output_;
  double estimate_ = 0, lowPass_ = 0, highPass_ = 0;
  double highPassState_ = 0, lowPassState_ = 0, estimateState_ = 0;
};

}  // namespace garrowtest

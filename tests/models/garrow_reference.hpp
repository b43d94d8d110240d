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

#include <vector>

#include "sine_reference.hpp"

namespace garrowtest {

using namespace sampledtest;

struct Settings {
  SineSettings sine;  // lpfStart: the first low-pass filter's
  double outputBound = 1e31;
  double lpfOutputGain = 2;
  long lpf2Start = 0;
};

// The settings' parameters by name.
inline std::vector<Setting> parametersOf(const Settings& s) {
  std::vector<Setting> settings = sampledtest::parametersOf(s.sine);
  settings.push_back({"outputBound", s.outputBound});
  settings.push_back({"lpfOutputGain", s.lpfOutputGain});
  settings.push_back({"lpf2StartTime", static_cast<double>(s.lpf2Start) * s.sine.samplePeriod});
  return settings;
}

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        c_(s_.sine),
        probe_(c_.probe()),
        demodulation_(c_.demodulation()),
        // HPF and LPF cut off at f, LPF_2 at 0.1 f
        highPass_{filterPole(c_.samplePeriod, 1, c_.frequency), c_.hpfNumerator1, c_.hpfNumerator2},
        lowPass_{filterPole(c_.samplePeriod, 1, c_.frequency)},
        estimate_{filterPole(c_.samplePeriod, 0.1, c_.frequency)},
        // Before its clock starts the output holds its initial value.
        output_(c_.probeGain * probe_.at(0)) {
    // The initial equations limit the first sum (with a zero estimate).
    setPoint = limit(c_.holdGain * setPoint);
  }

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double held = setPoint;
    if (ticks(n, c_.outputStart)) output_ = c_.setpointGain * held + c_.probeGain * probe_.at(n);

    if (ticks(n, s_.lpf2Start)) estimated_ = estimate_.output();
    const double step = -c_.gain * c_.samplePeriod * estimated_;
    const double sum = c_.holdGain * held + c_.stepGain * step;
    if (ticks(n, c_.holdStart)) {
      setPoint = limit(sum);
      limitedAbove += sum > upper() ? 1 : 0;
      limitedBelow += sum < lower() ? 1 : 0;
    }

    if (ticks(n, c_.lpfStart)) lowPassOutput_ = lowPass_.output();
    const double demodulated = s_.lpfOutputGain * lowPassOutput_ * demodulation_.at(n);
    if (ticks(n, s_.lpf2Start)) estimate_.advance(demodulated);
    if (ticks(n, c_.hpfStart)) highPass_.tick(u);
    if (ticks(n, c_.lpfStart)) lowPass_.advance(highPass_.output);
    return output_;
  }

  double setPoint = 0;
  long limitedAbove = 0, limitedBelow = 0;  // at how many hold ticks the limits acted

 private:
  double upper() const { return s_.outputBound - c_.amplitude; }
  double lower() const { return -s_.outputBound + c_.amplitude; }
  double limit(double sum) const { return limited(sum, upper(), lower()); }

  Settings s_;
  const SineSettings& c_;
  DelayedSine probe_, demodulation_;
  HighPass highPass_;
  LowPass lowPass_, estimate_;
  double output_;
  double estimated_ = 0, lowPassOutput_ = 0;
};

}  // namespace garrowtest

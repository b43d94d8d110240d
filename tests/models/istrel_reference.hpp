// An independent model of the Istrel controller as difference equations,
// one step per tick of its fast clock, written from the controller's
// description: sine probe, high-pass filter, demodulation by a sine of
// amplitude 2/a, low-pass filter, and at each hold tick a step of -k Ts
// times the low-pass output, without limits.
//
// Time counts in ticks of the fast clock; every clock and both sines start
// at a whole tick.
#pragma once

#include "sine_reference.hpp"

namespace istreltest {

using namespace sampledtest;

using Settings = SineSettings;

class ReferenceController {
 public:
  explicit ReferenceController(const Settings& s)
      : s_(s),
        probe_(s.probe()),
        demodulation_(s.demodulation()),
        // both filters cut off at 0.1 f
        highPass_{filterPole(s.samplePeriod, 0.1, s.frequency), s.hpfNumerator1, s.hpfNumerator2},
        lowPass_{filterPole(s.samplePeriod, 0.1, s.frequency)},
        // Before its clock starts the output holds its initial value.
        output_(s.probeGain * probe_.at(0)) {}

  // Tick n with the objective u measured before it; returns the output held
  // from this tick on.
  double tick(long n, double u) {
    const double held = setPoint;
    if (ticks(n, s_.outputStart)) output_ = s_.setpointGain * held + s_.probeGain * probe_.at(n);

    if (ticks(n, s_.lpfStart)) estimate_ = lowPass_.output();
    const double step = -s_.gain * s_.samplePeriod * estimate_;
    if (ticks(n, s_.holdStart)) setPoint = s_.holdGain * held + s_.stepGain * step;

    if (ticks(n, s_.hpfStart)) highPass_.tick(u);
    const double demodulated = highPass_.output * demodulation_.at(n);
    if (ticks(n, s_.lpfStart)) lowPass_.advance(demodulated);
    return output_;
  }

  double setPoint = 0;

 private:
  Settings s_;
  DelayedSine probe_, demodulation_;
  HighPass highPass_;
  LowPass lowPass_;
  double output_;
  double estimate_ = 0;
};

}  // namespace istreltest

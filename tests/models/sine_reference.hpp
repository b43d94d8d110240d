// What the independent models of Istrel and Garrow share: their settings of
// the sine probe, the plain chain and the sampled integrator, with the
// parameters they stand for, and the two sines.
#pragma once

#include <vector>

#include "sampled_reference.hpp"

namespace sampledtest {

struct SineSettings {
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

  // The probe, and the demodulation of amplitude 2/a.
  DelayedSine probe() const {
    return {samplePeriod, frequency, amplitude, probePhase, probeOffset, probeStart};
  }
  DelayedSine demodulation() const {
    return {samplePeriod,        frequency,
            2 * (1 / amplitude), probePhase + demodulationPhaseOffset,
            demodulationOffset,  demodulationStart};
  }
};

// The settings' parameters by name.
inline std::vector<Setting> parametersOf(const SineSettings& s) {
  const double ts = s.samplePeriod;
  auto at = [ts](long ticks) { return static_cast<double>(ticks) * ts; };
  return {{"samplePeriod", ts},
          {"probe_peak_amplitude", s.amplitude},
          {"probeFrequency", s.frequency},
          {"integratorGain", s.gain},
          {"probePhase", s.probePhase},
          {"demodulationPhaseOffset", s.demodulationPhaseOffset},
          {"hpfNumerator1", s.hpfNumerator1},
          {"hpfNumerator2", s.hpfNumerator2},
          {"hpfStartTime", at(s.hpfStart)},
          {"lpfStartTime", at(s.lpfStart)},
          {"demodulationOffset", s.demodulationOffset},
          {"demodulationStartTime", at(s.demodulationStart)},
          {"setpointGain", s.setpointGain},
          {"probeGain", s.probeGain},
          {"probeOffset", s.probeOffset},
          {"probeStartTime", at(s.probeStart)},
          {"outputStartTime", at(s.outputStart)},
          {"holdGain", s.holdGain},
          {"stepGain", s.stepGain},
          {"holdStartTime", at(s.holdStart)}};
}

}  // namespace sampledtest

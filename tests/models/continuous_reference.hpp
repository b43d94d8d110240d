// An independent model of the continuous-time controllers, written from
// their block diagrams: per channel a first-order high-pass filter on the
// scaled objective, an optional first-order low-pass filter, demodulation
// with a delayed-start sine, a first-order low-pass filter, an optional
// one-period mean, an integrator with a negative gain and a limited
// set-point; the output adds a delayed-start sine probe. It integrates with
// classical Runge-Kutta steps on a grid that holds every event time
// (communication points, sine starts, mean ticks), the input held over each
// communication step as a host holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace continuoustest {

constexpr double TwoPi = 2 * std::numbers::pi;

struct ChannelConfig {
  double amplitude = 0.1, frequency = 1, probePhase = 0, demodulationShift = 0;
  double gain = 0.1;  // k
  double hpfGain = 2, uNominal = 1;
  double hpfCutoff = 1, lpfCutoff = 1, lpf2Cutoff = 0.1;  // Hz
  double setpointGain = 1, probeGain = 1, probeOffset = 0, probeStart = 0;
  double demodulationOffset = 0, demodulationStart = 0;
  bool hasLpf = true;  // Hollin has no LPF
  bool lpfInPath = true, useMean = false;
  double uMax = 1e300, uMin = -1e300;
  double integratorStart = 0, meanIntegralStart = 0;
};

// The channel of Hollin: no LPF in its chain, a unit high-pass gain and
// both filters at 0.1 f.
inline ChannelConfig hollinChannel() {
  ChannelConfig c;
  c.hasLpf = false;
  c.lpfInPath = false;
  c.hpfGain = 1;
  c.hpfCutoff = 0.1;
  return c;
}

// The second channel of Elmsway: its probe a quarter period ahead.
inline ChannelConfig quadratureChannel() {
  ChannelConfig c;
  c.probePhase = std::numbers::pi / 2;
  return c;
}

// Channel states in the units' order: LPF_2.xr, HPF.x[1], Integrator.y,
// mean.integral, LPF.xr.
using ChannelState = std::array<double, 5>;

struct ReferenceChannel {
  ChannelConfig c;
  ChannelState x{};
  double meanOutput = 0;
  bool probeOn = false, demodulationOn = false;
  double nextTick = 0;  // time of the next mean tick

  explicit ReferenceChannel(const ChannelConfig& config) : c(config) {}

  // Steady state for the objective u at time t0.
  void start(double u, double t0) {
    x = {0, u / c.uNominal, c.integratorStart, c.meanIntegralStart, 0};
    meanOutput = 0;
    nextTick = t0 + 1 / c.frequency;
    events(t0);
  }

  // The events due at t: sine starts and a mean tick.
  void events(double t) {
    constexpr double slack = 1e-9;
    if (t >= c.probeStart - slack) probeOn = true;
    if (t >= c.demodulationStart - slack) demodulationOn = true;
    if (c.hasLpf && std::fabs(t - nextTick) < slack) {
      meanOutput = c.frequency * x[3];
      x[3] = 0;
      nextTick += 1 / c.frequency;
    }
  }

  double demodulation(double t) const {
    const double sine = demodulationOn
                            ? 2 / c.amplitude *
                                  std::sin(TwoPi * c.frequency * (t - c.demodulationStart) +
                                           c.probePhase + c.demodulationShift)
                            : 0;
    return c.demodulationOffset + sine;
  }

  ChannelState derivative(double t, const ChannelState& s, double u) const {
    const double scaled = u / c.uNominal;
    const double hpfOutput = c.hpfGain * c.uNominal * (scaled - s[1]);
    const double input = c.hasLpf && c.lpfInPath ? s[4] : hpfOutput;
    ChannelState d{};
    d[0] = (input * demodulation(t) - s[0]) * (TwoPi * c.lpf2Cutoff);
    d[1] = -TwoPi * c.hpfCutoff * (s[1] - scaled);
    d[2] = -c.gain * (c.useMean ? meanOutput : s[0]);
    d[3] = c.hasLpf ? s[0] : 0;
    d[4] = c.hasLpf ? (hpfOutput - s[4]) * (TwoPi * c.lpfCutoff) : 0;
    return d;
  }

  mutable long limitedOutputs = 0;  // outputs at which the limiter held the set-point

  double limited() const {
    if (x[2] > c.uMax || x[2] < c.uMin) ++limitedOutputs;
    return std::clamp(x[2], c.uMin, c.uMax);
  }

  double output(double t) const {
    const double probe =
        probeOn ? c.amplitude * std::sin(TwoPi * c.frequency * (t - c.probeStart) + c.probePhase)
                : 0;
    return c.setpointGain * limited() + c.probeGain * (c.probeOffset + probe);
  }
};

// The controller of one or two channels on one objective.
struct ReferenceController {
  std::vector<ReferenceChannel> channels;

  explicit ReferenceController(const std::vector<ChannelConfig>& configs) {
    for (const ChannelConfig& c : configs) channels.emplace_back(c);
  }

  void start(double u, double t0) {
    for (ReferenceChannel& ch : channels) ch.start(u, t0);
  }

  std::vector<double> outputs(double t) const {
    std::vector<double> y;
    for (const ReferenceChannel& ch : channels) y.push_back(ch.output(t));
    return y;
  }

  // One Runge-Kutta step of dt from t with the input u held.
  void step(double t, double dt, double u) {
    for (ReferenceChannel& ch : channels) {
      auto add = [](const ChannelState& a, const ChannelState& b, double f) {
        ChannelState r{};
        for (std::size_t k = 0; k < r.size(); ++k) r[k] = a[k] + f * b[k];
        return r;
      };
      const ChannelState k1 = ch.derivative(t, ch.x, u);
      const ChannelState k2 = ch.derivative(t + dt / 2, add(ch.x, k1, dt / 2), u);
      const ChannelState k3 = ch.derivative(t + dt / 2, add(ch.x, k2, dt / 2), u);
      const ChannelState k4 = ch.derivative(t + dt, add(ch.x, k3, dt), u);
      for (std::size_t k = 0; k < ch.x.size(); ++k)
        ch.x[k] += dt / 6 * (k1[k] + 2 * k2[k] + 2 * k3[k] + k4[k]);
    }
  }

  void events(double t) {
    for (ReferenceChannel& ch : channels) ch.events(t);
  }
};

}  // namespace continuoustest

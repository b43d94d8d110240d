// One channel of the continuous-time controllers with a sine probe, as
// Elmsway uses it twice and Fennick once: the objective is high-pass
// filtered (HPF), optionally low-pass filtered (LPF), demodulated with a
// delayed-start sine, low-pass filtered again (LPF_2), optionally averaged
// over each probe period (mean), integrated with a negative gain into the
// set-point and limited.
//
// The channel's auxiliaries from the demodulator input on are one record
// (`ChannelSignals`); its parameters from the output weights on, its five
// states and its cached rates are records too. What precedes them differs
// between the models, so the model passes those values in (`ChannelDesign`)
// and keeps `LPF_2` where its layout has it.
#pragma once

#include <cstdint>

#include "blocks/continuous_filters.hpp"
#include "blocks/evaluation.hpp"
#include "blocks/limiter.hpp"
#include "blocks/period_mean.hpp"
#include "blocks/sine_source.hpp"

namespace velkor {

struct ChannelSignals {
  double demodulationInput;  // LPF.xr or HPF.y
  double demodulationSignal;
  SineWave demodulation;
  double hpfOutput;  // HPF.y
  HighPassDesign hpf;
  double negatedGain;      // -k
  double constantsA[3];    // 0, 0, 3
  double integratorInput;  // mean.y or LPF_2.xr
  double constantsB[2];    // 0, 0
  double useMean;
  double meanOutput;     // mean.y
  double meanFrequency;  // mean.f
  double constantC;      // 0
  double meanOrigin;     // t0 of the mean clock
  double uMax, uMin;     // Setpoint_limiter
  double constantsD[4];  // 0, 2, 1, 1
  LowPassDesign lpf;
  double lpfInPath;
};

// The parameters of a channel from its output weights on.
struct ChannelSettings {
  double setpointGain;
  double probeGain;
  double probeOffset;
  double probeStartTime;
  double demodulationOffset;
  double demodulationStartTime;
  double hpfGain;
  double hpfRipple;  // HPF.A_ripple
  double reserved2;
  double hpfNormalized;
  double reserved3;
  double reserved4;
  double hpfNominal;  // HPF.u_nominal
  double integratorStart;
  double meanIntegralStart;
  double lpfStateStart;
  double reserved5;
};

struct ChannelStates {
  double lpf2;  // LPF_2.xr
  double hpf;   // HPF.x[1]
  double integrator;
  double meanIntegral;
  double lpf;  // LPF.xr
};

// Rates of the derivative level, kept between calls, then the mean's period
// and tick.
struct ChannelRates {
  double inverseNominal;
  double inverseLpfTimeConstant;
  double inverseLpf2TimeConstant;
  double meanPeriod;
  double meanTick;
};

static_assert(sizeof(ChannelSignals) == 47 * sizeof(double));
static_assert(sizeof(ChannelSettings) == 17 * sizeof(double));
static_assert(sizeof(ChannelStates) == 5 * sizeof(double));
static_assert(sizeof(ChannelRates) == 5 * sizeof(double));

// What the channel takes from the model's own layout.
struct ChannelDesign {
  double amplitude;    // a: probe amplitude, limiter margin; demodulation 2/a
  double frequency;    // f
  double probePhase;   // rad
  double phaseOffset;  // demodulation phase beyond the probe's
  double gain;         // k
  double useMean;
  double lpfInPath;
  double outputMax, outputMin;
};

// The texts by which the model names the channel's variables.
struct ChannelTexts {
  HighPassTexts hpf;
  LowPassTexts lpf;
  LowPassTexts lpf2;
  const char* amplitude;        // "probe_peak_amplitude"
  const char* meanFrequency;    // "mean.f"
  const char* cutoffCondition;  // "HPF.f_cut > 0"
  const char* limitCondition;   // "Setpoint_limiter.uMax >= Setpoint_limiter.uMin"
  LimiterRelations limits;
};

// One channel within one evaluation: its records and its slots of the
// model's block.
struct Channel {
  ChannelSignals& w;
  LowPassDesign& lpf2;
  double& lpf2Input;  // LPF_2.u
  ChannelStates& x;
  ChannelStates& dx;
  const ChannelSettings& p;
  double lpf2StateStart;
  ChannelRates& rates;
  const ChannelTexts& texts;
  std::int32_t demodulationStart;  // timeEventReached slot
  PeriodMean mean;
};

// The values of a parameter pass that follow the demodulation amplitude,
// which the caller has written: frequencies, phases, gains, limits, copies.
void channelParameters(Channel& c, const ChannelDesign& d);
// The realpol and T of LPF and LPF_2, their reciprocals of realpol into
// `lpfReciprocal`, `lpf2Reciprocal`.
void channelTimeConstants(Channel& c, double& lpfReciprocal, double& lpf2Reciprocal);
// The checks of the initial equations (f_cut, consistent limits).
void checkChannel(const Channel& c);
// The filter design of HPF and the mean clock's origin.
void designChannel(Evaluation& e, Channel& c);
// Steady state of the three filters and the integrator's start; the
// reciprocals of T go to `lpfInverse`, `lpf2Inverse`.
void channelSteadyState(Evaluation& e, Channel& c, double u, double& lpfInverse,
                        double& lpf2Inverse);
// The set-point through the limiter (homotopy at initialisation).
double limitedSetPoint(Evaluation& e, const Channel& c, bool homotopy);
// The integrator's derivative and the mean integral's at initialisation
// (the mean is 0 there).
void channelStartDerivatives(Channel& c);
// The derivative level: filters, demodulation, mean and integrator.
void channelDerivatives(Evaluation& e, Channel& c, double u);

}  // namespace velkor

// One channel of the continuous-time controllers with a sine probe, as
// Elmsway uses it twice and Fennick once: the objective is high-pass
// filtered (HPF), optionally low-pass filtered (LPF), demodulated with a
// delayed-start sine, low-pass filtered again (LPF_2), optionally averaged
// over each probe period (mean), integrated with a negative gain into the
// set-point and limited.
//
// The channel's auxiliaries from the demodulator input on are one record
// (`ChannelSignals`), and so are the input and design of LPF_2 before them
// (`ChannelFront`) and the limited set-point and the probe (`ChannelOutput`);
// its parameters from the output weights on, its five states and its cached
// rates are records too. What lies between differs between the models, so
// the model passes those values in (`ChannelDesign`).
#pragma once

#include <cstdint>

#include "blocks/channel_texts.hpp"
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

// A channel's auxiliaries before its model's own: the input of LPF_2 and
// its design.
struct ChannelFront {
  double lpf2Input;  // LPF_2.u
  double constant1;  // 1
  LowPassDesign lpf2;
};

// A channel's output stage: the limited set-point and the probe.
struct ChannelOutput {
  double limitedSetPoint;  // Setpoint_limiter.y
  double probeSignal;
  SineWave probe;
};

static_assert(sizeof(ChannelSignals) == 47 * sizeof(double));
static_assert(sizeof(ChannelFront) == 10 * sizeof(double));
static_assert(sizeof(ChannelOutput) == 5 * sizeof(double));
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

// Reciprocals of the two low-pass filters' real poles or time constants.
struct RealPoles {
  double lpf, lpf2;
};

// One channel within one evaluation: its records and its slots of the
// model's block.
struct Channel {
  ChannelFront& front;
  ChannelSignals& w;
  ChannelOutput& output;
  ChannelStates& x;
  ChannelStates& dx;
  const ChannelSettings& p;
  double lpf2StateStart;
  double& inverseAmplitude;
  RealPoles& reciprocals;    // of realpol, on every new call
  RealPoles& startInverses;  // of T, for the initial equations
  ChannelRates& rates;
  const ChannelTexts& texts;
  std::int32_t probeStart, demodulationStart;  // timeEventReached slots
  PeriodMean mean;
};

// The constants of the front and of the signals record.
void writeChannelConstants(Channel& c);
// The parameter pass's checks of the high-pass filter's nominal input and
// ripple (model errors that do not return).
void checkChannelInputs(const Channel& c);
// The demodulation amplitude 2/a from the probe amplitude a: in the
// parameter pass through the cached reciprocal (its division-by-zero report
// naming the amplitude), in the initial equations as the quotient (the
// report naming both).
void channelAmplitude(Channel& c, double amplitude);
void initialChannelAmplitude(Channel& c, double amplitude);
// The values of a parameter pass that follow the demodulation amplitude,
// which the caller has written: frequencies, phases, gains, limits, copies.
void channelParameters(Channel& c, const ChannelDesign& d);
// The realpol and T of LPF and LPF_2, the reciprocals of realpol into
// `reciprocals`.
void channelTimeConstants(Channel& c, RealPoles& reciprocals);
// The checks of the initial equations (f_cut, consistent limits).
void checkChannel(const Channel& c);
// The filter design of HPF and the mean clock's origin.
void designChannel(Evaluation& e, Channel& c);
// Steady state of the three filters and the integrator's start; the
// reciprocals of T go to the start inverses.
void channelSteadyState(Evaluation& e, Channel& c, double u);
// The set-point through the limiter (homotopy at initialisation).
void limitSetPoint(Evaluation& e, Channel& c, bool homotopy);
// The channel's output: the weighted limited set-point plus the weighted
// probe.
double channelOutput(Evaluation& e, Channel& c);
// The start values of the states that the steady state does not replace.
void startChannelStates(Channel& c);
// At the start of the initial equations the filters' derivatives and the
// mean are 0.
void zeroStartDerivatives(Channel& c);
// The integrator's derivative and the mean integral's at initialisation
// (the mean is 0 there).
void channelStartDerivatives(Channel& c);
// The derivative level: filters, demodulation, mean and integrator.
void channelDerivatives(Evaluation& e, Channel& c, double u);
// Level 4: the reset of the mean integral at its clock's tick.
void resetChannelMean(Evaluation& e, Channel& c);

}  // namespace velkor

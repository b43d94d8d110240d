// The rows of the controllers' parameters (name, default, role and
// description), each written once for every model that has it. A model's
// parameters are the list of its rows in the order of DP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "blocks/variable_table.hpp"
#include "kernel/model.hpp"

namespace velkor {

// One parameter without its position: a row holds no DP index, which lets models with different
// parameter orders share it. The index comes from the place in the list given to addParameterRows.
struct ParameterRow {
  const char* name;
  double start;
  VariableRole role;
  const char* description;
};

// Adds `rows` as DP[first], DP[first + 1], ...
template <std::size_t Capacity>
constexpr void addParameterRows(VariableTable<Capacity>& t,
                                std::initializer_list<ParameterRow> rows, std::int32_t first = 0) {
  // Three rows with first 4 become DP[4], DP[5] and DP[6]. Inserting or swapping a row therefore
  // renumbers the parameters after it, and whatever reads DP by position has to follow the same
  // order.
  std::int32_t index = first;
  for (const ParameterRow& r : rows)
    t.add({r.name, VariableCategory::Parameter, index++, ValueType::Real, r.role, r.start,
           r.description});
}

// The row with another default.
constexpr ParameterRow withStart(ParameterRow row, double start) {
  // The row came in by value, so the shared constant keeps its own default and other models are
  // unaffected.
  row.start = start;
  return row;
}

// The measured objective, every controller's one input.
template <std::size_t Capacity>
constexpr void addObjective(VariableTable<Capacity>& t, const char* name) {
  // Index 0 is fixed here because the controllers have a single input; a second call on the same
  // table would claim the same index again.
  t.add({name, VariableCategory::Input, 0, ValueType::Real, VariableRole::Input, 0,
         "Measured objective to be minimised"});
}

namespace rows {

// The role for values that clocks, counters or initialisation have already used by the time a run
// is under way.
inline constexpr VariableRole Fixed = VariableRole::Parameter;
inline constexpr VariableRole Tunable = VariableRole::TunableParameter;

// A change of a fixed parameter after initialisation does not take full
// effect: clock periods and start times re-time clocks that are already
// counting, the probe frequency and phases re-number the periods that the
// period counters have counted, and a sine's start time is a time event that
// may have passed.

// The sampled-data controllers.
inline constexpr ParameterRow SampleStartTime{"sampleStartTime", 0, Fixed,
                                              "Start time of the block clock"};
// With the start times at their default of 0 the clocks share one origin. Moving one of them
// shifts that clock's ticks against the others, and so changes which values it finds ready.
inline constexpr ParameterRow OutputStartTime{"outputStartTime", 0, Fixed,
                                              "Start time of the output clock"};
inline constexpr ParameterRow HoldStartTime{"holdStartTime", 0, Fixed,
                                            "Start time of the set-point hold clock"};
inline constexpr ParameterRow IntegratorStartTime{"integratorStartTime", 0, Fixed,
                                                  "Start time of the integrator block's own clock"};
// The default numerator pair 1 and -1 sums to zero, so a steady input cancels: an input of 5 gives
// 1 * 5 - 1 * 5 = 0. Changing one coefficient alone lets the constant part of the objective
// through.
inline constexpr ParameterRow HpfNumerator1{"hpfNumerator1", 1, Tunable,
                                            "High-pass filter numerator coefficient b[1]"};
inline constexpr ParameterRow HpfNumerator2{"hpfNumerator2", -1, Tunable,
                                            "High-pass filter numerator coefficient b[2]"};
inline constexpr ParameterRow HpfStartTime{"hpfStartTime", 0, Fixed,
                                           "Start time of the high-pass filter clock"};
inline constexpr ParameterRow LpfStartTime{"lpfStartTime", 0, Fixed,
                                           "Start time of the low-pass filter clock"};
// At 1 the integrator keeps its full set-point: a held 2 and a step of 0.5 give 2.5. At 0.9 the
// same tick gives 2.3, so the set-point decays towards 0 when the steps vanish.
inline constexpr ParameterRow HoldGain{"holdGain", 1, Tunable,
                                       "Weight of the held set-point in the integrator"};
// Scales the step just before the limiter. At 0, with a hold gain of 1, the set-point stays where
// it is.
inline constexpr ParameterRow StepGain{"stepGain", 1, Tunable,
                                       "Weight of the step in the integrator"};
// The default is so large that subtracting an ordinary amplitude is lost in rounding, and the
// limiter in effect never acts. A bound below the probe amplitude crosses the limits: 0.5 with
// amplitude 1 gives an upper limit of -0.5 and a lower one of 0.5, which fails the initial check.
inline constexpr ParameterRow OutputBound{
    "outputBound", 1e31, Tunable,
    "Bound of the controller output: the set-point stays within it less the probe amplitude"};

// Corvel and Dantry.
inline constexpr ParameterRow ChainSamplePeriod{
    "samplePeriod", 0.1, Fixed,
    "Sample period Ts of the block clock, the filters, the average and the output"};
// At the defaults the filters cut off at 0.1, and a sample period of 0.1 gives ten samples per
// probe period. Raising the frequency without shortening the sample period leaves fewer samples
// for each probe wave.
inline constexpr ParameterRow ChainProbeFrequency{
    "probeFrequency", 1, Fixed,
    "Frequency f of probe and demodulation; both filters cut off at 0.1 f"};
// Raising the amplitude also narrows the range left to the set-point: with an output bound of 10,
// an amplitude of 2 leaves -8 to 8.
inline constexpr ParameterRow ProbeAmplitudeFactor{"probeAmplitudeFactor", 1, Tunable,
                                                   "Probe amplitude in set-point units"};
inline constexpr ParameterRow ChainProbePhase{"probePhase", 0, Fixed,
                                              "Phase shift of the probe (rad)"};
// An offset, not an absolute phase: a probe phase of 0.5 and an offset of 0.2 demodulate at 0.7,
// so changing the probe phase moves both.
inline constexpr ParameterRow ChainDemodulationPhase{
    "demodulationPhaseOffset", 0, Fixed, "Phase of the demodulation beyond the probe's (rad)"};
// The default matches the moving average: 100 samples at 0.1 span 10 time units, so each update
// sees a window filled since the one before. At probe frequency 1 that window also holds ten whole
// probe periods, over which the probe's ripple averages out. Changing this period, the sample
// period or the frequency alone can break the match.
inline constexpr ParameterRow UpdatePeriod{"updatePeriod", 10, Fixed,
                                           "Period of the set-point updates"};
inline constexpr ParameterRow AverageStartTime{"averageStartTime", 0, Fixed,
                                               "Start time of the moving-average clock"};
inline constexpr ParameterRow SamplerStartTime{"samplerStartTime", 0, Fixed,
                                               "Start time of the sampler clock"};

// Istrel and Garrow.
inline constexpr ParameterRow SineSamplePeriod{
    "samplePeriod", 0.1, Fixed,
    "Sample period Ts of every clock; it enters the filters and the step gain"};
// The minus sign makes a positive gain descend: at the defaults an estimate of 5 steps the
// set-point by -0.1 * 0.1 * 5 = -0.05. A negative gain would climb instead. Since Ts is a factor,
// a longer sample period also means larger steps.
inline constexpr ParameterRow SineIntegratorGain{
    "integratorGain", 0.1, Tunable,
    "Gain k: each hold tick steps the set-point by -k Ts times the estimate"};
// TunedProbeStartTime carries the same parameter name with the Tunable role, so a model's table
// should list one of the two.
inline constexpr ParameterRow ProbeStartTime{"probeStartTime", 0, Fixed,
                                             "Time at which the probe sine starts"};
inline constexpr ParameterRow DemodulationStartTime{"demodulationStartTime", 0, Fixed,
                                                    "Time at which the demodulation sine starts"};

// The controllers with a sine probe.
inline constexpr ParameterRow ProbePhase{"probePhase", 0, Tunable, "Phase of the probe sine (rad)"};
// Same parameter name as ChainDemodulationPhase but Tunable; the choice of row decides whether the
// phase counts as changeable during a run.
inline constexpr ParameterRow DemodulationPhase{
    "demodulationPhaseOffset", 0, Tunable,
    "Phase of the demodulation sine beyond the probe's (rad)"};
inline constexpr ParameterRow SetpointGain{"setpointGain", 1, Tunable,
                                           "Weight of the set-point in the output"};
// At 0 the output carries no probe, and the demodulation then has no response of the objective to
// work on.
inline constexpr ParameterRow ProbeGain{"probeGain", 1, Tunable,
                                        "Weight of the probe in the output"};
inline constexpr ParameterRow ProbeOffset{"probeOffset", 0, Tunable,
                                          "Constant added to the probe sine"};
inline constexpr ParameterRow DemodulationOffset{"demodulationOffset", 0, Tunable,
                                                 "Constant added to the demodulation sine"};

// The continuous-time controllers.
inline constexpr ParameterRow Lpf2StateStart{
    "lpf2StateStart", 0, Fixed, "Start value of LPF_2.xr before its steady state replaces it"};
// A Real used as a switch: 0.5 selects LPF.xr just as 1 does, with no blending between the two
// signals.
inline constexpr ParameterRow LpfInPath{"lpfInPath", 1, Tunable,
                                        "Non-zero: the demodulator takes LPF.xr; zero: HPF.y"};
// At the default of 0 the one-period mean does not reach the integrator.
inline constexpr ParameterRow UseMean{
    "useMean", 0, Tunable, "Non-zero: the integrator takes the one-period mean; zero: LPF_2.xr"};
// Differs from SetpointGain in its description alone; name, default and role are the same.
inline constexpr ParameterRow LimitedSetpointGain{"setpointGain", 1, Tunable,
                                                  "Weight of the limited set-point in the output"};
inline constexpr ParameterRow TunedProbeStartTime = {"probeStartTime", 0, Tunable,
                                                     "Time at which the probe sine starts"};
inline constexpr ParameterRow TunedDemodulationStartTime = {
    "demodulationStartTime", 0, Tunable, "Time at which the demodulation sine starts"};
inline constexpr ParameterRow HpfGain{"hpfGain", 2, Tunable, "Gain of the high-pass filter"};
inline constexpr ParameterRow HpfRipple{
    "HPF.A_ripple", 0.5, Fixed, "Pass-band ripple of the high-pass filter; must be positive"};
// Rows are added as Real values, so this yes-or-no setting is written as 1.
inline constexpr ParameterRow HpfNormalized{
    "HPF.normalized", 1, Fixed,
    "Normalised prototype of the high-pass design (no effect at order 1)"};
inline constexpr ParameterRow HpfNominal{"HPF.u_nominal", 1, Fixed,
                                         "Nominal input of the high-pass filter; must be positive"};
inline constexpr ParameterRow IntegratorStart{"integratorStart", 0, Fixed,
                                              "Start value of Integrator.y"};
inline constexpr ParameterRow MeanIntegralStart{"meanIntegralStart", 0, Fixed,
                                                "Start value of mean.integral"};
inline constexpr ParameterRow LpfStateStart{
    "lpfStateStart", 0, Fixed, "Start value of LPF.xr before its steady state replaces it"};

// A parameter that no equation reads.
constexpr ParameterRow reserved(const char* name) {
  // The row still takes a DP slot, which keeps the later indices in place: in ChannelSettingRows
  // reserved2 holds index 8, between HpfRipple at 7 and HpfNormalized at 9. Removing it would move
  // every row after it down by one.
  return {name, 0, Fixed, "Reserved; read by no equation"};
}

// The settings of a probe channel, in the order of `ChannelSettings`.
inline constexpr ParameterRow ChannelSettingRows[] = {LimitedSetpointGain,
                                                      ProbeGain,
                                                      ProbeOffset,
                                                      TunedProbeStartTime,
                                                      DemodulationOffset,
                                                      TunedDemodulationStartTime,
                                                      HpfGain,
                                                      HpfRipple,
                                                      reserved("reserved2"),
                                                      HpfNormalized,
                                                      reserved("reserved3"),
                                                      reserved("reserved4"),
                                                      HpfNominal,
                                                      IntegratorStart,
                                                      MeanIntegralStart,
                                                      LpfStateStart,
                                                      reserved("reserved5")};

}  // namespace rows
}  // namespace velkor

// The runs of rows that several sampled-data models add alike: the records
// they hold under the same names, the filter design, the limited integrator,
// the sine probe and the three outputs.
#pragma once

#include <cstddef>

#include "blocks/block_variables.hpp"

namespace velkor {

// The records that several models hold under the same names.
inline constexpr MemberNames HpfNames("HPF", HighPassMembers);
inline constexpr MemberNames LpfNames("LPF", LowPassMembers);
inline constexpr MemberNames OutputHoldNames("outputHold", SampledHoldMembers);
inline constexpr MemberNames IntegratorClockNames("discreteLimIntegrator", ClockMembers);
inline constexpr MemberNames IntegratorNames("discreteLimIntegrator", LimitedHoldMembers);

// The sample period and the coefficients of the high-pass and the low-pass
// filter of a sampled-data model whose records name them alike.
template <class A, std::size_t Capacity>
constexpr void addFilterDesign(VariableTable<Capacity>& t) {
  using R = VariableRole;
  t.add(auxiliaryAt("Ts", offsetof(A, samplePeriod), R::Constant, "Sample period of the filters"));
  t.add(auxiliaryAt("hpfAngularCutoff", offsetof(A, hpfCoefficient.angularCutoff), R::Constant,
                    "Angular cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("hpfCoefficient", offsetof(A, hpfCoefficient.feedback), R::Constant,
                    "High-pass filter coefficient Ts 2 pi fc - 1"));
  t.add(auxiliaryAt("lpfAngularCutoff", offsetof(A, lpfCoefficient.angularCutoff), R::Constant,
                    "Angular cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("lpfCoefficient", offsetof(A, lpfCoefficient.feedback), R::Constant,
                    "Low-pass filter coefficient Ts 2 pi fc - 1"));
}

// The limited integrator of Dantry and Garrow: its own clock, the step, the
// set-point and the limited hold, one after the other.
template <class A, std::size_t Capacity>
constexpr void addLimitedIntegrator(VariableTable<Capacity>& t) {
  using R = VariableRole;
  addMembers(t, IntegratorClockNames, ClockMembers, offsetof(A, integratorClock));
  t.add(auxiliaryAt("gain.y", offsetof(A, step), R::Discrete, "Step of the set-point"));
  t.add(auxiliaryAt("setPoint", offsetof(A, setPoint), R::Discrete,
                    "Set-point: the held sample of the limited integrator"));
  addMembers(t, IntegratorNames, LimitedHoldMembers, offsetof(A, integrator));
}

// The sine probe of Istrel and Garrow and the output hold after it.
inline constexpr MemberNames SineProbeNames("Probe_Signal", SineWaveMembers);
inline constexpr MemberNames SineDemodulationNames("Demodulation_signal", SineWaveMembers);

template <class A, std::size_t Capacity>
constexpr void addSineProbe(VariableTable<Capacity>& t) {
  using R = VariableRole;
  t.add(auxiliaryAt("Probe_Signal.y", offsetof(A, probeSignal), R::Continuous,
                    "Probe signal: its offset plus its sine once started"));
  t.add(auxiliaryAt("unheldOutput", offsetof(A, unheldOutput), R::Continuous,
                    "Output before its hold"));
  addMembers(t, SineProbeNames, SineWaveMembers, offsetof(A, probe));
  addMembers(t, OutputHoldNames, SampledHoldMembers, offsetof(A, outputHold));
}

// The three outputs of the sampled-data controllers: Y[0] and Y[1] from the
// block clock, Y[2] the held output.
template <std::size_t Capacity>
constexpr void addSampledOutputs(VariableTable<Capacity>& t) {
  t.add({"sampleTrigger", VariableCategory::Output, 0, ValueType::Boolean, VariableRole::Output, 0,
         "True at each tick of the block clock"});
  t.add({"firstTrigger", VariableCategory::Output, 1, ValueType::Boolean, VariableRole::Output, 0,
         "At each tick of the block clock: whether it lies within half a period of its start"});
  t.add({"y", VariableCategory::Output, 2, ValueType::Real, VariableRole::Output, 0,
         "Controller output: the set-point plus the probe, held at the output clock"});
}

}  // namespace velkor

// The rows that Corvel and Dantry add for the square-wave chain, each run
// of them in the order the two models' records hold it.
#pragma once

#include <cstddef>

#include "blocks/sampled_rows.hpp"
#include "blocks/square_wave_chain.hpp"

namespace velkor {

inline constexpr MemberNames SquareProbeNames("Probe_Signal", SquareWaveMembers);
inline constexpr MemberNames SquareDemodulationNames("Demodulation_signal", SquareWaveMembers);
inline constexpr IndexedNames<AverageLength> NumeratorSourceNames("numeratorSource");
inline constexpr IndexedNames<AverageLength> DenominatorSourceNames("denominatorSource");

// W[0..3]: the cut-offs, the average's length and the negated bound.
template <class A, std::size_t Capacity>
constexpr void addChainHead(VariableTable<Capacity>& t) {
  using R = VariableRole;
  t.add(auxiliaryAt("lpfCutoff", offsetof(A, lpfCutoff), R::Constant,
                    "Cut-off frequency of the low-pass filter"));
  t.add(auxiliaryAt("hpfCutoff", offsetof(A, hpfCutoff), R::Constant,
                    "Cut-off frequency of the high-pass filter"));
  t.add(auxiliaryAt("averageLength", offsetof(A, averageLength), R::Constant,
                    "Number of samples in the moving average"));
  t.add(auxiliaryAt("negativeOutputBound", offsetof(A, negativeOutputBound), R::Constant,
                    "The negated output bound"));
}

// The filters' design and the sources of the average's coefficients.
template <class A, std::size_t Capacity>
constexpr void addChainDesign(VariableTable<Capacity>& t) {
  using R = VariableRole;
  addFilterDesign<A>(t);
  addIndexed(t, NumeratorSourceNames, AverageLength, offsetof(A, averageSources.numerator),
             R::Constant, "Source of the moving-average numerator");
  addIndexed(t, DenominatorSourceNames, AverageLength, offsetof(A, averageSources.denominator),
             R::Constant, "Source of the moving-average denominator");
  t.add(auxiliaryAt("Demodulation_signal.y", offsetof(A, demodulationWave), R::Discrete,
                    "Demodulation square wave"));
  t.add(auxiliaryAt("product.y", offsetof(A, demodulatedSignal), R::Discrete,
                    "High-pass filtered objective times the demodulation wave"));
}

// The probe and the output before its hold, the two square waves and the
// two filters.
template <class A, std::size_t Capacity>
constexpr void addChainProbe(VariableTable<Capacity>& t) {
  using R = VariableRole;
  t.add(auxiliaryAt("Probe_Signal.y", offsetof(A, probeSignal), R::Discrete, "Probe square wave"));
  t.add(auxiliaryAt("unheldOutput", offsetof(A, unheldOutput), R::Discrete,
                    "Output before its hold"));
  addMembers(t, SquareProbeNames, SquareWaveMembers, offsetof(A, probe));
  addMembers(t, SquareDemodulationNames, SquareWaveMembers, offsetof(A, demodulation));
  addMembers(t, HpfNames, HighPassMembers, offsetof(A, hpf));
  addMembers(t, LpfNames, LowPassMembers, offsetof(A, lpf));
}

// The average, its sampler and the output hold.
template <class A, std::size_t Capacity, std::size_t Length>
constexpr void addChainHolds(VariableTable<Capacity>& t, const AverageNames& average,
                             const MemberNames<4, Length>& sampler) {
  addAverage(t, average, offsetof(A, average));
  addMembers(t, sampler, SampledHoldMembers, offsetof(A, sampler));
  addMembers(t, OutputHoldNames, SampledHoldMembers, offsetof(A, outputHold));
}

}  // namespace velkor

// check_restart_conditions of Corvel: its 104 discrete states in the order
// of comparison. A change of a period count or of the held sample makes the
// driver iterate again; the filter states only move with their clocks.
#include "corvel/corvel.hpp"

namespace velkor::corvel {
namespace {

constexpr DiscreteState States[] = {
    {"Demodulation_signal.count", slotOf(offsetof(Auxiliaries, demodulation.count)),
     StoredDemodulationCount, 1, true},
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"MEAN.x", slotOf(offsetof(Auxiliaries, mean.x)), StoredMeanStates, AverageLength - 1},
    {"Probe_Signal.count", slotOf(offsetof(Auxiliaries, probe.count)), StoredProbeCount, 1, true},
    {"discreteLimIntegrator.zeroOrderHold.ySample",
     slotOf(offsetof(Auxiliaries, integrator.ySample)), StoredYSample, 1, true},
};

constexpr std::int32_t countStates() {
  std::int32_t n = 0;
  for (const DiscreteState& s : States) n += s.count;
  return n;
}
static_assert(countStates() == DiscreteStateCount);

}  // namespace

void checkRestartConditions(Evaluation& e, CheckType type) {
  compareDiscreteStates(e, States, type);
  commitEventTables(e, type);
}

}  // namespace velkor::corvel

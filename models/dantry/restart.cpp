// check_restart_conditions of Dantry: its 104 discrete states in the order
// of comparison, in two parts that each pass the gate on their own (so an
// iteration notice is traced once per part). A change of a period count or
// of the held sample makes the driver iterate again; the filter states only
// move with their clocks.
#include "dantry/dantry.hpp"

namespace velkor::dantry {
namespace {

constexpr DiscreteState FirstStates[] = {
    {"AO.x", slotOf(offsetof(Auxiliaries, average.x)), StoredAverageStates, AverageLength - 1},
    {"Demodulation_signal.count", slotOf(offsetof(Auxiliaries, demodulation.count)),
     StoredDemodulationCount, 1, true},
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
};

constexpr DiscreteState LastStates[] = {
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"Probe_Signal.count", slotOf(offsetof(Auxiliaries, probe.count)), StoredProbeCount, 1, true},
    {"discreteLimIntegrator.zeroOrderHold.ySample",
     slotOf(offsetof(Auxiliaries, integrator.ySample)), StoredYSample, 1, true},
};

constexpr std::int32_t countStates() {
  std::int32_t n = 0;
  for (const DiscreteState& s : FirstStates) n += s.count;
  for (const DiscreteState& s : LastStates) n += s.count;
  return n;
}
static_assert(countStates() == DiscreteStateCount);

}  // namespace

void checkRestartConditions(Evaluation& e, CheckType type) {
  compareDiscreteStates(e, FirstStates, type);
  compareDiscreteStates(e, LastStates, type);
  commitEventTables(e, type);
}

}  // namespace velkor::dantry

// check_restart_conditions of Istrel: its three discrete states in the order
// of comparison. A change of the held sample makes the driver iterate again;
// the filter states only move with their clocks.
#include "istrel/istrel.hpp"

namespace velkor::istrel {
namespace {

constexpr DiscreteState States[] = {
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"zeroOrderHold.ySample", slotOf(offsetof(Auxiliaries, hold.value)), StoredYSample, 1, true},
};

}  // namespace

void checkRestartConditions(Evaluation& e, CheckType type) {
  compareDiscreteStates(e, States, type);
  commitEventTables(e, type);
}

}  // namespace velkor::istrel

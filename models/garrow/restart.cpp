// check_restart_conditions of Garrow: its four discrete states in the order
// of comparison. A change of the held sample makes the driver iterate again;
// the filter states only move with their clocks.
#include "garrow/garrow.hpp"

namespace velkor::garrow {
namespace {

constexpr DiscreteState States[] = {
    {"HPF.x[1]", slotOf(offsetof(Auxiliaries, hpf.state)), StoredHpfState},
    {"LPF.x[1]", slotOf(offsetof(Auxiliaries, lpf.state)), StoredLpfState},
    {"LPF_2.x[1]", slotOf(offsetof(Auxiliaries, lpf2.state)), StoredLpf2State},
    {"discreteLimIntegrator.zeroOrderHold.ySample",
     slotOf(offsetof(Auxiliaries, integrator.ySample)), StoredYSample, 1, true},
};

}  // namespace

void checkRestartConditions(Evaluation& e, CheckType type) {
  compareDiscreteStates(e, States, type);
  commitEventTables(e, type);
}

}  // namespace velkor::garrow

// Corvel's restart check on the shared default block.
#include <limits>

#include "corvel/corvel.hpp"
#include "kernel/instance_glue.hpp"

namespace velkor::corvel {

void check_restart_conditions_default(double* w, std::int32_t* iuser, CheckType type,
                                      std::int32_t initial, std::int32_t event) {
  // A negative word is taken by its magnitude; the most negative one has no
  // magnitude in range and becomes the largest word.
  std::int32_t& cleared = iuser[ClearedEachCall];
  if (cleared < 0)
    cleared = cleared == std::numeric_limits<std::int32_t>::min()
                  ? std::numeric_limits<std::int32_t>::max()
                  : -cleared;
  InstanceModelData& block = defaultInstanceData();
  block.initialFlag = initial;
  block.event = event;
  // The check reads no other vector and no demand or status word.
  std::int32_t demand = DemandAuxiliaries, computed = 0, status = QiErrOk;
  ModelCall call{demand,  computed, block.time, nullptr, nullptr, nullptr,
                 nullptr, nullptr,  nullptr,    nullptr, nullptr, w,
                 nullptr, nullptr,  iuser,      nullptr, block,   status};
  Evaluation e(call);
  compareDiscreteStates(e, DiscreteStates, type);
  commitEventTables(e, type);
}

}  // namespace velkor::corvel

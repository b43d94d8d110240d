/*
 * Binds an evaluation to one model call by reference and derives its trace flag from the run
 * settings.
 */
#include "blocks/evaluation.hpp"

#include "kernel/block_access.hpp"

namespace velkor {

Evaluation::Evaluation(ModelCall& modelCall)
    : call(modelCall), block(modelCall.block), tables{modelCall.block} {}

std::int32_t Evaluation::traceNow() const {
  const std::int32_t settings = runSettings();
  const bool tracing = (settings & TraceEvents) != 0;
  // TraceInitialEvents has no effect unless TraceEvents is set too.
  return tracing && (!atInitialisation() || (settings & TraceInitialEvents) != 0) ? 1 : 0;
}

}  // namespace velkor

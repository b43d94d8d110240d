/*
 * Evaluates an offset sine whose start is latched in a shared flag slot, updated before the same
 * call reads it.
 */
#include "blocks/sine_source.hpp"

#include "core/thread_state.hpp"
#include "core/work_arrays.hpp"
#include "kernel/sample.hpp"

namespace velkor {

double sineSource(Evaluation& e, std::int32_t reached, const SineWave& wave, double offset,
                  double startTime) {
  std::int32_t& started = e.tables.timeEventReached()[static_cast<std::size_t>(reached)];
  if (e.atInitialisation() || e.atEvent())
    TimeEventOperator(startTime, 1, e.block, e.time(), e.call.duser[EventTimeScale],
                      &e.block.signChange, &e.block.discreteChange, e.traceNow(),
                      e.block.eventPhase, &started);
  // With frequency 2 and startTime 1, time 1.25 gives pi plus the phase.
  const double argument = 6.283185307179586 * wave.frequency * (e.time() - startTime) + wave.phase;
  // A nonzero phase makes the output jump by amplitude * sin(phase) at the start.
  const double sine = started != 0 ? wave.amplitude * RememberedSine(e.call.thread, argument) : 0.0;
  return offset + sine;
}

}  // namespace velkor

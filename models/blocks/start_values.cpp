/*
 * Copies start values between a call's Y, X and W and the block's flat `startValues`. Saving
 * gathers the runs of a table into consecutive slots and restoring scatters them back, so both
 * need the same runs in the same order.
 */
#include "blocks/start_values.hpp"

namespace velkor {
namespace {

double* valuesOf(const Evaluation& e, const SavedRun& run) {
  switch (run.vector) {
    case SavedVector::Outputs:
      return e.call.y + run.first;
    case SavedVector::States:
      return e.call.x + run.first;
    // Leaves the switch for the final return.
    case SavedVector::Auxiliaries:
      break;
  }
  return e.call.w + run.first;
}

}  // namespace

void saveStartValues(Evaluation& e, std::span<const SavedRun> runs) {
  double* saved = e.tables.startValues().data();
  for (const SavedRun& run : runs) {
    const double* values = valuesOf(e, run);
    for (std::int32_t k = 0; k < run.count; ++k) *saved++ = values[k];
  }
}

void restoreStartValues(Evaluation& e, std::span<const SavedRun> runs) {
  const double* saved = e.tables.startValues().data();
  for (const SavedRun& run : runs) {
    double* values = valuesOf(e, run);
    for (std::int32_t k = 0; k < run.count; ++k) values[k] = *saved++;
  }
}

}  // namespace velkor

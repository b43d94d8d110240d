/*
 * Stores each relation's crossing value before its handler runs, then returns the truth value,
 * which for scaled relations comes from the stored state.
 */
#include "blocks/relation.hpp"

#include <cmath>

#include "kernel/relations.hpp"

namespace velkor {

bool relation(Evaluation& e, const RelationText& r, double lhs, double rhs, Side side) {
  e.tables.crossingValue()[r.number - 1] = lhs - rhs;
  const std::int32_t crossingOnly = e.call.demandLevel == DemandCrossings ? 1 : 0;
  return InstanceRelation(e.block, r.expression, r.crossing, e.call.z, r.number, crossingOnly,
                          e.time(), e.runSettings(), static_cast<std::int32_t>(side), 0) != 0;
}

bool scaledRelation(Evaluation& e, const RelationText& r, double lhs, double rhs, Side side) {
  const std::size_t i = static_cast<std::size_t>(r.number);
  e.tables.crossingValue()[i - 1] = lhs - rhs;
  // The nominal never falls below 1: lhs -250 gives 250, lhs 0.2 gives 1.
  e.tables.relationNominal()[i - 1] = std::fmax(std::fabs(lhs), 1.0);
  // Between events the handler is skipped, so the state returned below stays as it was.
  if (e.atEvent())
    InstanceScaledRelation(e.block, r.expression, r.crossing, r.number, e.runSettings(),
                           static_cast<std::int32_t>(side), 0);
  // Relation 3 owns z[4] and z[5].
  double* z = e.call.z + 2 * (i - 1);
  z[0] = e.tables.crossingValue()[i - 1] - e.tables.relationEpsilon()[i - 1];
  z[1] = z[0];
  e.tables.relationEvaluated()[i] = 1;
  return e.tables.relationState()[i] != 0;
}

}  // namespace velkor

/*
 * Clamps a value through two numbered relations and reports limits that cross. limitValue returns
 * as soon as the upper relation holds, so at most one limit applies per call.
 */
#include "blocks/limiter.hpp"

#include <cmath>

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "modelica/strings.hpp"

namespace velkor {

namespace {

void recordNominal(Evaluation& e, const RelationText& r, double u, Nominal nominal) {
  // Relation numbers count from 1 and the table from 0, so number 5 writes entry 4. A u of -3
  // records 3, and -0.2 records the floor of 1.
  if (nominal == Nominal::Recorded)
    e.tables.relationNominal()[static_cast<std::size_t>(r.number) - 1] =
        std::fmax(std::fabs(u), 1.0);
}

}  // namespace

double limitValue(Evaluation& e, const LimiterRelations& relations, double u, double uMax,
                  double uMin, Nominal nominal) {
  recordNominal(e, relations.above, u, nominal);
  if (relation(e, relations.above, u, uMax, Side::Above)) return uMax;
  // A value above uMax has already returned, which leaves the lower relation's nominal entry as it
  // was.
  recordNominal(e, relations.below, u, nominal);
  if (relation(e, relations.below, u, uMin, Side::Below)) return uMin;
  return u;
}

void assertLimitsConsistent(double uMax, double uMin, const char* conditionText) {
  if (!(uMax >= uMin)) {
    // The generated code forms String(uMin) before String(uMax).
    const char* lower = RealToStringDefaultDigits(uMin, 1, 0);
    const char* upper = RealToStringDefaultDigits(uMax, 1, 0);
    const char* message = StringConcat(
        StringConcat(
            StringConcat(
                StringConcat("Limiter: Limits must be consistent. However, uMax (=", upper),
                ") < uMin (="),
            lower),
        ")");
    RuntimeAssert(0, conditionText, message);
  }
  ResetMarksAndStack();
}

}  // namespace velkor

#include "blocks/limiter.hpp"

#include "core/error_report.hpp"
#include "core/messages.hpp"
#include "modelica/strings.hpp"

namespace velkor {

double limitValue(Evaluation& e, const LimiterRelations& relations, double u, double uMax,
                  double uMin) {
  if (relation(e, relations.above, u, uMax, Side::Above)) return uMax;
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

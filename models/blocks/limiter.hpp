// The limiter of the controllers: a value held inside [uMin, uMax] by two
// relations, and the consistency check of its limits at initialisation.
#pragma once

#include "blocks/evaluation.hpp"
#include "blocks/relation.hpp"

namespace velkor {

// The limiter's two relations: u > uMax, and u < uMin (evaluated only when
// the first is false).
struct LimiterRelations {
  RelationText above;
  RelationText below;
};

// Whether a relation of the limiter records max(|u|, 1) as its nominal scale
// before it is evaluated (some models keep it for their relations; nothing
// reads it back).
enum class Nominal { Kept, Recorded };

// uMax when u > uMax, else uMin when u < uMin, else u.
double limitValue(Evaluation& e, const LimiterRelations& relations, double u, double uMax,
                  double uMin, Nominal nominal = Nominal::Kept);

// When uMax >= uMin fails (NaN included): the model error
// "Limiter: Limits must be consistent. However, uMax (=<uMax>) < uMin
// (=<uMin>)" with the failed condition `conditionText`; does not return then.
// Releases the scratch memory of the message either way.
void assertLimitsConsistent(double uMax, double uMin, const char* conditionText);

}  // namespace velkor

// Relation handlers: hysteresis around zero, the event-start memory that
// recognises a relation returning to its value within one event, and the
// crossing functions that locate the next state event.
#include "kernel/relations.hpp"

#include <algorithm>
#include <cmath>

#include "core/c_locale.hpp"
#include "core/messages.hpp"
#include "core/work_arrays.hpp"
#include "kernel/block_access.hpp"
#include "kernel/event_log.hpp"

namespace velkor {
namespace {

constexpr double FirstEpsilonFactor = 1e-6;  // epsilon of a relation far from zero
constexpr double FarFromZero = 100;          // in units of the default epsilon
constexpr double EpsilonGrowth = 10;
constexpr std::int32_t KeepLowBits = 0xF;
constexpr std::int32_t SavedBits = RelationSavedValue | RelationSavedAway | RelationSaved;

std::int32_t valueOf(std::int32_t state) { return state & RelationValue; }

double signedBy(bool upper, double e) { return upper ? -e : e; }

bool messagesWanted() { return MessageWanted(MessageKind::Information); }

void reportRelation(const char* expression, const char* crossing, std::int32_t v, double x) {
  if (messagesWanted()) {
    char line[1008];
    CLocaleSnprintf(line, sizeof line, "Expression %.400s became %s ( %.400s = %g )",
                    NullToEmpty(expression), v ? "true" : "false", NullToEmpty(crossing), x);
    RuntimeMessage(line);
  }
  EventLogWrite(EventLogDetail, 0.0, EventKindRelation, expression, v, 0.0);
}

// The epsilon of a relation that changed (or is initialised): it keeps its
// size, and grows while the relation chatters late in an event.
void changedEpsilon(const char* expression, double* eps, double signedDefault, double d, double x,
                    bool upper, std::int32_t evaluated, double bound, std::int32_t iterationAbove5,
                    std::int32_t flags) {
  if (evaluated) {
    double e;
    if (std::fabs(x) < bound && iterationAbove5) {
      e = std::min(std::max(d, bound), std::max(d, EpsilonGrowth * std::fabs(*eps)));
      if (e > d && hasBits(flags, TraceEvents) && messagesWanted()) {
        char line[1008];
        CLocaleSnprintf(line, sizeof line, "Warning: Event epsilon of %.400s increased to %g.\n",
                        NullToEmpty(expression), e);
        RuntimeMessage(line);
      }
    } else {
      e = std::max(std::fabs(*eps), d);
    }
    *eps = signedBy(upper, e);
  } else {
    *eps = FarFromZero * d > std::fabs(x) ? signedDefault : signedDefault * FirstEpsilonFactor;
  }
}

bool reportInitialisation(std::int32_t initial, std::int32_t flags, std::int32_t evaluated,
                          std::int32_t state, std::int32_t v) {
  return hasBits(flags, TraceEvents) && (initial == 0 || (hasBits(flags, TraceInitialEvents) &&
                                                          (evaluated == 0 || valueOf(state) != v)));
}

// Epsilon of a relation that kept its value at its first evaluation in an
// event: the default near zero, a tiny one far from it.
void keptEpsilon(double* eps, double signedDefault, double d, double x, double bound) {
  const double ax = std::fabs(x);
  if (d > ax) {
    *eps = signedDefault;
  } else if (ax > bound && ax > FarFromZero * d) {
    *eps = signedDefault * FirstEpsilonFactor;
  }
}

}  // namespace

std::int32_t EvaluateRelation(const char* expression, const char* crossing, std::int32_t* state,
                              double* eps, double* signedDefault, double defaultEpsilon, double x,
                              double* zPair, std::int32_t initial, std::int32_t event,
                              std::int32_t crossingOnly, std::int32_t flags, std::int32_t* changed,
                              std::int32_t less, std::int32_t negate, std::int32_t* evaluated,
                              double bound, std::int32_t iterationAbove5, double /*time*/,
                              std::int32_t firstIteration, std::int32_t number) {
  const double d = defaultEpsilon;
  const double ax = std::fabs(x);
  const bool away = ax > RelationAwayThreshold;

  // Inside the hysteresis band the relation is judged against its epsilon.
  const double h =
      (*evaluated && (event || initial) && hasBits(*state, RelationAway)) ? x - *eps : x;
  std::int32_t v = less ? (h < 0) : (h > 0);
  const bool upper = v != less;

  if (hasBits(flags, TraceEvents)) EventLogRegisterRelation(number, expression, crossing);

  // Remember the value at the start of the event, to see a return to it.
  std::int32_t saved = 0;
  if (firstIteration && event) {
    if (*evaluated == 0 && initial == 0) {
      *state =
          (*state & KeepLowBits) | (*state & (RelationValue | RelationAway)) << 4 | RelationSaved;
    }
    if (initial == 0) saved = *state & SavedBits;
  }
  if (event || initial) *signedDefault = signedBy(upper, d);
  if (negate == 1) v = !v;

  if (crossingOnly && !hasBits(*state, RelationAway | RelationCrossingOnly)) {
    if (valueOf(*state) != v) {
      *state |= RelationCrossingOnly;
    } else if (away) {
      *state = v | RelationAway;
      *eps = *signedDefault = signedBy(upper, d);
    }
  }

  const bool change = event && (hasBits(*state, RelationAway) || away) && v != valueOf(*state);
  if (change || initial) {
    if (change && !initial) *changed = 1;
    changedEpsilon(expression, eps, *signedDefault, d, x, upper, *evaluated, bound, iterationAbove5,
                   flags);
    if (reportInitialisation(initial, flags, *evaluated, *state, v)) {
      reportRelation(expression, crossing, v, x);
    }
    *state = *evaluated ? (*state & RelationAway) | v : v;
    if (away) *state |= RelationAway;
  } else {
    // Back at the value the event started with: that is a change too.
    if (hasBits(saved, RelationSaved) && (hasBits(saved, RelationSavedAway) || away) &&
        v != (saved & RelationSavedValue) >> 4) {
      reportRelation(expression, crossing, v, x);
      *changed = 1;
      saved = 0;
    }
    if (*evaluated == 0 && event) {
      if (!away) *state &= RelationValue;
      keptEpsilon(eps, *signedDefault, d, x, bound);
    }
    if (!hasBits(*state, RelationAway)) *state = event ? v : (*state & RelationCrossingOnly) | v;
    *state |= saved;
  }

  // Both crossing functions are positive while the relation keeps its value
  // and reach zero at the edge of the band on the side towards a change.
  *evaluated = 1;
  double z = IdleCrossingValue;
  if (hasBits(*state, RelationAway)) {
    z = valueOf(*state) == (less == negate) ? std::fabs(*eps) + x : std::fabs(*eps) - x;
  }
  zPair[0] = z;
  zPair[1] = z;
  return valueOf(*state);
}

void EvaluateScaledRelation(const char* expression, const char* crossing, std::int32_t* state,
                            double* eps, double* signedDefault, double defaultEpsilon, double x,
                            std::int32_t initial, std::int32_t flags, std::int32_t* signChange,
                            std::int32_t* discreteChange, std::int32_t less, std::int32_t negate,
                            std::int32_t evaluated, double bound, std::int32_t iterationAbove5,
                            std::int32_t number) {
  const double d = defaultEpsilon;
  if (hasBits(flags, TraceEvents)) EventLogRegisterRelation(number, expression, crossing);

  const double h = evaluated ? x - *eps : x;
  std::int32_t v = less ? (h < 0) : (h > 0);
  const bool upper = v != less;
  *signedDefault = signedBy(upper, d);
  if (negate == 1) v = !v;

  if (*state == v && !initial) {
    if (!evaluated) keptEpsilon(eps, *signedDefault, d, x, bound);
  } else {
    if (*state != v && !initial) {
      *signChange = 1;
      if (discreteChange) *discreteChange = 1;
    }
    changedEpsilon(expression, eps, *signedDefault, d, x, upper, evaluated, bound, iterationAbove5,
                   flags);
    if (reportInitialisation(initial, flags, evaluated, *state, v)) {
      reportRelation(expression, crossing, v, x);
    }
  }
  *state = v;
}

void EvaluateRoundingEvent(const char* expression, double (*rounding)(double), double unrounded,
                           double* stored, double* defaultSlot, double defaultEpsilon, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t initial, std::int32_t flags,
                           std::int32_t* changed, std::int32_t, double, std::int32_t,
                           std::int32_t number) {
  if (hasBits(flags, TraceEvents)) EventLogRegisterRelation(number, expression, "");
  const double n = rounding(unrounded);
  *defaultSlot = defaultEpsilon;
  if (n != *stored) {
    if (!initial) *changed = 1;
    if (traceThisCall(flags, initial)) {
      if (messagesWanted()) {
        char line[1008];
        CLocaleSnprintf(line, sizeof line, "Expression %.400s became %g ( unrounded = %.12g )",
                        NullToEmpty(expression), n, unrounded);
        RuntimeMessage(line);
      }
      EventLogWrite(EventLogDetail, 0.0, EventKindRelation, expression, 2, n);
    }
  }
  *stored = n;
}

std::int32_t InstanceRelation(InstanceModelData& block, const char* expression,
                              const char* crossing, double* z, std::int32_t i,
                              std::int32_t crossingOnly, double /*time*/, std::int32_t flags,
                              std::int32_t less, std::int32_t negate) {
  BlockTables t = tablesOf(block);
  std::int32_t changed = 0;
  const std::size_t k = static_cast<std::size_t>(i - 1);
  const std::int32_t value =
      EvaluateRelation(expression, crossing, &t.relationState[k + 1], &t.relationEpsilon[k],
                       &t.signedDefaultEpsilon[k], block.defaultEpsilon, t.crossingValue[k],
                       &z[2 * k], block.initialFlag, block.event, crossingOnly, flags, &changed,
                       less, negate, &t.relationEvaluated[k + 1], RelationEpsilonBound,
                       block.eventIteration > 5, block.time, block.eventIteration == 1, i);
  if (changed) {
    block.signChange = 1;
    block.relationChanged = 1;
  }
  return value;
}

void InstanceScaledRelation(InstanceModelData& block, const char* expression, const char* crossing,
                            std::int32_t i, std::int32_t flags, std::int32_t less,
                            std::int32_t negate) {
  BlockTables t = tablesOf(block);
  const std::size_t k = static_cast<std::size_t>(i - 1);
  const double nominal = t.relationNominal[k];
  EvaluateScaledRelation(expression, crossing, &t.relationState[k + 1], &t.relationEpsilon[k],
                         &t.signedDefaultEpsilon[k], block.defaultEpsilon * nominal,
                         t.crossingValue[k], block.initialFlag, flags, &block.signChange,
                         &block.discreteChange, less, negate, t.relationEvaluated[k + 1],
                         RelationEpsilonBound * nominal, block.eventIteration > 5, i);
}

}  // namespace velkor

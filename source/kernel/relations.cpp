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
// The saved bits stand this far above the bits they save.
constexpr int SavedShift = 4;
static_assert((RelationValue << SavedShift) == RelationSavedValue &&
              (RelationAway << SavedShift) == RelationSavedAway);
// After this many iterations of an event, a relation that still changes
// near zero has its epsilon grown.
constexpr std::int32_t LateIterationAfter = 5;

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
  EventLogWrite(EventLogDetail, 0.0, EventKindRelation, expression,
                v ? RelationDetailTrue : RelationDetailFalse, 0.0);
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

// The words of one evaluation of `EvaluateRelation`. `evaluated` is the mark
// as it was before this evaluation; v the relation's new value (negate
// applied) and `upper` the side of zero on which the crossing value lies.
struct RelationStep {
  const char* expression;
  const char* crossing;
  std::int32_t* state;
  double* eps;
  double* signedDefault;
  double d;  // the default epsilon
  double x;
  bool away;  // |x| beyond the away threshold
  bool upper;
  std::int32_t v;
  std::int32_t initial, event, flags, evaluated;
  double bound;
  std::int32_t iterationAbove5;
};

// At the first evaluation of an event, the value and the away bit are saved
// in the state word, so that a return to them within the event is seen as a
// change. Returns the saved bits that this evaluation judges by.
std::int32_t rememberEventStart(const RelationStep& r, std::int32_t firstIteration) {
  if (!firstIteration || !r.event) return 0;
  std::int32_t& state = *r.state;
  if (r.evaluated == 0 && r.initial == 0) {
    state = (state & KeepLowBits) | (state & (RelationValue | RelationAway)) << SavedShift |
            RelationSaved;
  }
  return r.initial == 0 ? state & SavedBits : 0;
}

// A crossing-function-only evaluation of a relation without hysteresis: it
// notes a different value, or turns hysteresis on once far from zero.
void judgeCrossingOnly(const RelationStep& r) {
  std::int32_t& state = *r.state;
  if (hasBits(state, RelationAway | RelationCrossingOnly)) return;
  if (valueOf(state) != r.v) {
    state |= RelationCrossingOnly;
  } else if (r.away) {
    state = r.v | RelationAway;
    *r.eps = *r.signedDefault = signedBy(r.upper, r.d);
  }
}

// The relation takes its new value (a change, or an initial evaluation).
void takeValue(const RelationStep& r) {
  changedEpsilon(r.expression, r.eps, *r.signedDefault, r.d, r.x, r.upper, r.evaluated, r.bound,
                 r.iterationAbove5, r.flags);
  if (reportInitialisation(r.initial, r.flags, r.evaluated, *r.state, r.v)) {
    reportRelation(r.expression, r.crossing, r.v, r.x);
  }
  std::int32_t& state = *r.state;
  state = r.evaluated ? (state & RelationAway) | r.v : r.v;
  if (r.away) state |= RelationAway;
}

// The relation keeps its value, unless it is back at the value the event
// started with: that is a change too.
void keepValue(const RelationStep& r, std::int32_t saved, std::int32_t* changed) {
  std::int32_t& state = *r.state;
  if (hasBits(saved, RelationSaved) && (hasBits(saved, RelationSavedAway) || r.away) &&
      r.v != (saved & RelationSavedValue) >> SavedShift) {
    reportRelation(r.expression, r.crossing, r.v, r.x);
    *changed = 1;
    saved = 0;
  }
  if (r.evaluated == 0 && r.event) {
    if (!r.away) state &= RelationValue;
    keptEpsilon(r.eps, *r.signedDefault, r.d, r.x, r.bound);
  }
  if (!hasBits(state, RelationAway)) state = r.event ? r.v : (state & RelationCrossingOnly) | r.v;
  state |= saved;
}

// Both crossing functions are positive while the relation keeps its value
// and reach zero at the edge of the band on the side towards a change; a
// relation without hysteresis holds the idle value and signals no event.
void setCrossingPair(std::int32_t state, double eps, double x, std::int32_t less,
                     std::int32_t negate, double* zPair) {
  double z = IdleCrossingValue;
  if (hasBits(state, RelationAway)) {
    z = valueOf(state) == (less == negate) ? std::fabs(eps) + x : std::fabs(eps) - x;
  }
  zPair[0] = z;
  zPair[1] = z;
}

}  // namespace

std::int32_t EvaluateRelation(const char* expression, const char* crossing, std::int32_t* state,
                              double* eps, double* signedDefault, double defaultEpsilon, double x,
                              double* zPair, std::int32_t initial, std::int32_t event,
                              std::int32_t crossingOnly, std::int32_t flags, std::int32_t* changed,
                              std::int32_t less, std::int32_t negate, std::int32_t* evaluated,
                              double bound, std::int32_t iterationAbove5, double /*time*/,
                              std::int32_t firstIteration, std::int32_t number) {
  // Inside the hysteresis band the relation is judged against its epsilon.
  const double h =
      (*evaluated && (event || initial) && hasBits(*state, RelationAway)) ? x - *eps : x;
  std::int32_t v = less ? (h < 0) : (h > 0);
  RelationStep r{.expression = expression,
                 .crossing = crossing,
                 .state = state,
                 .eps = eps,
                 .signedDefault = signedDefault,
                 .d = defaultEpsilon,
                 .x = x,
                 .away = std::fabs(x) > RelationAwayThreshold,
                 .upper = v != less,
                 .v = 0,
                 .initial = initial,
                 .event = event,
                 .flags = flags,
                 .evaluated = *evaluated,
                 .bound = bound,
                 .iterationAbove5 = iterationAbove5};

  if (hasBits(flags, TraceEvents)) EventLogRegisterRelation(number, expression, crossing);
  const std::int32_t saved = rememberEventStart(r, firstIteration);
  if (event || initial) *signedDefault = signedBy(r.upper, r.d);
  if (negate == 1) v = !v;
  r.v = v;

  if (crossingOnly) judgeCrossingOnly(r);
  const bool change = event && (hasBits(*state, RelationAway) || r.away) && v != valueOf(*state);
  if (change || initial) {
    if (change && !initial) *changed = 1;
    takeValue(r);
  } else {
    keepValue(r, saved, changed);
  }

  *evaluated = 1;
  setCrossingPair(*state, *eps, x, less, negate, zPair);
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
      EventLogWrite(EventLogDetail, 0.0, EventKindRelation, expression, RelationDetailValue, n);
    }
  }
  *stored = n;
}

namespace {

// The tables a relation of a block reads and writes.
struct RelationTables {
  std::span<double> crossingValue, signedDefaultEpsilon, relationEpsilon, relationNominal;
  std::span<std::int32_t> relationEvaluated, relationState;
};

RelationTables relationTablesOf(InstanceModelData& block) {
  const TableLayout& l = modelTableLayout();
  return {tableAt<double>(block, l.crossingValue),
          tableAt<double>(block, l.signedDefaultEpsilon),
          tableAt<double>(block, l.relationEpsilon),
          tableAt<double>(block, l.relationNominal),
          tableAt<std::int32_t>(block, l.relationEvaluated),
          tableAt<std::int32_t>(block, l.relationState)};
}

}  // namespace

std::int32_t InstanceRelation(InstanceModelData& block, const char* expression,
                              const char* crossing, double* z, std::int32_t i,
                              std::int32_t crossingOnly, double /*time*/, std::int32_t flags,
                              std::int32_t less, std::int32_t negate) {
  const RelationTables t = relationTablesOf(block);
  std::int32_t changed = 0;
  const std::size_t k = static_cast<std::size_t>(i - 1);
  const std::int32_t value = EvaluateRelation(
      expression, crossing, &t.relationState[k + 1], &t.relationEpsilon[k],
      &t.signedDefaultEpsilon[k], block.defaultEpsilon, t.crossingValue[k], &z[2 * k],
      block.initialFlag, block.event, crossingOnly, flags, &changed, less, negate,
      &t.relationEvaluated[k + 1], RelationEpsilonBound, block.eventIteration > LateIterationAfter,
      block.time, block.eventIteration == 1, i);
  if (changed) {
    block.signChange = 1;
    block.relationChanged = 1;
  }
  return value;
}

void InstanceScaledRelation(InstanceModelData& block, const char* expression, const char* crossing,
                            std::int32_t i, std::int32_t flags, std::int32_t less,
                            std::int32_t negate) {
  const RelationTables t = relationTablesOf(block);
  const std::size_t k = static_cast<std::size_t>(i - 1);
  const double nominal = t.relationNominal[k];
  EvaluateScaledRelation(expression, crossing, &t.relationState[k + 1], &t.relationEpsilon[k],
                         &t.signedDefaultEpsilon[k], block.defaultEpsilon * nominal,
                         t.crossingValue[k], block.initialFlag, flags, &block.signChange,
                         &block.discreteChange, less, negate, t.relationEvaluated[k + 1],
                         RelationEpsilonBound * nominal, block.eventIteration > LateIterationAfter,
                         i);
}

}  // namespace velkor

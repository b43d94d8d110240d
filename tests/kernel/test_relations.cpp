// Relation handlers: hysteresis, event-start memory, crossing functions,
// growing epsilons, rounding events and scaled relations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.hpp"
#include "kernel/relations.hpp"

namespace velkor::testing {
namespace {

constexpr double D = 1e-10;  // the default epsilon

// One relation x > 0 and its words, as the block would hold them.
struct Relation {
  std::int32_t state = 0;
  double eps = 0;
  double signedDefault = 0;
  double z[2] = {};
  std::int32_t changed = 0;
  std::int32_t evaluated = 0;

  std::int32_t evaluate(double x, std::int32_t initial, std::int32_t event,
                        std::int32_t crossingOnly = 0, std::int32_t flags = 0,
                        std::int32_t iterationAbove5 = 0, std::int32_t firstIteration = 1) {
    return EvaluateRelation("x > 0", "x", &state, &eps, &signedDefault, D, x, z, initial, event,
                            crossingOnly, flags, &changed, 0, 0, &evaluated, RelationEpsilonBound,
                            iterationAbove5, 0.0, firstIteration, 1);
  }
};

TEST(Relation, InitialEvaluationFarFromZeroActivatesHysteresis) {
  Relation r;
  EXPECT_EQ(r.evaluate(5, 1, 1), 1);
  EXPECT_EQ(r.state, RelationValue | RelationAway);
  EXPECT_EQ(r.changed, 0);  // never at initialisation
  // 5 >= 100 * default: the first epsilon is 1e-6 of the signed default.
  EXPECT_DOUBLE_EQ(r.eps, -1e-16);
  EXPECT_EQ(r.z[0], std::fabs(r.eps) + 5);
  EXPECT_EQ(r.z[1], r.z[0]);
}

// Near zero a relation has no hysteresis and holds the idle crossing value:
// first evaluated there, or back there, with its value kept, at the first
// evaluation of a later event.
TEST(Relation, NearZeroItSignalsNoStateEvent) {
  Relation r;
  EXPECT_EQ(r.evaluate(0.05, 1, 1), 1);
  EXPECT_EQ(r.state, RelationValue);
  EXPECT_EQ(r.z[0], 0.1);
  EXPECT_EQ(r.z[1], 0.1);

  Relation back;
  back.evaluate(5, 1, 1);
  back.evaluated = 0;  // a new event
  EXPECT_EQ(back.evaluate(0.05, 0, 1), 1);
  EXPECT_EQ(back.changed, 0);
  EXPECT_FALSE(back.state & RelationAway);
  EXPECT_EQ(back.z[0], 0.1);
  EXPECT_EQ(back.z[1], 0.1);
}

// A relation far from zero at its first evaluation in a later event follows
// the sign of x, whether it was away from zero before or jumps past the
// away threshold within this event.
TEST(Relation, ChangeAtTheFirstEvaluationOfALaterEvent) {
  for (const double before : {5.0, 0.05}) {
    SCOPED_TRACE(before);
    Relation r;
    r.evaluate(before, 1, 1);
    r.evaluated = 0;  // cleared by the driver at the start of the event
    EXPECT_EQ(r.evaluate(-5, 0, 1), 0);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.state, RelationAway);
    EXPECT_DOUBLE_EQ(r.eps, 1e-16);
    // Value 0 now differs from (less == negate): the pair is |eps| - x.
    EXPECT_EQ(r.z[0], std::fabs(r.eps) + 5);
    EXPECT_EQ(r.evaluated, 1);
  }
}

TEST(Relation, OutsideEventsTheValueHoldsAndTheCrossingFunctionsMove) {
  Relation r;
  r.evaluate(5, 1, 1);
  EXPECT_EQ(r.evaluate(-2, 0, 0), 1);
  EXPECT_EQ(r.changed, 0);
  // Still true, so the crossing function has passed through zero.
  EXPECT_LT(r.z[0], 0);
  EXPECT_EQ(r.z[0], std::fabs(r.eps) - 2);
}

TEST(Relation, CrossingOnlyEvaluationsNeverReportAChange) {
  Relation away;
  away.evaluate(5, 1, 1);
  EXPECT_EQ(away.evaluate(-5, 0, 0, 1), 1);  // away from zero: keeps its value
  EXPECT_EQ(away.changed, 0);

  Relation near;
  near.evaluate(0.05, 1, 1);
  EXPECT_EQ(near.evaluate(-0.05, 0, 0, 1), 0);  // near zero: follows the sign
  EXPECT_EQ(near.changed, 0);
  EXPECT_TRUE(near.state & RelationCrossingOnly);
}

TEST(Relation, ChatteringLateInAnEventGrowsTheEpsilonTenfoldUpToTheBound) {
  Relation r;
  r.state = RelationValue | RelationAway;
  r.eps = -D;
  r.evaluated = 1;
  Messages messages;
  double expected = D;
  double x = -5e-5;
  for (int change = 1; change <= 6; ++change) {
    SCOPED_TRACE(change);
    r.changed = 0;
    r.evaluate(x, 0, 1, 0, TraceEvents, 1, 0);
    expected = std::fmin(10 * expected, RelationEpsilonBound);
    EXPECT_EQ(r.changed, 1);
    EXPECT_NEAR(std::fabs(r.eps), expected, expected * 1e-12);
    x = -x;
  }
  EXPECT_EQ(messages.count("Warning: Event epsilon of x > 0 increased to "), 6);
  EXPECT_TRUE(messages.contains("Warning: Event epsilon of x > 0 increased to 1e-09.\n"));
  // With the band as wide as the bound, the chatter is absorbed.
  r.changed = 0;
  r.evaluate(x, 0, 1, 0, 0, 1, 0);
  EXPECT_EQ(r.changed, 0);
}

TEST(Relation, ReportsTheChangeWhenTracing) {
  Relation r;
  r.evaluate(5, 1, 1);
  r.evaluated = 0;
  Messages messages;
  r.evaluate(-5, 0, 1, 0, TraceEvents);
  EXPECT_TRUE(messages.contains("Expression x > 0 became false ( x = -5 )"));
}

// The four relation operators, far from zero: the value is the operator's,
// and both crossing functions measure the distance to the far edge of the
// epsilon band, so they turn negative once x has passed to the other side
// without an event.
TEST(Relation, CrossingPairPointsTowardsTheChangeForEveryOperator) {
  struct Case {
    const char* name;
    std::int32_t less, negate;
    bool (*holds)(double);
  };
  const Case cases[] = {
      {"x > 0", 0, 0, [](double x) { return x > 0; }},
      {"x < 0", 1, 0, [](double x) { return x < 0; }},
      {"x <= 0", 0, 1, [](double x) { return x <= 0; }},
      {"x >= 0", 1, 1, [](double x) { return x >= 0; }},
  };
  for (const Case& c : cases) {
    for (const double x : {5.0, -5.0}) {
      SCOPED_TRACE(std::string(c.name) + (x > 0 ? " at 5" : " at -5"));
      std::int32_t state = 0, changed = 0, evaluated = 0;
      double eps = 0, signedDefault = 0, z[2] = {};
      const auto evaluate = [&](double at, std::int32_t initial, std::int32_t event) {
        return EvaluateRelation(c.name, "x", &state, &eps, &signedDefault, D, at, z, initial, event,
                                0, 0, &changed, c.less, c.negate, &evaluated, RelationEpsilonBound,
                                0, 0.0, 1, 1);
      };
      EXPECT_EQ(evaluate(x, 1, 1), c.holds(x) ? 1 : 0);
      EXPECT_EQ(z[0], std::fabs(eps) + std::fabs(x));
      EXPECT_EQ(z[1], z[0]);
      EXPECT_EQ(evaluate(-x, 0, 0), c.holds(x) ? 1 : 0);  // held outside events
      EXPECT_EQ(z[0], std::fabs(eps) - std::fabs(x));
      EXPECT_EQ(changed, 0);
    }
  }
}

// A relation that is back, in the first iteration of an event, at the value
// it had when the event started has changed during the event.
TEST(Relation, ReturnToTheValueAtTheStartOfTheEventIsAChange) {
  struct Case {
    const char* name;
    std::int32_t state;  // before: value 0, with the event-start memory
    double x;
    std::int32_t firstIteration;
    std::int32_t changed;
    std::int32_t stateAfter;
  };
  const std::int32_t startedTrue = RelationSaved | RelationSavedValue;
  const Case cases[] = {
      {"far from zero", startedTrue, -5, 1, 1, 0},
      {"near zero, started near zero", startedTrue, -0.05, 1, 0, startedTrue},
      {"near zero, started away", startedTrue | RelationSavedAway, -0.05, 1, 1, 0},
      {"same value as at the start", RelationSaved, -5, 1, 0, RelationSaved},
      {"after the first iteration", startedTrue, -5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relation r;
    r.state = c.state;
    r.evaluated = 1;  // evaluated already in this event
    Messages messages;
    EXPECT_EQ(r.evaluate(c.x, 0, 1, 0, TraceEvents, 0, c.firstIteration), 0);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.state, c.stateAfter);
    EXPECT_EQ(messages.count("Expression x > 0 became false"), c.changed);
  }
}

// The event-start memory speaks in the first iteration of an event only. A
// relation near zero follows x silently at the event's first evaluation;
// evaluated again in the same iteration (an event call without preparation,
// after the host set new inputs), now far from zero, it no longer has the
// value the event started with: a change, which the block is told of.
TEST(Relation, BlockMarksAReturnFromTheEventStartInTheFirstIterationOnly) {
  for (const std::int32_t iteration : {1, 2}) {
    SCOPED_TRACE(iteration);
    Instance m(fixture::Events);
    InstanceModelData& b = *m.block;
    BlockTables t = m.tables();
    const auto evaluate = [&](double x) {
      t.crossingValue[0] = x;
      b.signChange = b.relationChanged = 0;
      return InstanceRelation(b, "u > level", "u - level", m.z, 1, 0, 0, 0, 0, 0);
    };
    b.defaultEpsilon = D;
    b.event = 1;
    b.eventIteration = 1;
    b.initialFlag = 1;
    EXPECT_EQ(evaluate(0.05), 1);

    b.initialFlag = 0;
    t.relationEvaluated[1] = 0;  // a new event
    EXPECT_EQ(evaluate(-0.05), 0);
    EXPECT_EQ(b.signChange, 0);  // near zero: no change is seen

    b.eventIteration = iteration;
    EXPECT_EQ(evaluate(-5), 0);
    EXPECT_EQ(b.signChange, iteration == 1 ? 1 : 0);
    EXPECT_EQ(b.relationChanged, iteration == 1 ? 1 : 0);
  }
}

TEST(RoundingEvent, ChangeOfTheRoundedValue) {
  for (const std::int32_t initial : {0, 1}) {
    SCOPED_TRACE(initial);
    double stored = 2;
    double slot = 0;
    std::int32_t changed = 0;
    EvaluateRoundingEvent("integer(u)", std::floor, 2.999, &stored, &slot, D, 0, 1, 0, initial, 0,
                          &changed, 1, RelationEpsilonBound, 0, 3);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(slot, D);
    EvaluateRoundingEvent("integer(u)", std::floor, 3.0, &stored, &slot, D, 0, 1, 0, initial, 0,
                          &changed, 1, RelationEpsilonBound, 0, 3);
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(changed, initial ? 0 : 1);
  }
}

TEST(ScaledRelation, EpsilonAndBoundScaleWithTheNominal) {
  Instance m(fixture::ScaledAndRounding);
  InstanceModelData& b = *m.block;
  BlockTables t = m.tables();
  b.defaultEpsilon = D;
  b.initialFlag = 1;
  t.crossingValue[1] = 1000;
  t.relationNominal[1] = 1000;
  InstanceScaledRelation(b, "u > p1", "u - p1", 2, 0, 0, 0);
  EXPECT_EQ(t.relationState[2], 1);
  EXPECT_NEAR(t.signedDefaultEpsilon[1], -1e-7, 1e-20);
  EXPECT_EQ(b.signChange, 0);  // no change is reported while initialising

  // Evaluated again in the event, it is judged against its epsilon: inside
  // the band a true relation stays true.
  b.initialFlag = 0;
  t.relationEvaluated[2] = 1;
  t.relationEpsilon[1] = -0.05;
  t.crossingValue[1] = -0.01;
  InstanceScaledRelation(b, "u > p1", "u - p1", 2, 0, 0, 0);
  EXPECT_EQ(t.relationState[2], 1);
  EXPECT_EQ(b.signChange, 0);

  // Chatter late in an event: the epsilon grows to 1e-4 times the nominal.
  b.eventIteration = 6;
  t.relationEpsilon[1] = -0.05;
  t.crossingValue[1] = -0.06;
  InstanceScaledRelation(b, "u > p1", "u - p1", 2, 0, 0, 0);
  EXPECT_EQ(t.relationState[2], 0);
  EXPECT_EQ(b.signChange, 1);
  EXPECT_EQ(b.discreteChange, 1);
  EXPECT_EQ(b.relationChanged, 0);
  EXPECT_NEAR(t.relationEpsilon[1], 0.1, 1e-15);
}

}  // namespace
}  // namespace velkor::testing

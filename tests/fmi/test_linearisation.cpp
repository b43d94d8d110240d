// Directional derivatives from the model's own linearisation, through the
// unit FixtureLinear: in its scenario Linearised the model answers the
// request in its block with the exact Jacobians of
//   der(x) = -x + 2 v + 3 u       y  = 4 x - v + u / 2
//   der(v) = x v - u^2            y2 = x u + v^2
//                                 y3 = x - 3 v u
// (a model error wherever x > p1). The plain Fixture runs the same equations
// by finite differences.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;
namespace fx = velkor::fixture;

const fmi2ValueReference xRef = testhost::stateRef(fx::Decaying);
const fmi2ValueReference vRef = testhost::stateRef(fx::Travelled);
const fmi2ValueReference uRef = testhost::inputRef(fx::InputU);
const fmi2ValueReference derXRef = testhost::derivativeRef(fx::Decaying);
const fmi2ValueReference derVRef = testhost::derivativeRef(fx::Travelled);
const fmi2ValueReference yRef = testhost::outputRef(fx::RelationOutput);
const fmi2ValueReference y2Ref = testhost::outputRef(fx::SecondOutput);
const fmi2ValueReference y3Ref = testhost::outputRef(fx::ThirdOutput);
const fmi2ValueReference requestSeen = testhost::auxiliaryRef(fx::RequestSeen);
const fmi2ValueReference linearisations = testhost::auxiliaryRef(fx::Linearisations);
const fmi2ValueReference evaluations = testhost::auxiliaryRef(fx::Evaluations);

struct Point {
  double x, v, u;
};
constexpr Point P{0.8, -1.5, 0.4};
constexpr Point Q{-2.0, 0.25, -1.25};

// The partial derivative of an unknown with respect to a known, worked out
// by hand from the equations above.
double partial(fmi2ValueReference unknown, fmi2ValueReference known, Point p) {
  const int k = known == xRef ? 0 : known == vRef ? 1 : 2;
  std::array<double, 3> row{};
  if (unknown == derXRef) row = {-1, 2, 3};
  if (unknown == derVRef) row = {p.v, p.x, -2 * p.u};
  if (unknown == yRef) row = {4, -1, 0.5};
  if (unknown == y2Ref) row = {p.u, 2 * p.v, p.x};
  if (unknown == y3Ref) row = {1, -3 * p.u, -3 * p.v};
  return row[static_cast<std::size_t>(k)];
}

// J * seed at p for the given unknowns and knowns.
std::vector<double> product(const std::vector<fmi2ValueReference>& unknowns,
                            const std::vector<fmi2ValueReference>& knowns,
                            const std::vector<double>& seed, Point p) {
  std::vector<double> result(unknowns.size(), 0.0);
  for (std::size_t i = 0; i < unknowns.size(); ++i)
    for (std::size_t j = 0; j < knowns.size(); ++j)
      result[i] += partial(unknowns[i], knowns[j], p) * seed[j];
  return result;
}

enum class Stage { Initialisation, Event, ContinuousTime };

// One Model Exchange instance of a unit in the scenario Linearised, with p1
// far from every point the tests visit.
struct Session {
  Unit& unit;
  Host host;
  Instance i;

  Session(Unit& u, const std::string& guid) : unit(u), i(u, host, fmi2ModelExchange, guid) {
    const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                      testhost::parameterRef(fx::P1)};
    const double values[2] = {fx::Linearised, 10.0};
    EXPECT_EQ(unit.fmi2SetReal(i.c, vr, 2, values), fmi2OK);
  }

  // Brings the instance to `stage` and to the point p.
  void start(Point p, Stage stage = Stage::ContinuousTime) {
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    if (stage != Stage::Initialisation) {
      ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
      if (stage == Stage::ContinuousTime) {
        testhost::iterateEvent(i);
        ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
      }
    }
    moveTo(p);
  }
  void moveTo(Point p) {
    const double x[2] = {p.x, p.v};
    ASSERT_EQ(unit.fmi2SetContinuousStates(i.c, x, 2), fmi2OK);
    ASSERT_EQ(i.setReal(uRef, p.u), fmi2OK);
  }

  fmi2Status derivative(const std::vector<fmi2ValueReference>& unknowns,
                        const std::vector<fmi2ValueReference>& knowns,
                        const std::vector<double>& seed, std::vector<double>& result) {
    result.assign(unknowns.size(), 99.0);
    return unit.fmi2GetDirectionalDerivative(i.c, unknowns.data(), unknowns.size(), knowns.data(),
                                             knowns.size(), seed.data(), result.data());
  }
  bool terminated() {
    host.messages.clear();
    return unit.fmi2Terminate(i.c) == fmi2Warning && host.saw("already terminated");
  }
};

struct Linearisation : ::testing::Test {
  Unit unit{testhost::unitPath("FixtureLinear")};
  std::string guid = testhost::unitGuid(unit);
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "unknown " << i;
}

// Knowns and unknowns in any order and any mixture of categories: each
// product picks the right matrix, row and column (C and D have three rows,
// A and B two).
TEST_F(Linearisation, ProductOfTheModelsJacobiansWithTheSeed) {
  struct Case {
    std::vector<fmi2ValueReference> unknowns, knowns;
    std::vector<double> seed;
  };
  const std::vector<fmi2ValueReference> all = {y3Ref, derVRef, yRef, derXRef, y2Ref};
  const Case cases[] = {
      {all, {xRef, vRef, uRef}, {1, 0, 0}},
      {all, {xRef, vRef, uRef}, {0, 1, 0}},
      {all, {xRef, vRef, uRef}, {0, 0, 1}},
      {all, {xRef, vRef, uRef}, {2, -0.5, 3}},
      {{derXRef, y3Ref}, {uRef, vRef}, {-1.5, 4}},
      {{y2Ref}, {vRef, xRef, vRef}, {1, 1, 1}},  // a known named twice counts twice
      {all, {xRef, uRef}, {0, 0}},
  };
  Session run(unit, guid);
  run.start(P);
  for (const Case& c : cases) {
    std::vector<double> dv;
    ASSERT_EQ(run.derivative(c.unknowns, c.knowns, c.seed, dv), fmi2OK) << run.host.all();
    expectNear(dv, product(c.unknowns, c.knowns, c.seed, P), 1e-12);
  }
  // Nothing was perturbed, and one evaluation answered every request.
  double x[2];
  ASSERT_EQ(unit.fmi2GetContinuousStates(run.i.c, x, 2), fmi2OK);
  EXPECT_EQ(x[0], P.x);
  EXPECT_EQ(x[1], P.v);
  EXPECT_EQ(run.i.real(uRef), P.u);
  EXPECT_EQ(run.i.real(linearisations), 1);
}

// The model's Jacobians and the finite differences of the plain Fixture
// agree, and both agree with the Jacobians worked out by hand.
TEST_F(Linearisation, AgreesWithTheFiniteDifferencesOfThePlainFixture) {
  Unit plain(testhost::unitPath("Fixture"));
  const std::string plainGuid = testhost::unitGuid(plain);
  const std::vector<fmi2ValueReference> unknowns = {derXRef, derVRef, yRef, y2Ref};
  const std::vector<fmi2ValueReference> knowns = {xRef, vRef, uRef};
  for (Point p : {P, Q}) {
    Session model(unit, guid), differences(plain, plainGuid);
    model.start(p);
    differences.start(p);
    for (const std::vector<double>& seed :
         {std::vector<double>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -2, 1.5}}) {
      std::vector<double> exact, approximate;
      ASSERT_EQ(model.derivative(unknowns, knowns, seed, exact), fmi2OK) << model.host.all();
      ASSERT_EQ(differences.derivative(unknowns, knowns, seed, approximate), fmi2OK)
          << differences.host.all();
      const std::vector<double> expected = product(unknowns, knowns, seed, p);
      expectNear(exact, expected, 1e-12);
      expectNear(approximate, expected, 1e-6);
    }
    EXPECT_EQ(model.i.real(linearisations), 1);
    EXPECT_EQ(differences.i.real(linearisations), 0);  // the plain unit hands no request
  }
}

// Initialisation, event and continuous-time mode all linearise at the
// instance's point.
TEST_F(Linearisation, EveryModeAfterInitialisationLinearises) {
  const std::vector<fmi2ValueReference> unknowns = {derVRef, y2Ref, y3Ref};
  const std::vector<fmi2ValueReference> knowns = {uRef, xRef};
  const std::vector<double> seed = {2, -1};
  for (Stage stage : {Stage::Initialisation, Stage::Event, Stage::ContinuousTime}) {
    Session run(unit, guid);
    run.start(Q, stage);
    std::vector<double> dv;
    ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK) << run.host.all();
    expectNear(dv, product(unknowns, knowns, seed, Q), 1e-12);
  }
}

// Before initialisation there is no point to linearise at: the call is
// refused as the getters refuse it, and the model is not called.
TEST_F(Linearisation, RefusedBeforeInitialisation) {
  Session run(unit, guid);
  std::vector<double> dv;
  EXPECT_EQ(run.derivative({derXRef, yRef}, {xRef}, {1}, dv), fmi2Error);
  EXPECT_TRUE(run.host.saw(
      "fmi2GetDirectionalDerivative: Not allowed before call of fmi2EnterInitializationMode",
      fmi2Error))
      << run.host.all();
  EXPECT_EQ(dv, (std::vector<double>{0, 0}));
  run.start(P);
  EXPECT_EQ(run.i.real(linearisations), 0);
  ASSERT_EQ(run.derivative({derXRef, yRef}, {xRef}, {1}, dv), fmi2OK) << run.host.all();
  expectNear(dv, {-1, 4}, 1e-12);
}

// A known with a seed that is neither a state nor an input, or an unknown
// that is neither a derivative nor an output (or beyond its vector), is an
// error: the call fails, the instance is terminated, and the request was
// withdrawn before the terminal section ran.
TEST_F(Linearisation, WrongCategoriesAreRefusedAndTerminate) {
  struct Case {
    std::vector<fmi2ValueReference> unknowns, knowns;
    std::vector<double> seed;
    const char* message;
  };
  const Case cases[] = {
      {{derXRef}, {xRef, yRef}, {1, 1}, "v_ref[1] refers neither to state nor input"},
      {{derXRef},
       {testhost::parameterRef(fx::P1)},
       {1},
       "v_ref[0] refers neither to state nor input"},
      {{derXRef},
       {testhost::stateRef(fx::StateCount)},
       {1},
       "v_ref[0] refers neither to state nor input"},
      {{yRef, evaluations}, {uRef}, {1}, "z_ref[1] refers neither to state derivative nor output"},
      {{xRef}, {vRef}, {1}, "z_ref[0] refers neither to state derivative nor output"},
      {{derXRef, testhost::outputRef(fx::LinearOutputCount)},
       {xRef},
       {1},
       "z_ref[1] refers neither to state derivative nor output"},
  };
  for (const Case& c : cases) {
    Session run(unit, guid);
    run.start(P);
    std::vector<double> dv;
    EXPECT_EQ(run.derivative(c.unknowns, c.knowns, c.seed, dv), fmi2Error) << c.message;
    EXPECT_TRUE(run.host.saw(std::string("fmi2GetDirectionalDerivative: ") + c.message, fmi2Error))
        << run.host.all();
    EXPECT_EQ(run.i.real(requestSeen), 0) << c.message;  // as the terminal section found it
    EXPECT_TRUE(run.terminated()) << c.message;
  }
}

// Only knowns whose seed is not 0 are looked at: a wrong one with seed 0 is
// passed over.
TEST_F(Linearisation, AWrongKnownWithAZeroSeedIsPassedOver) {
  Session run(unit, guid);
  run.start(P);
  std::vector<double> dv;
  ASSERT_EQ(run.derivative({derVRef, yRef}, {yRef, vRef}, {0, 1}, dv), fmi2OK) << run.host.all();
  expectNear(dv, {P.x, -1}, 1e-12);
}

// The request is in the block only while the model answers it: the next
// evaluation, after a success and after a failed evaluation of the model,
// finds no request and answers none.
TEST_F(Linearisation, TheRequestIsWithdrawnOnEveryExit) {
  {
    Session run(unit, guid);
    run.start(P);
    const double count = run.i.real(evaluations);
    run.moveTo(Q);
    std::vector<double> dv;
    ASSERT_EQ(run.derivative({derXRef}, {xRef}, {1}, dv), fmi2OK);
    // One evaluation answered the request, and reading auxiliaries ran one
    // more, which found none.
    EXPECT_EQ(run.i.real(evaluations), count + 2);
    EXPECT_EQ(run.i.real(requestSeen), 0);
    EXPECT_EQ(run.i.real(linearisations), 1);
  }
  {
    Session run(unit, guid);
    run.start(P);
    run.moveTo({11, 0, 0});  // beyond the model's domain
    std::vector<double> dv;
    EXPECT_EQ(run.derivative({derXRef}, {xRef}, {1}, dv), fmi2Error);
    EXPECT_TRUE(run.host.saw("fmi2GetDirectionalDerivative: dsblock_ failed, QiErr = 1", fmi2Error))
        << run.host.all();
    EXPECT_TRUE(run.terminated());
    // Back inside the domain, the terminated instance still evaluates its
    // derivatives: that evaluation finds no request.
    const double x[2] = {P.x, P.v};
    ASSERT_EQ(unit.fmi2SetContinuousStates(run.i.c, x, 2), fmi2OK);
    double f[2];
    ASSERT_EQ(unit.fmi2GetDerivatives(run.i.c, f, 2), fmi2OK) << run.host.all();
    EXPECT_EQ(f[0], -P.x + 2 * P.v);  // u is 0
    EXPECT_EQ(run.i.real(requestSeen), 0);
    EXPECT_EQ(run.i.real(linearisations), 0);
  }
}

// The four matrices are allocated by the first call and reused after; one
// that cannot be allocated fails the call and terminates the instance, and
// the instance's memory all goes back.
TEST_F(Linearisation, MatricesAreAllocatedOnceAndTheirFailureTerminates) {
  using testhost::Allocator;
  {
    Session run(unit, guid);
    run.start(P);
    std::vector<double> dv;
    Allocator::reset();
    ASSERT_EQ(run.derivative({derXRef}, {xRef}, {1}, dv), fmi2OK);
    EXPECT_EQ(Allocator::calls, 4);
    run.moveTo(Q);
    Allocator::reset();
    ASSERT_EQ(run.derivative({derVRef, y3Ref}, {vRef, uRef}, {1, 1}, dv), fmi2OK);
    EXPECT_EQ(Allocator::calls, 0);
    expectNear(dv, product({derVRef, y3Ref}, {vRef, uRef}, {1, 1}, Q), 1e-12);
  }
  for (long failing = 1; failing <= 4; ++failing) {
    const long live = Allocator::live;
    {
      Session run(unit, guid);
      run.start(P);
      std::vector<double> dv;
      Allocator::reset(failing);
      EXPECT_EQ(run.derivative({derXRef}, {xRef}, {1}, dv), fmi2Error) << "matrix " << failing;
      Allocator::reset();
      EXPECT_TRUE(
          run.host.saw("fmi2GetDirectionalDerivative: memory allocation failed", fmi2Error));
      EXPECT_EQ(run.i.real(linearisations), 0);
      EXPECT_TRUE(run.terminated());
    }
    EXPECT_EQ(Allocator::live, live) << "matrix " << failing;
  }
}

// The path evaluates the model only when something changed since its last
// answer, and it alone clears that mark: getters that evaluate after a
// change leave it, so the next call linearises at the new point.
TEST_F(Linearisation, OnlyThisPathClearsTheNeedForAnEvaluation) {
  Session run(unit, guid);
  run.start(P);
  const std::vector<fmi2ValueReference> unknowns = {derVRef, y2Ref};
  const std::vector<fmi2ValueReference> knowns = {xRef, uRef};
  const std::vector<double> seed = {1, -2};
  std::vector<double> dv;
  ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
  const double count = run.i.real(evaluations);
  ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
  EXPECT_EQ(run.i.real(evaluations), count);  // nothing changed: not evaluated again
  expectNear(dv, product(unknowns, knowns, seed, P), 1e-12);

  // Each change, followed by the getters that evaluate the model.
  const Point points[] = {Q, {Q.x, Q.v, 2.5}, P};
  for (const Point& p : points) {
    run.moveTo(p);
    double f[2], y[3], z[2 * fx::RelationCount];
    ASSERT_EQ(unit.fmi2GetDerivatives(run.i.c, f, 2), fmi2OK);
    const fmi2ValueReference outputs[3] = {yRef, y2Ref, y3Ref};
    ASSERT_EQ(unit.fmi2GetReal(run.i.c, outputs, 3, y), fmi2OK);
    ASSERT_EQ(unit.fmi2GetEventIndicators(run.i.c, z, 2 * fx::RelationCount), fmi2OK);
    ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
    expectNear(dv, product(unknowns, knowns, seed, p), 1e-12);
  }
  EXPECT_EQ(run.i.real(linearisations), 4);
}

// A restored state is linearised at its own point: the matrices stay with
// the instance, so the answer from before the restore must not be reused.
TEST_F(Linearisation, ARestoredStateIsLinearisedAtItsOwnPoint) {
  Session run(unit, guid);
  run.start(P);
  const std::vector<fmi2ValueReference> unknowns = {derVRef, y3Ref};
  const std::vector<fmi2ValueReference> knowns = {xRef, vRef, uRef};
  const std::vector<double> seed = {1, 1, 1};
  std::vector<double> dv;
  ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
  fmi2FMUstate saved = nullptr;
  ASSERT_EQ(unit.fmi2GetFMUstate(run.i.c, &saved), fmi2OK);
  run.moveTo(Q);
  ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
  expectNear(dv, product(unknowns, knowns, seed, Q), 1e-12);
  ASSERT_EQ(unit.fmi2SetFMUstate(run.i.c, saved), fmi2OK);
  ASSERT_EQ(run.derivative(unknowns, knowns, seed, dv), fmi2OK);
  expectNear(dv, product(unknowns, knowns, seed, P), 1e-12);
  ASSERT_EQ(unit.fmi2FreeFMUstate(run.i.c, &saved), fmi2OK);
}

}  // namespace

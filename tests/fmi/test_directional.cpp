// Directional derivatives by finite differences, through the Fixture unit:
// der(x) = -x and der(v) = p1, so the Jacobian with respect to (x, v) is
// [[-1, 0], [0, 0]].

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;
namespace fx = velkor::fixture;

const fmi2ValueReference derivatives[2] = {testhost::derivativeRef(fx::Decaying),
                                           testhost::derivativeRef(fx::Travelled)};
const fmi2ValueReference states[2] = {testhost::stateRef(fx::Decaying),
                                      testhost::stateRef(fx::Travelled)};

struct Directional : ::testing::Test {
  Unit unit{testhost::unitPath("Fixture")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  Instance i{unit, host, fmi2ModelExchange, guid};

  void SetUp() override { prepare(i); }
  // Continuous-time mode at the states (1000, 3).
  void prepare(Instance& instance) {
    ASSERT_EQ(unit.fmi2SetupExperiment(instance.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(instance.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(instance.c), fmi2OK);
    testhost::iterateEvent(instance);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(instance.c), fmi2OK);
    const double x[2] = {1000, 3};
    ASSERT_EQ(unit.fmi2SetContinuousStates(instance.c, x, 2), fmi2OK);
  }
  std::vector<double> statesNow(Instance& instance) {
    std::vector<double> x(2);
    unit.fmi2GetContinuousStates(instance.c, x.data(), 2);
    return x;
  }
  std::vector<double> statesNow() { return statesNow(i); }
};

TEST_F(Directional, ProductOfTheJacobianWithTheSeed) {
  struct Case {
    double seed[2];
    double expected[2];
  };
  for (const Case& c : {Case{{1, 0}, {-1, 0}}, Case{{2, 0.5}, {-2, 0}}, Case{{0, 1}, {0, 0}},
                        Case{{-3, 7}, {3, 0}}}) {
    double dv[2] = {99, 99};
    ASSERT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, c.seed, dv), fmi2OK)
        << host.all();
    EXPECT_NEAR(dv[0], c.expected[0], 1e-6) << c.seed[0] << "," << c.seed[1];
    EXPECT_NEAR(dv[1], c.expected[1], 1e-6);
    EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
  }
}

TEST_F(Directional, ZeroSeedAndEmptyRequestsGiveZero) {
  const double zero[2] = {0, 0};
  double dv[2] = {99, 99};
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, zero, dv), fmi2OK);
  EXPECT_EQ(dv[0], 0);
  EXPECT_EQ(dv[1], 0);
  dv[0] = dv[1] = 99;
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, nullptr, 0, nullptr, dv),
            fmi2OK);
  EXPECT_EQ(dv[0], 0);
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, nullptr, 0, states, 2, zero, nullptr), fmi2OK);
}

// The seed direction is perturbed as a whole: two evaluations per call,
// however many knowns. The restore of the knowns counts as a change, so the
// next read evaluates again (the third evaluation counted here).
TEST_F(Directional, TwoEvaluationsPerCallAndTheNextReadEvaluatesAgain) {
  const fmi2ValueReference counter = testhost::auxiliaryRef(fx::Evaluations);
  for (std::size_t knowns : {1u, 2u}) {
    const double before = i.real(counter);
    const double seed[2] = {1, 1};
    double dv[2];
    ASSERT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, knowns, seed, dv),
              fmi2OK);
    EXPECT_EQ(i.real(counter) - before, 3) << knowns << " knowns";
  }
}

// A known that may not be set now (an output outside mode 0) stops the
// perturbation half-way; the knowns set before it are put back all the same.
TEST_F(Directional, KnownsAreRestoredWhenAPerturbationIsRefused) {
  const fmi2ValueReference knowns[2] = {states[0], testhost::outputRef(fx::RelationOutput)};
  const double seed[2] = {1, 1};
  double dv[2] = {99, 99};
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, knowns, 2, seed, dv), fmi2Error);
  EXPECT_TRUE(host.saw("may not change", fmi2Error)) << host.all();
  EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
  EXPECT_EQ(dv[0], 0);
  // The instance is not terminated by a warning.
  double d[2];
  EXPECT_EQ(unit.fmi2GetDerivatives(i.c, d, 2), fmi2OK);
  EXPECT_EQ(d[0], -1000);
}

// A model error at the base point (the model errs from time 0 on) is passed
// on as fmi2Discard: nothing computed, nothing changed, not terminated.
TEST_F(Directional, AModelErrorAtTheBasePointIsPassedOn) {
  const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                    testhost::parameterRef(fx::P1)};
  const double erring[2] = {fx::ModelErrorAt, 0.0};
  ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 2, erring), fmi2OK);
  const double seed[2] = {1, 0};
  double dv[2] = {99, 99};
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, seed, dv),
            fmi2Discard);
  EXPECT_EQ(dv[0], 0);
  EXPECT_EQ(dv[1], 0);
  EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
  const double healthy[2] = {fx::Events, 1.0};
  ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 2, healthy), fmi2OK);
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, seed, dv), fmi2OK)
      << host.all();
  EXPECT_NEAR(dv[0], -1, 1e-6);
}

// At the edge of the model's domain (a model error wherever x > p1, just
// above the base point x = 1000) the side beyond the edge cannot be
// evaluated: the derivative comes from the other side alone. The
// perturbation keeps each known within its relative step, whatever the
// size of its seed: x = 1000 moves by h * seed = (1000 + 1) * 1e-5 = 0.01001,
// so an edge at 1000.015 is not reached with a seed of 2, and both sides
// are evaluated.
TEST_F(Directional, AtTheDomainEdgeTheOtherSideIsUsed) {
  struct Case {
    double edge, seed;
    bool sideFails;
  };
  for (const Case& c :
       {Case{1000.000001, 1, true}, Case{1000.000001, -1, true}, Case{1000.015, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << ", seed " << c.seed);
    const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                      testhost::parameterRef(fx::P1)};
    const double edge[2] = {fx::DomainEdge, c.edge};
    ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 2, edge), fmi2OK);
    const double seeds[2] = {c.seed, 0};
    double dv[2] = {99, 99};
    host.messages.clear();
    EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, seeds, dv), fmi2OK)
        << host.all();
    EXPECT_EQ(host.saw("fmiGetReal: dsblock_ failed, QiErr = 1", fmi2Discard), c.sideFails)
        << host.all();
    EXPECT_NEAR(dv[0], -c.seed, 1e-6);
    EXPECT_EQ(dv[1], 0);
    EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
  }
}

// Where the model can be evaluated at the base point only (a model error
// wherever x lies farther than 1e-6 from 1000), neither side gives a
// difference: the derivative is 0, the call is discarded as the sides were,
// and the knowns are put back.
TEST_F(Directional, WhereNeitherSideCanBeEvaluatedNothingIsComputed) {
  const fmi2ValueReference vr[3] = {testhost::parameterRef(fx::ScenarioNumber),
                                    testhost::parameterRef(fx::P1),
                                    testhost::parameterRef(fx::Level)};
  const double band[3] = {fx::DomainBand, 1000, 1e-6};
  ASSERT_EQ(unit.fmi2SetReal(i.c, vr, 3, band), fmi2OK);
  const double seed[2] = {1, 0};
  double dv[2] = {99, 99};
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, seed, dv),
            fmi2Discard)
      << host.all();
  EXPECT_EQ(host.count("fmiGetReal: dsblock_ failed, QiErr = 1"), 2u) << host.all();
  EXPECT_EQ(dv[0], 0);
  EXPECT_EQ(dv[1], 0);
  EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
  double d[2];
  EXPECT_EQ(unit.fmi2GetDerivatives(i.c, d, 2), fmi2OK) << host.all();  // not terminated
  EXPECT_EQ(d[0], -1000);
}

// A perturbed point at which the model asks to terminate is a failure other
// than a model error: it ends the instance, so the other side must not stand
// in for it. The call fails, and the knowns are put back all the same.
TEST_F(Directional, ATerminationAtAPerturbedPointFailsTheCall) {
  const fmi2ValueReference vr[2] = {testhost::parameterRef(fx::ScenarioNumber),
                                    testhost::parameterRef(fx::P1)};
  const double edge[2] = {fx::TerminateAtEdge, 1000.000001};
  for (double seed : {1.0, -1.0}) {  // the point beyond the edge on either side
    Host ownHost;
    Instance own(unit, ownHost, fmi2ModelExchange, guid);
    prepare(own);
    ASSERT_EQ(unit.fmi2SetReal(own.c, vr, 2, edge), fmi2OK);
    const double seeds[2] = {seed, 0};
    double dv[2] = {99, 99};
    EXPECT_EQ(unit.fmi2GetDirectionalDerivative(own.c, derivatives, 2, states, 2, seeds, dv),
              fmi2Error)
        << "seed " << seed << "\n"
        << ownHost.all();
    EXPECT_TRUE(ownHost.saw("fmiGetReal: dsblock_ failed, QiErr = -999", fmi2Error))
        << ownHost.all();
    EXPECT_EQ(dv[0], 0);
    EXPECT_EQ(statesNow(own), (std::vector<double>{1000, 3}));
    EXPECT_EQ(unit.fmi2Terminate(own.c), fmi2Warning);  // already terminated
  }
}

// Work arrays that cannot be allocated end the call with fmi2Error, and the
// instance is terminated; its memory goes back all the same.
TEST_F(Directional, WorkArraysThatCannotBeAllocatedTerminate) {
  testhost::Allocator::reset(2);  // the second of the work arrays
  const double seed[2] = {1, 0};
  double dv[2] = {99, 99};
  EXPECT_EQ(unit.fmi2GetDirectionalDerivative(i.c, derivatives, 2, states, 2, seed, dv), fmi2Error);
  testhost::Allocator::reset();
  EXPECT_TRUE(host.saw("fmi2GetDirectionalDerivative: memory allocation failed", fmi2Error));
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2Warning);  // already terminated
  EXPECT_EQ(statesNow(), (std::vector<double>{1000, 3}));
}

}  // namespace

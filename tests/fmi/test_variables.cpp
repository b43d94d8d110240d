// Getters and setters by value reference, through Corvel: decoding of level,
// category and index, conversions, refusals by mode and category, and the
// change flags a refused setter leaves; through the fixture, what a model
// error in a read does to the instance.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture/fixture.hpp"
#include "host.hpp"

namespace {

using testhost::auxiliaryRef;
using testhost::Host;
using testhost::inputRef;
using testhost::Instance;
using testhost::outputRef;
using testhost::parameterRef;
using testhost::reference;
using testhost::Unit;

struct Variables : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
  Instance i{unit, host, fmi2ModelExchange, guid};

  void initialise() {
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  }
  void toContinuousTime() {
    initialise();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
    testhost::iterateEvent(i);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
  }
};

// The parameter defaults of the model, read by reference in one call.
TEST_F(Variables, ParametersReadBackTheirStartValues) {
  initialise();
  const std::vector<fmi2ValueReference> vr = {parameterRef(0), parameterRef(11), parameterRef(15),
                                              parameterRef(24), inputRef(0)};
  std::vector<double> v(vr.size());
  ASSERT_EQ(unit.fmi2GetReal(i.c, vr.data(), vr.size(), v.data()), fmi2OK) << host.all();
  EXPECT_EQ(v, (std::vector<double>{0.1, 1e31, -1, 0, 0}));
}

// Auxiliaries computed from parameters: W[4] = DP[4]*DP[7] and
// W[0] = 0.1*DP[2]; the level bits make the getter evaluate first.
TEST_F(Variables, AuxiliariesAreEvaluatedFromTheParameters) {
  ASSERT_EQ(i.setReal(parameterRef(2), 3.0), fmi2OK);
  ASSERT_EQ(i.setReal(parameterRef(4), 2.0), fmi2OK);
  initialise();
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(0)), 0.3);
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(4)), 2.0 * 0.1);
}

TEST_F(Variables, IntegerAndBooleanReadsTruncateTowardsZero) {
  initialise();
  const fmi2ValueReference u = inputRef(0);
  struct Case {
    double stored;
    int integer;
  };
  for (Case c : {Case{2.7, 2}, Case{-2.7, -2}, Case{0.5, 0}, Case{-0.0, 0}, Case{1e12, 2147483647},
                 Case{-1e12, -2147483647 - 1}}) {
    ASSERT_EQ(i.setReal(u, c.stored), fmi2OK);
    int integer = 99, boolean = 99;
    EXPECT_EQ(unit.fmi2GetInteger(i.c, &u, 1, &integer), fmi2OK);
    EXPECT_EQ(unit.fmi2GetBoolean(i.c, &u, 1, &boolean), fmi2OK);
    EXPECT_EQ(integer, c.integer) << c.stored;
    EXPECT_EQ(boolean, c.integer) << c.stored;
  }
}

TEST_F(Variables, IntegerAndBooleanSettersStoreTheNumber) {
  initialise();
  const fmi2ValueReference u = inputRef(0);
  const int seven = 7, minusThree = -3;
  ASSERT_EQ(unit.fmi2SetInteger(i.c, &u, 1, &minusThree), fmi2OK);
  EXPECT_EQ(i.real(u), -3.0);
  ASSERT_EQ(unit.fmi2SetBoolean(i.c, &u, 1, &seven), fmi2OK);  // any non-zero is kept as is
  EXPECT_EQ(i.real(u), 7.0);
}

TEST_F(Variables, TimeReferenceReadsTheCurrentTime) {
  toContinuousTime();
  ASSERT_EQ(unit.fmi2SetTime(i.c, 0.05), fmi2OK);
  EXPECT_EQ(i.real(testhost::timeRef), 0.05);
  double v = 0;
  const fmi2ValueReference t = testhost::timeRef;
  EXPECT_EQ(unit.fmi2SetReal(i.c, &t, 1, &v), fmi2Error);
}

// References that name nothing: categories without numbers and indices
// beyond the vectors (Corvel: 25 parameters, 1 input, 3 outputs, 699
// auxiliaries, no states, no strings, no extra values).
TEST_F(Variables, ReferencesThatNameNothingAreRefusedByEveryAccessor) {
  initialise();
  const std::vector<fmi2ValueReference> nowhere = {
      reference(0, 7, 0),  reference(0, 0, 0),  reference(0, 9, 0),       parameterRef(25),
      inputRef(1),         outputRef(3),        auxiliaryRef(699),        testhost::stateRef(0),
      reference(0, 11, 0), reference(0, 15, 0), reference(0, 1, 0xFFFFFF)};
  for (fmi2ValueReference vr : nowhere) {
    host.messages.clear();
    double real = 0;
    int integer = 0;
    EXPECT_EQ(unit.fmi2GetReal(i.c, &vr, 1, &real), fmi2Error) << std::hex << vr;
    EXPECT_EQ(unit.fmi2GetInteger(i.c, &vr, 1, &integer), fmi2Error);
    EXPECT_EQ(unit.fmi2GetBoolean(i.c, &vr, 1, &integer), fmi2Error);
    EXPECT_EQ(unit.fmi2SetReal(i.c, &vr, 1, &real), fmi2Error);
    EXPECT_EQ(unit.fmi2SetInteger(i.c, &vr, 1, &integer), fmi2Error);
    EXPECT_EQ(unit.fmi2SetBoolean(i.c, &vr, 1, &integer), fmi2Error);
    fmi2String text = nullptr;
    EXPECT_EQ(unit.fmi2GetString(i.c, &vr, 1, &text), fmi2Error);
    EXPECT_EQ(unit.fmi2SetString(i.c, &vr, 1, &text), fmi2Error);
    EXPECT_EQ(host.countAtLeast(fmi2Warning), 8u) << host.all();
  }
  const fmi2ValueReference seven = reference(0, 7, 0);
  double v;
  host.messages.clear();
  unit.fmi2GetReal(i.c, &seven, 1, &v);
  unit.fmi2SetReal(i.c, &seven, 1, &v);
  EXPECT_EQ(host.messages[0].text, "fmiGetReal: cannot get #r117440512#");
  EXPECT_EQ(host.messages[1].text, "fmiSetReal: cannot set #r117440512#  ");
}

// Which category may be set depends on the mode.
TEST_F(Variables, SettersFollowTheCategoryRules) {
  struct Case {
    fmi2ValueReference vr;
    bool inMode0, inMode1, inMode6;
  };
  const std::vector<Case> cases = {
      {parameterRef(3), true, true, true},        {inputRef(0), true, true, true},
      {outputRef(2), true, false, false},         {auxiliaryRef(10), true, true, false},
      {reference(0, 14, 0), false, false, false}, {reference(0, 10, 0), false, false, false},
  };
  auto check = [&](int mode, bool Case::*allowed) {
    for (const Case& c : cases) {
      host.messages.clear();
      const double v = 0.25;
      const fmi2Status status = unit.fmi2SetReal(i.c, &c.vr, 1, &v);
      EXPECT_EQ(status, c.*allowed ? fmi2OK : fmi2Error) << std::hex << c.vr << " mode " << mode;
      if (!(c.*allowed)) {
        EXPECT_EQ(host.messages.at(0).text, "fmiSetReal: may not change #r" + std::to_string(c.vr) +
                                                "# at this stage, setting of variable ignored");
      }
    }
  };
  check(0, &Case::inMode0);
  initialise();
  check(1, &Case::inMode1);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  testhost::iterateEvent(i);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
  check(6, &Case::inMode6);
}

// A refused reference anywhere in a request refuses the whole request
// before anything moves: a setter stores none of its values (the model
// still sees the old DP[2]: W[0] = 0.1*DP[2]), and a getter writes none and
// evaluates nothing.
TEST_F(Variables, ARefusedReferenceRefusesTheWholeRequest) {
  toContinuousTime();
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(0)), 0.1);  // computed level now covers W
  const fmi2ValueReference set[3] = {parameterRef(2), reference(0, 14, 3), parameterRef(3)};
  const double v[3] = {5.0, 1.0, 9.0};
  EXPECT_EQ(unit.fmi2SetReal(i.c, set, 3, v), fmi2Error);
  EXPECT_TRUE(host.saw("may not change #r234881027#", fmi2Error)) << host.all();
  EXPECT_EQ(i.real(parameterRef(2)), 1.0);
  EXPECT_EQ(i.real(parameterRef(3)), 1.0);
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(0)), 0.1);

  const fmi2ValueReference get[3] = {parameterRef(0), reference(0, 7, 0), parameterRef(2)};
  double read[3] = {-1, -1, -1};
  EXPECT_EQ(unit.fmi2GetReal(i.c, get, 3, read), fmi2Error);
  EXPECT_EQ(read[0], -1);
  EXPECT_EQ(read[2], -1);
  fmi2Integer whole[3] = {-1, -1, -1};
  EXPECT_EQ(unit.fmi2GetInteger(i.c, get, 3, whole), fmi2Error);
  EXPECT_EQ(whole[0], -1);
}

// In mode 7 the getters deliver what is stored, without evaluating: a
// parameter change after terminate is not seen by W[0].
TEST_F(Variables, AfterTerminateGettersDeliverStoredValues) {
  toContinuousTime();
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(0)), 0.1);
  ASSERT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  ASSERT_EQ(i.setReal(parameterRef(2), 7.0), fmi2OK);
  EXPECT_DOUBLE_EQ(i.real(auxiliaryRef(0)), 0.1);
  EXPECT_EQ(i.real(parameterRef(2)), 7.0);
}

// A model error while a getter evaluates (the fixture errs from time
// p1 = 0.5 on): a Real read is discarded and the instance stays usable, so
// that the host may try another point; an Integer or Boolean read fails
// with fmi2Error and ends the instance.
TEST(VariablesFixture, AModelErrorDiscardsARealReadAndEndsAnIntegerOrBooleanOne) {
  namespace fx = velkor::fixture;
  Unit& unit = testhost::unitNamed("Fixture");
  enum class Read { Real, Integer, Boolean };
  for (const Read read : {Read::Real, Read::Integer, Read::Boolean}) {
    SCOPED_TRACE(static_cast<int>(read));
    Host host;
    Instance i(unit, host, fmi2ModelExchange, testhost::guidOf("Fixture"));
    ASSERT_EQ(i.setReal(parameterRef(fx::ScenarioNumber), fx::ModelErrorAt), fmi2OK);
    ASSERT_EQ(i.setReal(parameterRef(fx::P1), 0.5), fmi2OK);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
    testhost::iterateEvent(i);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2SetTime(i.c, 0.6), fmi2OK);
    const fmi2ValueReference y = outputRef(fx::RelationOutput);
    double real = 0;
    fmi2Integer whole = 0;
    fmi2Boolean flag = 0;
    const fmi2Status status = read == Read::Real      ? unit.fmi2GetReal(i.c, &y, 1, &real)
                              : read == Read::Integer ? unit.fmi2GetInteger(i.c, &y, 1, &whole)
                                                      : unit.fmi2GetBoolean(i.c, &y, 1, &flag);
    if (read == Read::Real) {
      EXPECT_EQ(status, fmi2Discard) << host.all();
      ASSERT_EQ(unit.fmi2SetTime(i.c, 0.4), fmi2OK);
      EXPECT_EQ(unit.fmi2GetReal(i.c, &y, 1, &real), fmi2OK) << host.all();
    } else {
      EXPECT_EQ(status, fmi2Error) << host.all();
      EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2Warning);  // already terminated
    }
  }
}

TEST_F(Variables, ValueTracesAppearOnlyWithLoggingOn) {
  initialise();
  host.messages.clear();
  EXPECT_EQ(i.setReal(inputRef(0), 1.5), fmi2OK);
  EXPECT_TRUE(host.messages.empty()) << host.all();
  ASSERT_EQ(unit.fmi2SetDebugLogging(i.c, fmi2True, 0, nullptr), fmi2OK);
  EXPECT_EQ(i.setReal(inputRef(0), 2.5), fmi2OK);
  EXPECT_EQ(i.real(inputRef(0)), 2.5);
  EXPECT_TRUE(host.saw("fmiSetReal: #r83886080# = 2.5", fmi2OK)) << host.all();
  EXPECT_TRUE(host.saw("fmiGetReal: #r83886080# = 2.5", fmi2OK)) << host.all();
}

}  // namespace

// The mode state machine of a Model Exchange instance: which call each mode
// accepts, and the refusal every other mode gives. Driven through Corvel
// (no continuous states, seven relations).

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "host.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;

// The modes a host can bring a Corvel instance into, by the calls it makes.
enum Mode {
  // The numbers are the ones the unit itself reports: the accepted sets in the table list them,
  // and a refusal text may print them, as in "current state(6)". They must not be renumbered to
  // close the gaps at 2 and 4.
  Instantiated = 0,
  Initialization = 1,
  Event = 3,
  EventDone = 5,
  Continuous = 6,
  Terminated = 7
};

// The results also become the suffixes of the parameterised test names, so each must be unique and
// made only of characters that GoogleTest allows there. The return after the switch catches a
// value outside the enumerators.
const char* modeName(Mode mode) {
  switch (mode) {
    case Instantiated:
      return "Instantiated";
    case Initialization:
      return "Initialization";
    case Event:
      return "Event";
    case EventDone:
      return "EventDone";
    case Continuous:
      return "Continuous";
    case Terminated:
      return "Terminated";
  }
  return "unknown";
}
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Mode. Streaming a Mode directly, as the failure messages below do, still
// prints the number.
void PrintTo(Mode mode, std::ostream* out) { *out << modeName(mode); }

// Walks a new or reset instance along the call sequence and returns as soon as the wanted mode is
// reached. A failed ASSERT leaves only this function, not the calling test, which then goes on
// with the instance in whatever mode it got to.
void driveTo(Instance& i, Mode mode) {
  Unit& u = i.unit;
  ASSERT_EQ(u.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  // Setting up the experiment does not leave mode 0, so even an Instantiated instance has had that
  // call.
  if (mode == Instantiated) return;
  ASSERT_EQ(u.fmi2EnterInitializationMode(i.c), fmi2OK);
  if (mode == Initialization) return;
  ASSERT_EQ(u.fmi2ExitInitializationMode(i.c), fmi2OK);
  if (mode == Event) return;
  // Termination branches off from event mode, before any event iteration has run. This must come
  // before iterateEvent, which would take the instance on to mode 5.
  if (mode == Terminated) {
    ASSERT_EQ(u.fmi2Terminate(i.c), fmi2OK);
    return;
  }
  fmi2EventInfo info = testhost::iterateEvent(i);
  // Only a converged iteration moves the instance from mode 3 to mode 5. Without that,
  // fmi2EnterContinuousTimeMode below would be refused.
  ASSERT_FALSE(info.newDiscreteStatesNeeded);
  if (mode == EventDone) return;
  ASSERT_EQ(u.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
}

// One call of the interface with the modes that take it. In every mode missing from accepted, the
// test expects refusalStatus and exactly one message with the refusal text.
struct Row {
  const char* call;
  std::function<fmi2Status(Instance&)> run;
  std::set<int> accepted;
  std::string refusal;  // "%d" stands for the mode
  // A refused call did nothing it was asked: fmi2Error. Only a second
  // terminate, which has nothing left to do, is a warning.
  fmi2Status refusalStatus = fmi2Error;
};

// Fills the mode into the first "%d": "current state(%d)" with mode 6 becomes "current state(6)".
// A text without the mark comes back unchanged.
std::string refusalText(std::string text, int mode) {
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(mode));
  return text;
}

// Built once, on the first call, and shared by the tests of all modes. The lambdas therefore
// capture nothing and work only on the instance they are given.
const std::vector<Row>& table() {
  static const std::vector<Row> rows = {
      {"EnterInitializationMode",
       [](Instance& i) { return i.unit.fmi2EnterInitializationMode(i.c); },
       {0},
       "model cannot be initialized in current state(%d)"},
      {"ExitInitializationMode",
       [](Instance& i) { return i.unit.fmi2ExitInitializationMode(i.c); },
       {1},
       "fmi2ExitInitializationMode: may only called in initialization mode"},
      {"EnterEventMode",
       [](Instance& i) { return i.unit.fmi2EnterEventMode(i.c); },
       {6},
       "fmi2EnterEventMode: may only be called in continuous time mode"},
      {"NewDiscreteStates",
       [](Instance& i) {
         fmi2EventInfo info{};
         return i.unit.fmi2NewDiscreteStates(i.c, &info);
       },
       {3, 5, 6},
       "fmi2NewDiscreteStates: may only be called in event mode"},
      {"EnterContinuousTimeMode",
       [](Instance& i) { return i.unit.fmi2EnterContinuousTimeMode(i.c); },
       {5},
       "fmi2EnterContinuousTimeMode: may only be called when exited event mode"},
      {"SetTime",
       [](Instance& i) { return i.unit.fmi2SetTime(i.c, 0.0); },
       {0, 5, 6},
       "fmi2SetTime: not allowed in this state"},
      {"GetDerivatives",
       [](Instance& i) { return i.unit.fmi2GetDerivatives(i.c, nullptr, 0); },
       {1, 3, 5, 6, 7},
       "fmi2GetDerivatives: fmi2EnterInitializationMode must be called before calling "
       "fmi2GetDerivatives"},
      {"GetEventIndicators",
       [](Instance& i) {
         double z[14];
         // The count must be Corvel's own 14: any other count draws an fmi2Warning, which would
         // fail the rows of the accepting modes.
         return i.unit.fmi2GetEventIndicators(i.c, z, 14);
       },
       {3, 5, 6, 7},
       "fmi2GetEventIndicators: fmi2ExitInitializationMode must be called before calling "
       "fmi2GetEventIndicators"},
      {"GetContinuousStates",
       [](Instance& i) { return i.unit.fmi2GetContinuousStates(i.c, nullptr, 0); },
       {1, 3, 5, 6, 7},
       "fmi2GetContinuousStates: fmiEnterInitializationMode must be called before calling "
       "fmi2GetContinuousStates"},
      {"GetReal",
       [](Instance& i) {
         const fmi2ValueReference vr = testhost::outputRef(2);
         // Left unset because only the status is checked, not the value read.
         double v;
         return i.unit.fmi2GetReal(i.c, &vr, 1, &v);
       },
       {1, 3, 5, 6, 7},
       "fmiGetReal: Not allowed before call of fmi2EnterInitializationMode"},
      {"Terminate",
       [](Instance& i) { return i.unit.fmi2Terminate(i.c); },
       {0, 1, 3, 5, 6},
       "fmi2Terminate: already terminated, ignoring call",
       fmi2Warning},
  };
  return rows;
}

struct ModeTable : ::testing::TestWithParam<Mode> {
  Unit unit{testhost::unitPath("Corvel")};
  // Must stay below unit: members are initialised in declaration order, and this one reads from
  // unit.
  std::string guid = testhost::unitGuid(unit);
};

TEST_P(ModeTable, EachCallIsAcceptedOrRefusedAsTheTableSays) {
  const Mode mode = GetParam();
  for (const Row& row : table()) {
    // Each row gets its own host and instance, since an accepted call may change the mode and
    // would spoil the next row. The host is declared first so that it outlives the instance that
    // logs to it.
    Host host;
    Instance i(unit, host, fmi2ModelExchange, guid);
    driveTo(i, mode);
    // Makes sure that a warning or error found after the call under test comes from that call and
    // not from the way there.
    ASSERT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
    const fmi2Status status = row.run(i);
    if (row.accepted.count(mode)) {
      EXPECT_EQ(status, fmi2OK) << row.call << " in mode " << mode << "\n" << host.all();
      EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << row.call << "\n" << host.all();
    } else {
      EXPECT_EQ(status, row.refusalStatus) << row.call << " in mode " << mode;
      // Logging is off, so progress texts do not count here. The ASSERT also guards the index 0
      // used below.
      ASSERT_EQ(host.messages.size(), 1u) << row.call << "\n" << host.all();
      EXPECT_EQ(host.messages[0].status, row.refusalStatus);
      EXPECT_EQ(host.messages[0].text, refusalText(row.refusal, mode)) << row.call;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTable,
                         ::testing::Values(Instantiated, Initialization, Event, EventDone,
                                           Continuous, Terminated),
                         [](const ::testing::TestParamInfo<Mode>& p) { return modeName(p.param); });

struct Modes : ::testing::Test {
  Unit unit{testhost::unitPath("Corvel")};
  std::string guid = testhost::unitGuid(unit);
  Host host;
};

// A refused call changes nothing: the instance goes on from the mode it was
// in as if the call had not been made.
TEST_F(Modes, RefusedCallsLeaveTheModeAsItWas) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  driveTo(i, Initialization);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  // The time differs from the start time 0, so the check of timeRef below would show it if the
  // refused call had stored it.
  EXPECT_EQ(unit.fmi2SetTime(i.c, 5.0), fmi2Error);
  EXPECT_EQ(unit.fmi2EnterEventMode(i.c), fmi2Error);
  EXPECT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  EXPECT_EQ(i.real(testhost::timeRef), 0.0);
  // Leaving initialization leads to mode 3, where the event iteration still has to converge before
  // continuous time is accepted.
  EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2Error);
  testhost::iterateEvent(i);
  EXPECT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
}

TEST_F(Modes, TerminateTwiceWarnsTheSecondTime) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  driveTo(i, Continuous);
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2Warning);
  EXPECT_TRUE(host.saw("fmi2Terminate: already terminated, ignoring call", fmi2Warning));
}

// In mode 0 nothing has run yet, but what the host set goes back to its
// start value all the same.
TEST_F(Modes, ResetBeforeInitialisationRestoresTheStartValues) {
  // Logging is on because "fmi2Reset completed" is sent with fmi2OK and would otherwise not reach
  // the host.
  Instance i(unit, host, fmi2ModelExchange, guid, "r", nullptr, fmi2True);
  // The start value is read in initialization mode, since the table has fmi2GetReal refused in
  // mode 0.
  driveTo(i, Initialization);
  const double start = i.real(testhost::parameterRef(3));
  ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK);
  ASSERT_EQ(i.setReal(testhost::parameterRef(3), start + 8.0), fmi2OK);
  // The first reset may have logged the same text, so it is dropped to make the check below speak
  // for the second reset alone.
  host.messages.clear();
  EXPECT_EQ(unit.fmi2Reset(i.c), fmi2OK);
  EXPECT_TRUE(host.saw("fmi2Reset completed", fmi2OK)) << host.all();
  driveTo(i, Initialization);
  EXPECT_EQ(i.real(testhost::parameterRef(3)), start);
}

// Reset leaves every mode for a new initialisation.
TEST_F(Modes, ResetFromEveryModeReturnsToInstantiated) {
  for (Mode mode : {Initialization, Event, EventDone, Continuous, Terminated}) {
    Instance i(unit, host, fmi2ModelExchange, guid);
    driveTo(i, mode);
    EXPECT_EQ(unit.fmi2Reset(i.c), fmi2OK) << "from mode " << mode << "\n" << host.all();
    // This call is accepted only in mode 0, so its success shows where the reset led.
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << "from mode " << mode;
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// A failed initialisation ends in mode 7 with the two messages; reset
// brings the instance back. Corvel's output bounds must not cross: a bound
// of 0 with the probe amplitude 0.1 makes them cross at initialisation.
TEST_F(Modes, FailedInitialisationTerminatesAndResetRecovers) {
  Instance i(unit, host, fmi2ModelExchange, guid);
  ASSERT_EQ(i.setReal(testhost::parameterRef(11), 0.0), fmi2OK);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  EXPECT_TRUE(host.saw("fmiInitialize: dsblock_ failed, QiErr = 1", fmi2Error)) << host.all();
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back().status, fmi2Error);
  EXPECT_EQ(host.messages.back().text,
            "Unless otherwise indicated by error messages, possible errors are "
            "(non-exhaustive):\nThe model references external data that is not present on the "
            "target machine, at least not with the same location.\n");
  // The warning shows that the instance is in mode 7, the only one in which fmi2Terminate is
  // refused.
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2Warning);  // already terminated
  EXPECT_EQ(unit.fmi2Reset(i.c), fmi2OK);
  host.messages.clear();
  // With the bound still at 0, fmi2EnterInitializationMode would fail again inside this call.
  driveTo(i, Continuous);  // the start value of the bound is back
  EXPECT_EQ(i.real(testhost::parameterRef(11)), 1e31);
}

}  // namespace

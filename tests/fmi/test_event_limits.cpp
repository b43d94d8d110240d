// Events a unit cannot serve, and steps too short for its integrator.
//
// A parameter, a restored image or a time that puts a unit's events closer
// together than the time can tell apart ends the call that meets them with
// fmi2Error and a model error naming the variable, in both interfaces; a
// co-simulation step whose events, each one servable, never end stops at
// its bound of events. A high but servable event rate only takes its time.
// A positive step that the host can represent completes, however short.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "description_reader.hpp"
#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using testhost::Host;
using testhost::Instance;

fmi2ValueReference referenceOf(const std::string& unit, const std::string& name) {
  const descriptiontest::Description d = descriptiontest::describedUnit(unit);
  const descriptiontest::Described* v = d.find(name);
  if (!v) ADD_FAILURE() << unit << " describes no " << name;
  return v ? v->reference : 0;
}

// When the hostile value reaches the unit.
enum class When {
  BeforeStart,    // set before initialisation
  MidRun,         // set between two steps
  RestoredImage,  // set in another instance, whose serialised state is restored
};

struct Unservable {
  const char* unit;
  const char* parameter;
  double value;
  When when;
  const char* named;  // how the message names the variable that sets the spacing
};

const Unservable UnservableCases[] = {
    {"Corvel", "probeFrequency", 1e15, When::BeforeStart, "Probe_Signal.frequency = 1e+15"},
    {"Dantry", "probeFrequency", 1e15, When::BeforeStart, "Probe_Signal.frequency = 1e+15"},
    {"Corvel", "probeFrequency", 1e300, When::MidRun, "Probe_Signal.frequency = 1e+300"},
    {"Dantry", "probeFrequency", 1e300, When::MidRun, "Probe_Signal.frequency = 1e+300"},
    {"Corvel", "samplePeriod", 1e-300, When::BeforeStart, "samplePeriod = 1e-300"},
    {"Dantry", "samplePeriod", 1e-300, When::BeforeStart, "samplePeriod = 1e-300"},
    {"Garrow", "samplePeriod", 1e-300, When::BeforeStart, "samplePeriod = 1e-300"},
    {"Istrel", "samplePeriod", 1e-300, When::BeforeStart, "samplePeriod = 1e-300"},
    {"Corvel", "samplePeriod", 1e-15, When::RestoredImage, "samplePeriod = 1e-15"},
    {"Dantry", "samplePeriod", 1e-15, When::RestoredImage, "samplePeriod = 1e-15"},
    {"Garrow", "samplePeriod", 1e-15, When::RestoredImage, "samplePeriod = 1e-15"},
    {"Istrel", "samplePeriod", 1e-15, When::RestoredImage, "samplePeriod = 1e-15"},
    // A clock that starts where its period is below the resolution of the
    // time is refused at once, not when the time gets there.
    {"Istrel", "outputStartTime", 1e16, When::BeforeStart, "outputHold.samplePeriod = 0.1"},
    {"Fennick", "probeFrequency", 1e16, When::BeforeStart, "mean.f = 1e+16"},
    {"Elmsway", "probeFrequency", 1e16, When::BeforeStart, "mean.f = 1e+16"},
};

// One instance of a unit driven as a host drives it: co-simulation steps of
// `h`, or a Model Exchange host going from time event to time event, each
// call's status recorded until the first failure.
class Driven {
 public:
  Driven(const std::string& unit, fmi2Type type)
      : unit_(testhost::unitNamed(unit)),
        i_(unit_, host, type, testhost::guidOf(unit)),
        coSimulation_(type == fmi2CoSimulation) {
    EXPECT_NE(i_.c, nullptr);
    call(unit_.fmi2SetupExperiment(i_.c, fmi2False, 0, 0, fmi2False, 0));
  }

  Host host;
  fmi2Status failure = fmi2OK;  // the first status above fmi2Warning

  bool failed() const { return failure > fmi2Warning; }
  fmi2Component c() const { return i_.c; }

  void set(fmi2ValueReference vr, double value) { call(i_.setReal(vr, value)); }
  void start() {
    call(unit_.fmi2EnterInitializationMode(i_.c));
    call(unit_.fmi2ExitInitializationMode(i_.c));
    if (!coSimulation_) settle();
  }
  // Co-simulation: one step of 0.01 s; Model Exchange: the next time event.
  void advance() {
    if (failed()) return;
    if (coSimulation_) {
      call(unit_.fmi2DoStep(i_.c, t_, 0.01, fmi2True));
      t_ += 0.01;
      return;
    }
    ASSERT_TRUE(info_.nextEventTimeDefined);
    call(unit_.fmi2SetTime(i_.c, info_.nextEventTime));
    call(unit_.fmi2EnterEventMode(i_.c));
    settle();
  }
  std::vector<char> image() {
    fmi2FMUstate state = nullptr;
    call(unit_.fmi2GetFMUstate(i_.c, &state));
    std::size_t size = 0;
    call(unit_.fmi2SerializedFMUstateSize(i_.c, state, &size));
    std::vector<char> bytes(size);
    call(unit_.fmi2SerializeFMUstate(i_.c, state, bytes.data(), size));
    unit_.fmi2FreeFMUstate(i_.c, &state);
    return bytes;
  }
  void restore(const std::vector<char>& bytes) {
    fmi2FMUstate state = nullptr;
    call(unit_.fmi2DeSerializeFMUstate(i_.c, bytes.data(), bytes.size(), &state));
    call(unit_.fmi2SetFMUstate(i_.c, state));
    unit_.fmi2FreeFMUstate(i_.c, &state);
  }

 private:
  void call(fmi2Status status) {
    if (!failed() && status > fmi2Warning) failure = status;
  }
  void settle() {
    info_.newDiscreteStatesNeeded = fmi2True;
    for (int n = 0; n < 50 && info_.newDiscreteStatesNeeded && !failed(); ++n)
      call(unit_.fmi2NewDiscreteStates(i_.c, &info_));
    if (!failed()) call(unit_.fmi2EnterContinuousTimeMode(i_.c));
  }

  testhost::Unit& unit_;
  Instance i_;
  bool coSimulation_;
  double t_ = 0;
  fmi2EventInfo info_{};
};

class EventLimits : public testing::TestWithParam<fmi2Type> {};

// Whichever call first meets the events fails with fmi2Error and says which
// variable puts them too close; the instance is done and refuses to step.
TEST_P(EventLimits, UnservableEventsEndTheCallThatMeetsThem) {
  for (const Unservable& k : UnservableCases) {
    SCOPED_TRACE(testing::Message() << k.unit << " " << k.parameter << " = " << k.value);
    const fmi2ValueReference vr = referenceOf(k.unit, k.parameter);
    Driven run(k.unit, GetParam());
    std::vector<char> image;
    if (k.when == When::RestoredImage) {
      Driven other(k.unit, GetParam());
      other.start();
      for (int n = 0; n < 3; ++n) other.advance();  // to where `run` takes it up
      other.set(vr, k.value);
      image = other.image();
      ASSERT_FALSE(other.failed()) << other.host.all();
    }
    if (k.when == When::BeforeStart) run.set(vr, k.value);
    run.start();
    for (int n = 0; n < 3 && !run.failed(); ++n) run.advance();
    if (k.when == When::MidRun) run.set(vr, k.value);
    if (k.when == When::RestoredImage) run.restore(image);
    for (int n = 0; n < 3 && !run.failed(); ++n) run.advance();

    EXPECT_EQ(run.failure, fmi2Error) << run.host.all();
    EXPECT_TRUE(run.host.saw(std::string(k.named) + " puts events ", fmi2Error)) << run.host.all();
    EXPECT_TRUE(run.host.saw("cannot be served one at a time", fmi2Error)) << run.host.all();
    // The host hears of it once, however the call that met it went on.
    EXPECT_EQ(run.host.count(" puts events "), 1u) << run.host.all();
  }
}

// A square-wave probe of 100 kHz switches 2000 times in a step of 0.01 s:
// slow, but every call returns with its work done.
TEST_P(EventLimits, AHighButServableRateRunsOn) {
  for (const char* unit : {"Corvel", "Dantry"}) {
    SCOPED_TRACE(unit);
    Driven run(unit, GetParam());
    run.set(referenceOf(unit, "probeFrequency"), 1e5);
    run.start();
    for (int n = 0; n < 3; ++n) run.advance();
    EXPECT_FALSE(run.failed()) << run.host.all();
    EXPECT_EQ(run.host.countAtLeast(fmi2Warning), 0u) << run.host.all();
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, EventLimits,
                         testing::Values(fmi2ModelExchange, fmi2CoSimulation),
                         [](const testing::TestParamInfo<fmi2Type>& p) {
                           return p.param == fmi2ModelExchange ? "ModelExchange" : "CoSimulation";
                         });

// At 1e12 Hz each switch lies well apart from the next, but a step of 0.01 s
// holds 2e10 of them: the step stops at its bound of 100000 events and says
// so, instead of running for hours.
TEST(EventLimits, AStepStopsAtItsBoundOfEvents) {
  Driven run("Corvel", fmi2CoSimulation);
  run.set(referenceOf("Corvel", "probeFrequency"), 1e12);
  run.start();
  run.advance();
  EXPECT_EQ(run.failure, fmi2Error) << run.host.all();
  EXPECT_TRUE(
      run.host.saw("fmi2DoStep: more than 100000 events in the step from t = 0, the last "
                   "at t = 5.0000",
                   fmi2Error))
      << run.host.all();
}

// The values a host reads after a co-simulation run: time, outputs and
// states after each step.
std::vector<double> coSimulate(const std::string& unit, const std::vector<double>& points,
                               const std::vector<std::pair<std::string, double>>& settings,
                               Host& host) {
  const lifecycle::Shape shape =
      lifecycle::learnShape(testhost::unitNamed(unit), testhost::guidOf(unit));
  Instance i(testhost::unitNamed(unit), host, fmi2CoSimulation, testhost::guidOf(unit));
  std::vector<double> record;
  EXPECT_EQ(i.unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  for (const auto& [name, value] : settings)
    EXPECT_EQ(i.setReal(referenceOf(unit, name), value), fmi2OK);
  EXPECT_EQ(i.unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  EXPECT_EQ(i.unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  for (std::size_t k = 1; k < points.size(); ++k) {
    const fmi2Status status =
        i.unit.fmi2DoStep(i.c, points[k - 1], points[k] - points[k - 1], fmi2True);
    EXPECT_EQ(status, fmi2OK) << "step to " << points[k] << "\n" << host.all();
    if (status != fmi2OK) break;
    double reached = 0;
    EXPECT_EQ(i.unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
    record.push_back(reached);
    for (std::size_t y = 0; y < shape.ny; ++y) record.push_back(i.real(testhost::outputRef(y)));
    for (std::size_t x = 0; x < shape.nx; ++x) record.push_back(i.real(testhost::stateRef(x)));
  }
  return record;
}

void expectSameRun(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t n = 0; n < actual.size(); ++n)
    EXPECT_NEAR(actual[n], expected[n], 1e-12 * (1 + std::fabs(expected[n]))) << "value " << n;
}

// A first step of 1e-300 s, or of 1e-160 s, is shorter than any step the
// integrator can take: the time still moves on, the states stay where
// rounding leaves them, and the run then goes on as one without it.
TEST(EventLimits, AStepTooShortForTheIntegratorCompletes) {
  for (const std::string& unit : lifecycle::controllers()) {
    for (const double tiny : {1e-300, 1e-160}) {
      SCOPED_TRACE(testing::Message() << unit << " after a step of " << tiny);
      Host direct, shortFirst;
      const std::vector<double> expected = coSimulate(unit, {0, 0.5, 1}, {}, direct);
      std::vector<double> actual = coSimulate(unit, {0, tiny, 0.5, 1}, {}, shortFirst);
      ASSERT_FALSE(actual.empty());
      EXPECT_EQ(actual.front(), tiny);  // the time the first step reached
      actual.erase(actual.begin(), actual.begin() + static_cast<long>(actual.size() / 3));
      expectSameRun(actual, expected);
      EXPECT_EQ(shortFirst.countAtLeast(fmi2Warning), 0u) << shortFirst.all();
    }
  }
}

// A clock that starts at 1e-200 s ticks first after a span that no
// integrator step is short enough for; the run is the run whose clocks start
// at zero.
TEST(EventLimits, AClockStartingAlmostAtZeroTicks) {
  std::vector<double> points;
  for (int k = 0; k <= 20; ++k) points.push_back(k * 0.1);
  for (const char* unit : {"Corvel", "Dantry", "Garrow", "Istrel"}) {
    SCOPED_TRACE(unit);
    Host atZero, almost;
    const std::vector<double> expected = coSimulate(unit, points, {}, atZero);
    const std::vector<double> actual =
        coSimulate(unit, points, {{"sampleStartTime", 1e-200}}, almost);
    expectSameRun(actual, expected);
    EXPECT_EQ(almost.countAtLeast(fmi2Warning), 0u) << almost.all();
  }
}

}  // namespace

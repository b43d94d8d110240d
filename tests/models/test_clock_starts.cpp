// The start times of the sampled units' clocks as a host sees them. Every
// tick of every clock is a time event that the unit announces to a Model
// Exchange host, so a clock started off the others' grid adds its own
// events; and each clock's firstTrigger marks the tick within half a period
// of that clock's own start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../fmi/description_reader.hpp"
#include "../fmi/host.hpp"

namespace sampledtest {
namespace {

constexpr double Ts = 0.1;  // the default sample period

struct Parameter {
  const char* name;
  double value;
};

// One instance of a unit with parameters set, driven as a host would.
class HostedUnit {
 public:
  HostedUnit(const char* unit, fmi2Type type, const std::vector<Parameter>& parameters)
      : u_(testhost::unitNamed(unit)),
        d_(descriptiontest::describedUnit(unit)),
        i_(u_, host_, type, testhost::guidOf(unit)) {
    EXPECT_NE(i_.c, nullptr);
    EXPECT_EQ(u_.fmi2SetupExperiment(i_.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    for (const Parameter& p : parameters) EXPECT_EQ(i_.setReal(reference(p.name), p.value), fmi2OK);
    EXPECT_EQ(i_.setReal(testhost::inputRef(0), 0.25), fmi2OK);
    EXPECT_EQ(u_.fmi2EnterInitializationMode(i_.c), fmi2OK) << host_.all();
    EXPECT_EQ(u_.fmi2ExitInitializationMode(i_.c), fmi2OK) << host_.all();
  }

  fmi2ValueReference reference(const std::string& name) const {
    const descriptiontest::Described* v = d_.find(name);
    EXPECT_NE(v, nullptr) << "no variable " << name;
    return v ? v->reference : 0;
  }
  double real(const std::string& name) { return i_.real(reference(name)); }

  // Model Exchange: the time events the unit announces up to `horizon`, the
  // host stepping from each one to the next.
  std::vector<double> announcedEvents(double horizon) {
    std::vector<double> events;
    fmi2EventInfo info = testhost::iterateEvent(i_);
    EXPECT_EQ(u_.fmi2EnterContinuousTimeMode(i_.c), fmi2OK) << host_.all();
    while (info.nextEventTimeDefined && info.nextEventTime <= horizon && events.size() < 10000) {
      events.push_back(info.nextEventTime);
      EXPECT_EQ(u_.fmi2SetTime(i_.c, info.nextEventTime), fmi2OK);
      fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
      EXPECT_EQ(u_.fmi2CompletedIntegratorStep(i_.c, fmi2True, &enterEventMode, &terminate),
                fmi2OK);
      EXPECT_EQ(u_.fmi2EnterEventMode(i_.c), fmi2OK);
      info = testhost::iterateEvent(i_);
      EXPECT_FALSE(info.newDiscreteStatesNeeded) << host_.all();
      EXPECT_EQ(u_.fmi2EnterContinuousTimeMode(i_.c), fmi2OK) << host_.all();
    }
    EXPECT_EQ(host_.countAtLeast(fmi2Warning), 0u) << host_.all();
    return events;
  }

  // Co-simulation from tick n - 1 to tick n of the default clock.
  void stepTo(long n) {
    const double from = static_cast<double>(n - 1) * Ts;
    EXPECT_EQ(u_.fmi2DoStep(i_.c, from, static_cast<double>(n) * Ts - from, fmi2True), fmi2OK)
        << host_.all();
  }

 private:
  testhost::Unit& u_;
  testhost::Host host_;
  descriptiontest::Description d_;
  testhost::Instance i_;
};

// The ticks start + n * period (n = 0, 1, ...) up to `horizon`, as a clock
// numbers them.
std::vector<double> ticks(double start, double period, double horizon) {
  std::vector<double> t;
  for (double n = 0; start + n * period <= horizon; ++n) t.push_back(start + n * period);
  return t;
}

// A clock moved off the default grid. Every other clock of the unit, and
// every other time event, lies on the grid of Ts with the defaults (as the
// Model Exchange closed loops show), so the events a host is told of are
// that grid and the moved clock's ticks.
struct MovedClock {
  const char* unit;
  const char* start;  // the start parameter, moved to 0.05 s or 0.35 s
  double value;
  double period;  // of the clock it starts
  double horizon;
};

const MovedClock MovedClocks[] = {
    {"Corvel", "sampleStartTime", 0.05, Ts, 2},
    {"Corvel", "integratorStartTime", 0.35, 10, 10.5},  // the default updatePeriod
    {"Dantry", "sampleStartTime", 0.05, Ts, 2},
    {"Dantry", "integratorStartTime", 0.35, 10, 10.5},
    {"Garrow", "sampleStartTime", 0.05, Ts, 2},
    {"Garrow", "integratorStartTime", 0.05, Ts, 2},
    {"Istrel", "sampleStartTime", 0.05, Ts, 2},
};

void PrintTo(const MovedClock& c, std::ostream* out) {
  *out << c.unit << " with " << c.start << " = " << c.value;
}

class ClockStart : public testing::TestWithParam<MovedClock> {};

TEST_P(ClockStart, AddsTheClocksTicksToTheTimeEventsAModelExchangeHostIsToldOf) {
  const MovedClock& c = GetParam();
  HostedUnit run(c.unit, fmi2ModelExchange, {{c.start, c.value}});
  // The grid's tick at 0 is served by the initialisation.
  std::vector<double> expected = ticks(0, Ts, c.horizon);
  expected.erase(expected.begin());
  for (const double t : ticks(c.value, c.period, c.horizon)) expected.push_back(t);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(run.announcedEvents(c.horizon), expected);
}

INSTANTIATE_TEST_SUITE_P(Units, ClockStart, testing::ValuesIn(MovedClocks),
                         [](const testing::TestParamInfo<MovedClock>& p) {
                           return std::string(p.param.unit) + "_" + p.param.start;
                         });

// A clock as a host reads it: its firstTrigger, its start parameter and
// whether its period is the update period (else the sample period).
struct ClockVariables {
  const char* firstTrigger;
  const char* start;
  bool updatePeriod;
};

struct UnitClocks {
  const char* unit;
  std::vector<ClockVariables> clocks;
};

// The update period of Corvel and Dantry, set short, so that the runs are
// short too; it is a multiple of Ts, and the starts lie on the grid of Ts.
constexpr double UpdatePeriod = 0.2;

const UnitClocks EveryClock[] = {
    {"Corvel",
     {{"firstTrigger", "sampleStartTime", false},
      {"HPF.firstTrigger", "hpfStartTime", false},
      {"LPF.firstTrigger", "lpfStartTime", false},
      {"MEAN.firstTrigger", "averageStartTime", false},
      {"sampler.firstTrigger", "samplerStartTime", true},
      {"outputHold.firstTrigger", "outputStartTime", false},
      {"discreteLimIntegrator.firstTrigger", "integratorStartTime", true},
      {"discreteLimIntegrator.zeroOrderHold.firstTrigger", "holdStartTime", true}}},
    {"Dantry",
     {{"firstTrigger", "sampleStartTime", false},
      {"HPF.firstTrigger", "hpfStartTime", false},
      {"LPF.firstTrigger", "lpfStartTime", false},
      {"AO.firstTrigger", "averageStartTime", false},
      {"sampler_mean.firstTrigger", "samplerStartTime", true},
      {"outputHold.firstTrigger", "outputStartTime", false},
      {"discreteLimIntegrator.firstTrigger", "integratorStartTime", true},
      {"discreteLimIntegrator.zeroOrderHold.firstTrigger", "holdStartTime", true}}},
    {"Garrow",
     {{"firstTrigger", "sampleStartTime", false},
      {"HPF.firstTrigger", "hpfStartTime", false},
      {"LPF.firstTrigger", "lpfStartTime", false},
      {"LPF_2.firstTrigger", "lpf2StartTime", false},
      {"outputHold.firstTrigger", "outputStartTime", false},
      {"discreteLimIntegrator.firstTrigger", "integratorStartTime", false},
      {"discreteLimIntegrator.zeroOrderHold.firstTrigger", "holdStartTime", false}}},
    {"Istrel",
     {{"firstTrigger", "sampleStartTime", false},
      {"HPF.firstTrigger", "hpfStartTime", false},
      {"LPF.firstTrigger", "lpfStartTime", false},
      {"outputHold.firstTrigger", "outputStartTime", false},
      {"zeroOrderHold.firstTrigger", "holdStartTime", false}}},
};

void PrintTo(const UnitClocks& u, std::ostream* out) { *out << u.unit; }

class FirstTrigger : public testing::TestWithParam<UnitClocks> {};

// Every clock starts at a tick of its own, 0.3 s after the one before it,
// farther apart than half of any period. At each of its ticks a clock's
// firstTrigger is 1 when the tick lies within half a period after its
// start: at its first tick and not at its second.
TEST_P(FirstTrigger, MarksTheFirstTickOfItsOwnClock) {
  const UnitClocks& u = GetParam();
  std::vector<Parameter> parameters;
  std::vector<long> firstTick;  // in ticks of Ts
  for (std::size_t k = 0; k < u.clocks.size(); ++k) {
    firstTick.push_back(3 * static_cast<long>(k) + 2);
    parameters.push_back({u.clocks[k].start, static_cast<double>(firstTick.back()) * Ts});
  }
  const bool hasUpdatePeriod = std::string(u.unit) == "Corvel" || std::string(u.unit) == "Dantry";
  if (hasUpdatePeriod) parameters.push_back({"updatePeriod", UpdatePeriod});
  HostedUnit run(u.unit, fmi2CoSimulation, parameters);
  const long last = firstTick.back() + 3;
  for (long n = 1; n <= last; ++n) {
    run.stepTo(n);
    for (std::size_t k = 0; k < u.clocks.size(); ++k) {
      const ClockVariables& c = u.clocks[k];
      const long period = c.updatePeriod ? std::lround(UpdatePeriod / Ts) : 1;
      SCOPED_TRACE(std::string(c.firstTrigger) + " after the step to tick " + std::to_string(n));
      if (n == firstTick[k]) {
        EXPECT_EQ(run.real(c.firstTrigger), 1);
      } else if (n == firstTick[k] + period) {
        EXPECT_EQ(run.real(c.firstTrigger), 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Units, FirstTrigger, testing::ValuesIn(EveryClock),
                         [](const testing::TestParamInfo<UnitClocks>& p) {
                           return std::string(p.param.unit);
                         });

}  // namespace
}  // namespace sampledtest

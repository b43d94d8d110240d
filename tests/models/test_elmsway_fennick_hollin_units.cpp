// The three continuous-time units side by side, as a host sees them:
// directional derivatives against the derivatives of the independent model
// (linear in the states, so its central differences are exact), the column
// groups of the co-simulation Jacobian against the plain columns, refused
// parameters with their reports and a clean run after fmi2Reset, hostile
// numbers, and the runs that a reset, an input set during initialisation,
// a read between set and step and a state moved to a fresh instance must
// leave as they would be; Fennick's inconsistent limits with their values,
// and all three units side by side with several instances each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "continuous_run.hpp"

namespace continuoustest {
namespace {

struct UnitCase {
  const char* name;
  std::size_t nx, nz, ny;
  std::vector<ChannelConfig> channels;   // in output order
  std::vector<std::size_t> firstState;   // X index of each channel
  std::vector<std::vector<int>> groups;  // 1-based columns
  std::vector<std::vector<int>> rows;    // per group and derivative
  Objective objective;
  unsigned frequencyParameter, amplitudeParameter, nominalParameter, rippleParameter;
  std::string realPoleText, amplitudeText, rippleCondition;
};

void PrintTo(const UnitCase& c, std::ostream* out) { *out << c.name; }

const UnitCase Units[] = {
    {"Hollin",
     3,
     0,
     1,
     {hollinChannel()},
     {0},
     {{1, 3}, {2}},
     {{1, 0, 1}, {2, 2, 0}},
     singleObjective,
     1,
     0,
     19,
     14,
     "LPF_2.realpol",
     "probe_peak_amplitude",
     "HPF.A_ripple > 0"},
    {"Fennick",
     5,
     4,
     1,
     {ChannelConfig{}},
     {0},
     {{1, 3, 4}, {2}, {5}},
     {{1, 0, 1, 1, 0}, {2, 2, 0, 0, 2}, {5, 0, 0, 0, 5}},
     singleObjective,
     3,
     2,
     22,
     17,
     "LPF.realpol",
     "probe_peak_amplitude",
     "HPF.A_ripple > 0"},
    {"Elmsway",
     10,
     8,
     2,
     {ChannelConfig{}, quadratureChannel()},
     {5, 0},
     {{1, 3, 4, 6, 8, 9}, {2, 7}, {5, 10}},
     {{1, 0, 1, 1, 0, 6, 0, 6, 6, 0},
      {2, 2, 0, 0, 2, 7, 7, 0, 0, 7},
      {5, 0, 0, 0, 5, 10, 0, 0, 0, 10}},
     doubleObjective,
     4,
     2,
     27,
     22,
     "QV_2.LPF.realpol",
     "QV_2.probe_peak_amplitude",
     "QV_2.HPF.A_ripple > 0"},
};

class ContinuousUnits : public testing::TestWithParam<UnitCase> {
 protected:
  const UnitCase& u = GetParam();
  testhost::Unit unit{testhost::unitPath(u.name)};
  testhost::Host host;
  std::string guid = testhost::unitGuid(unit);

  std::vector<fmi2ValueReference> refs(fmi2ValueReference (*ref)(unsigned), std::size_t n) {
    std::vector<fmi2ValueReference> r;
    for (unsigned k = 0; k < n; ++k) r.push_back(ref(k));
    return r;
  }
  std::vector<double> reals(testhost::Instance& i, const std::vector<fmi2ValueReference>& r) {
    std::vector<double> v(r.size());
    EXPECT_EQ(unit.fmi2GetReal(i.c, r.data(), r.size(), v.data()), fmi2OK) << host.all();
    return v;
  }
  // Co-simulation from 0 to `steps` steps of 1/16 with the loop closed.
  void stepLoop(testhost::Instance& i, long from, long steps) {
    const std::vector<fmi2ValueReference> y = refs(testhost::outputRef, u.ny);
    for (long n = from; n < from + steps; ++n) {
      i.setReal(testhost::inputRef(0), u.objective(reals(i, y)));
      ASSERT_EQ(unit.fmi2DoStep(i.c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK) << host.all();
    }
  }
  void start(testhost::Instance& i, double u0 = 0.5) {
    ASSERT_NE(i.c, nullptr);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2True, 1e-9, 0, fmi2False, 0), fmi2OK);
    i.setReal(testhost::inputRef(0), u0);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  }
  // The derivatives of the independent model at time t, input `input` and
  // states `at` (in the unit's order), with every sine started by t.
  std::vector<double> independentRates(double t, double input, const std::vector<double>& at) {
    ReferenceController r(u.channels);
    r.start(0, 0);
    r.events(t);
    std::vector<double> f(u.nx);
    for (std::size_t c = 0; c < r.channels.size(); ++c) {
      const std::size_t first = u.firstState[c];
      const std::size_t n = r.channels[c].c.hasLpf ? 5 : 3;
      ChannelState s{};
      for (std::size_t k = 0; k < n; ++k) s[k] = at[first + k];
      const ChannelState d = r.channels[c].derivative(t, s, input);
      for (std::size_t k = 0; k < n; ++k) f[first + k] = d[k];
    }
    return f;
  }
  std::vector<double> snapshot(testhost::Instance& i) {
    std::vector<double> s = reals(i, refs(testhost::stateRef, u.nx));
    for (double y : reals(i, refs(testhost::outputRef, u.ny))) s.push_back(y);
    return s;
  }
};

// The Jacobian of the derivatives: each column by a directional derivative
// against the reference's exact differences, and each column group (one
// seed over all its columns) against those columns.
TEST_P(ContinuousUnits, DirectionalDerivativesMatchTheModelAndItsColumnGroups) {
  testhost::Instance i(unit, host, fmi2CoSimulation, guid);
  start(i);
  stepLoop(i, 0, 37);  // t = 37/16: every sine has started
  const double t = 37 / 16.0;
  const std::vector<fmi2ValueReference> states = refs(testhost::stateRef, u.nx);
  const std::vector<fmi2ValueReference> rates = refs(testhost::derivativeRef, u.nx);
  const std::vector<double> x = reals(i, states);
  const double input = i.real(testhost::inputRef(0));

  auto referenceRates = [&](const std::vector<double>& at) {
    return independentRates(t, input, at);
  };

  std::vector<std::vector<double>> columns;
  for (std::size_t j = 0; j < u.nx; ++j) {
    std::vector<double> seed(u.nx, 0.0), column(u.nx, 0.0), plus(x), minus(x);
    seed[j] = 1;
    ASSERT_EQ(unit.fmi2GetDirectionalDerivative(i.c, rates.data(), u.nx, &states[j], 1, &seed[j],
                                                column.data()),
              fmi2OK)
        << host.all();
    plus[j] += 1;
    minus[j] -= 1;
    const std::vector<double> fp = referenceRates(plus), fm = referenceRates(minus);
    for (std::size_t row = 0; row < u.nx; ++row)
      EXPECT_NEAR(column[row], (fp[row] - fm[row]) / 2, 1e-6 * (1 + std::fabs(column[row])))
          << "d F[" << row << "] / d X[" << j << "]";
    columns.push_back(column);
  }
  for (std::size_t g = 0; g < u.groups.size(); ++g) {
    std::vector<fmi2ValueReference> known;
    std::vector<double> seed, sum(u.nx, 0.0);
    for (int c : u.groups[g]) {
      known.push_back(states[static_cast<std::size_t>(c - 1)]);
      seed.push_back(1);
    }
    ASSERT_EQ(unit.fmi2GetDirectionalDerivative(i.c, rates.data(), u.nx, known.data(), known.size(),
                                                seed.data(), sum.data()),
              fmi2OK);
    for (std::size_t row = 0; row < u.nx; ++row) {
      const int c = u.rows[g][row];
      double expected = 0;
      for (int member : u.groups[g]) expected += columns[static_cast<std::size_t>(member - 1)][row];
      // A row that the group leaves alone is not moved by it; one that it
      // names is moved by that one column alone.
      if (c == 0) {
        EXPECT_NEAR(sum[row], 0, 1e-9) << "group " << g << " row " << row;
      } else {
        EXPECT_NEAR(sum[row], columns[static_cast<std::size_t>(c - 1)][row], 1e-9)
            << "group " << g << " row " << row;
        EXPECT_NEAR(sum[row], expected, 1e-9);
      }
    }
  }
}

// A Model Exchange host may read the outputs of the states it set before
// their derivatives: the derivatives are still those of the states set,
// not of the states of the previous read. Between two reads at other
// states the outputs are read first, and both must agree with the
// independent model.
TEST_P(ContinuousUnits, DerivativesAfterAnOutputReadAreThoseOfTheStatesSet) {
  testhost::Instance i(unit, host, fmi2ModelExchange, guid);
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  const double input = 0.7;
  i.setReal(testhost::inputRef(0), input);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  testhost::iterateEvent(i);
  ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK) << host.all();
  // Before the first tick of any mean, so that no event lies between.
  const double t = 0.3;
  ASSERT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
  const std::vector<fmi2ValueReference> outputs = refs(testhost::outputRef, u.ny);
  for (const double scale : {0.25, -0.5, 1.5}) {
    std::vector<double> x(u.nx), dx(u.nx);
    for (std::size_t k = 0; k < u.nx; ++k) x[k] = scale * (1 + 0.1 * static_cast<double>(k));
    ASSERT_EQ(unit.fmi2SetContinuousStates(i.c, x.data(), x.size()), fmi2OK);
    reals(i, outputs);
    ASSERT_EQ(unit.fmi2GetDerivatives(i.c, dx.data(), dx.size()), fmi2OK) << host.all();
    const std::vector<double> expected = independentRates(t, input, x);
    for (std::size_t k = 0; k < u.nx; ++k)
      EXPECT_NEAR(dx[k], expected[k], 1e-9 * (1 + std::fabs(expected[k])))
          << "der of state " << k << " at scale " << scale;
  }
}

struct Refusal {
  unsigned parameter;
  double value;
  std::string text;
};

// Refused parameters end initialisation with the report; after fmi2Reset
// the instance runs as a fresh one.
TEST_P(ContinuousUnits, RefusedParametersReportAndResetRunsFresh) {
  const Refusal refusals[] = {
      {u.frequencyParameter, 0, u.realPoleText},
      {u.frequencyParameter, -1, "f_cut > 0 required"},
      {u.amplitudeParameter, 0, "(1.0) / (" + u.amplitudeText + ")"},
      {u.nominalParameter, 0, "u_nominal > 0 required"},
      {u.rippleParameter, 0, "A_ripple > 0 required"},
  };
  testhost::Instance fresh(unit, host, fmi2CoSimulation, guid, "fresh");
  start(fresh);
  stepLoop(fresh, 0, 40);
  const std::vector<double> expected = snapshot(fresh);
  for (const Refusal& r : refusals) {
    testhost::Host h;
    testhost::Instance i(unit, h, fmi2CoSimulation, guid);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2True, 1e-9, 0, fmi2False, 0), fmi2OK);
    i.setReal(testhost::parameterRef(r.parameter), r.value);
    EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error) << r.text;
    EXPECT_TRUE(h.saw(r.text, fmi2Error)) << r.text << "\n" << h.all();
    ASSERT_EQ(unit.fmi2Reset(i.c), fmi2OK) << h.all();
    start(i);
    stepLoop(i, 0, 40);
    EXPECT_EQ(snapshot(i), expected) << r.text;
  }
}

// NaN and infinite inputs and parameters end in a status, never a hang or
// a crash.
TEST_P(ContinuousUnits, HostileNumbersNeverHang) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    for (unsigned p : {u.frequencyParameter, u.amplitudeParameter, 0u, 5u}) {
      testhost::Host h;
      testhost::Instance i(unit, h, fmi2CoSimulation, guid);
      unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0);
      i.setReal(testhost::parameterRef(p), v);
      if (unit.fmi2EnterInitializationMode(i.c) == fmi2OK &&
          unit.fmi2ExitInitializationMode(i.c) == fmi2OK)
        for (int n = 0; n < 8; ++n)
          if (unit.fmi2DoStep(i.c, n / 16.0, 1 / 16.0, fmi2True) > fmi2Warning) break;
    }
    testhost::Host h;
    testhost::Instance i(unit, h, fmi2CoSimulation, guid);
    start(i);
    i.setReal(testhost::inputRef(0), v);
    for (int n = 0; n < 8; ++n)
      if (unit.fmi2DoStep(i.c, n / 16.0, 1 / 16.0, fmi2True) > fmi2Warning) break;
  }
}

// A run after fmi2Reset, a run whose input was set during initialisation
// mode, a run with reads between each set and step, and a run continued in
// a fresh instance from a copy of the state all equal the plain run.
TEST_P(ContinuousUnits, ResetInputsReadsAndMovedStatesLeaveTheRun) {
  testhost::Instance plain(unit, host, fmi2CoSimulation, guid, "plain");
  start(plain);
  stepLoop(plain, 0, 48);
  const std::vector<double> expected = snapshot(plain);

  testhost::Instance reset(unit, host, fmi2CoSimulation, guid, "reset");
  start(reset, 3.0);
  stepLoop(reset, 0, 20);
  ASSERT_EQ(unit.fmi2Terminate(reset.c), fmi2OK);
  ASSERT_EQ(unit.fmi2Reset(reset.c), fmi2OK);
  start(reset);
  stepLoop(reset, 0, 48);
  EXPECT_EQ(snapshot(reset), expected) << "after fmi2Reset";

  testhost::Instance during(unit, host, fmi2CoSimulation, guid, "during");
  ASSERT_EQ(unit.fmi2SetupExperiment(during.c, fmi2True, 1e-9, 0, fmi2False, 0), fmi2OK);
  during.setReal(testhost::inputRef(0), 2.0);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(during.c), fmi2OK);
  during.setReal(testhost::inputRef(0), 0.5);
  ASSERT_EQ(unit.fmi2ExitInitializationMode(during.c), fmi2OK);
  stepLoop(during, 0, 48);
  EXPECT_EQ(snapshot(during), expected) << "input set during initialisation";

  testhost::Instance reads(unit, host, fmi2CoSimulation, guid, "reads");
  start(reads);
  const std::vector<fmi2ValueReference> y = refs(testhost::outputRef, u.ny);
  for (long n = 0; n < 48; ++n) {
    reads.setReal(testhost::inputRef(0), u.objective(reals(reads, y)));
    reals(reads, refs(testhost::derivativeRef, u.nx));
    reals(reads, refs(testhost::auxiliaryRef, 40));
    ASSERT_EQ(unit.fmi2DoStep(reads.c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK);
  }
  EXPECT_EQ(snapshot(reads), expected) << "reads between set and step";

  // Moved at t = 1 and again at t = 2, the mean clock's tick.
  for (long at : {16L, 32L}) {
    testhost::Instance source(unit, host, fmi2CoSimulation, guid, "source");
    start(source);
    stepLoop(source, 0, at);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(unit.fmi2GetFMUstate(source.c, &state), fmi2OK) << host.all();
    testhost::Instance target(unit, host, fmi2CoSimulation, guid, "target");
    start(target, 7.0);
    ASSERT_EQ(unit.fmi2SetFMUstate(target.c, state), fmi2OK) << host.all();
    unit.fmi2FreeFMUstate(source.c, &state);
    stepLoop(target, at, 48 - at);
    EXPECT_EQ(snapshot(target), expected) << "state moved at step " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, ContinuousUnits, testing::ValuesIn(Units),
                         [](const testing::TestParamInfo<UnitCase>& p) { return p.param.name; });

// Fennick's limiter refuses an output bound below the probe amplitude with
// both limits in its report.
TEST(ContinuousLimits, InconsistentLimitsAreReportedWithTheirValues) {
  testhost::Unit unit{testhost::unitPath("Fennick")};
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  i.setReal(testhost::parameterRef(9), 0.05);
  EXPECT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2Error);
  EXPECT_TRUE(host.saw("Limiter: Limits must be consistent. However, uMax (=-0.05) < uMin (=0.05)",
                       fmi2Error))
      << host.all();
  EXPECT_TRUE(host.saw("Failed condition: Setpoint_limiter.uMax >= Setpoint_limiter.uMin"));
}

// An output bound equal to the probe amplitude makes both limits 0, which
// a limiter accepts (uMax >= uMin): the set-point is held at 0 whatever the
// integrator does, and the output is the probe alone, a sin(2 pi f t).
TEST(ContinuousLimits, EqualLimitsHoldTheSetPoint) {
  testhost::Unit unit{testhost::unitPath("Fennick")};
  testhost::Host host;
  testhost::Instance i(unit, host, fmi2CoSimulation, testhost::unitGuid(unit));
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  i.setReal(testhost::parameterRef(9), 0.1);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  const fmi2ValueReference y = testhost::outputRef(0);
  for (int n = 1; n <= 40; ++n) {
    double out = 0;
    ASSERT_EQ(unit.fmi2GetReal(i.c, &y, 1, &out), fmi2OK);
    i.setReal(testhost::inputRef(0), (out - 1) * (out - 1));
    ASSERT_EQ(unit.fmi2DoStep(i.c, (n - 1) / 16.0, 1 / 16.0, fmi2True), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2GetReal(i.c, &y, 1, &out), fmi2OK);
    EXPECT_NEAR(out, 0.1 * std::sin(2 * std::numbers::pi * n / 16.0), 1e-12) << "t = " << n / 16.0;
  }
}

// The three libraries in one process, three instances each, stepped in
// turn: each instance's run is the run it makes alone.
TEST(ContinuousSideBySide, UnitsRunSideBySide) {
  const char* names[] = {"Hollin", "Fennick", "Elmsway"};
  std::vector<std::unique_ptr<testhost::Unit>> units;
  for (const char* n : names)
    units.push_back(std::make_unique<testhost::Unit>(testhost::unitPath(n)));
  testhost::Host host;
  std::vector<std::unique_ptr<testhost::Instance>> instances;
  for (auto& u : units)
    for (int k = 0; k < 3; ++k) {
      instances.push_back(
          std::make_unique<testhost::Instance>(*u, host, fmi2CoSimulation, testhost::unitGuid(*u)));
      testhost::Instance& i = *instances.back();
      ASSERT_EQ(u->fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
      i.setReal(testhost::inputRef(0), k);
      ASSERT_EQ(u->fmi2EnterInitializationMode(i.c), fmi2OK);
      ASSERT_EQ(u->fmi2ExitInitializationMode(i.c), fmi2OK);
    }
  for (int n = 0; n < 32; ++n)
    for (auto& i : instances) {
      i->setReal(testhost::inputRef(0), std::sin(n / 5.0));
      ASSERT_EQ(i->unit.fmi2DoStep(i->c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK) << host.all();
    }
  // The three instances of a unit saw the same input after the start, from
  // different start values: their outputs differ, and an instance run alone
  // with the same inputs ends where its twin did.
  for (std::size_t u = 0; u < units.size(); ++u) {
    testhost::Instance alone(*units[u], host, fmi2CoSimulation, testhost::unitGuid(*units[u]));
    ASSERT_EQ(units[u]->fmi2SetupExperiment(alone.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    alone.setReal(testhost::inputRef(0), 2);
    ASSERT_EQ(units[u]->fmi2EnterInitializationMode(alone.c), fmi2OK);
    ASSERT_EQ(units[u]->fmi2ExitInitializationMode(alone.c), fmi2OK);
    for (int n = 0; n < 32; ++n) {
      alone.setReal(testhost::inputRef(0), std::sin(n / 5.0));
      ASSERT_EQ(units[u]->fmi2DoStep(alone.c, n / 16.0, 1 / 16.0, fmi2True), fmi2OK);
    }
    const fmi2ValueReference y = testhost::outputRef(0);
    EXPECT_EQ(alone.real(y), instances[3 * u + 2]->real(y)) << names[u];
    EXPECT_NE(instances[3 * u]->real(y), instances[3 * u + 2]->real(y)) << names[u];
  }
}

}  // namespace
}  // namespace continuoustest

// A fixture for the model tests of the sampled-data units: one instance of
// a built unit driven tick by tick, and the checks that every sampled unit
// must pass against hostile parameters and inputs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../fmi/host.hpp"

namespace sampledtest {

class SampledUnit {
 public:
  SampledUnit(const std::string& name, double samplePeriod)
      : unit(testhost::unitPath(name)), name_(name), samplePeriod_(samplePeriod) {}
  ~SampledUnit() {
    if (c) unit.fmi2FreeInstance(c);
  }
  SampledUnit(const SampledUnit&) = delete;
  SampledUnit& operator=(const SampledUnit&) = delete;

  testhost::Unit unit;
  testhost::Host host;
  fmi2Component c = nullptr;

  void instantiate(fmi2Type type) {
    c = unit.fmi2Instantiate(name_.c_str(), type, testhost::unitGuid(unit).c_str(), "",
                             &host.callbacks, fmi2False, fmi2False);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(unit.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  }
  void set(fmi2ValueReference vr, double value) {
    ASSERT_EQ(unit.fmi2SetReal(c, &vr, 1, &value), fmi2OK) << host.all();
  }
  double get(fmi2ValueReference vr) {
    double value = 0;
    EXPECT_EQ(unit.fmi2GetReal(c, &vr, 1, &value), fmi2OK) << host.all();
    return value;
  }
  void initialise() {
    ASSERT_EQ(unit.fmi2EnterInitializationMode(c), fmi2OK) << host.all();
    ASSERT_EQ(unit.fmi2ExitInitializationMode(c), fmi2OK) << host.all();
  }
  // Co-simulation from tick n - 1 to tick n.
  fmi2Status stepTo(long n) {
    const double from = static_cast<double>(n - 1) * samplePeriod_;
    const double to = static_cast<double>(n) * samplePeriod_;
    return unit.fmi2DoStep(c, from, to - from, fmi2True);
  }

  // The outputs of `ticks` co-simulation ticks from a fresh initialisation
  // with a flat objective.
  std::vector<double> outputs(long ticks) {
    std::vector<double> ys;
    set(testhost::inputRef(0), 0.25);
    initialise();
    for (long n = 1; n <= ticks; ++n) {
      EXPECT_EQ(stepTo(n), fmi2OK) << host.all();
      ys.push_back(get(testhost::outputRef(2)));
    }
    return ys;
  }

 private:
  std::string name_;
  double samplePeriod_;
};

// A parameter that the model refuses at initialisation, with the texts of
// its report.
struct BadParameter {
  unsigned index;
  double value;
  std::vector<std::string> texts;
};

// The refusal at initialisation with the error report; after fmi2Reset the
// instance runs as a fresh one.
inline void expectRefusedThenFreshAfterReset(const std::string& unitName, double samplePeriod,
                                             const BadParameter& bad) {
  SampledUnit fresh(unitName, samplePeriod);
  fresh.instantiate(fmi2CoSimulation);
  const std::vector<double> expected = fresh.outputs(40);

  SampledUnit u(unitName, samplePeriod);
  u.instantiate(fmi2CoSimulation);
  u.set(testhost::parameterRef(bad.index), bad.value);
  fmi2Status status = u.unit.fmi2EnterInitializationMode(u.c);
  if (status == fmi2OK) status = u.unit.fmi2ExitInitializationMode(u.c);
  if (status == fmi2OK) status = u.stepTo(1);
  EXPECT_EQ(status, fmi2Error);
  EXPECT_TRUE(u.host.saw("Error: The following error was detected at time:", fmi2Error))
      << u.host.all();
  for (const std::string& text : bad.texts)
    EXPECT_TRUE(u.host.saw(text, fmi2Error)) << u.host.all();

  ASSERT_EQ(u.unit.fmi2Reset(u.c), fmi2OK) << u.host.all();
  ASSERT_EQ(u.unit.fmi2SetupExperiment(u.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  EXPECT_EQ(u.outputs(40), expected);
}

// NaN and infinite values of every parameter and of the input are refused,
// and the run goes on to its end without a failure.
inline void expectNonFiniteValuesEndEveryRun(const std::string& unitName, double samplePeriod,
                                             unsigned parameterCount) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double value : values) {
    for (unsigned k = 0; k <= parameterCount; ++k) {
      SCOPED_TRACE(k < parameterCount ? "parameter " + std::to_string(k) : std::string("input"));
      SCOPED_TRACE(value);
      SampledUnit u(unitName, samplePeriod);
      u.instantiate(fmi2CoSimulation);
      const fmi2ValueReference vr =
          k < parameterCount ? testhost::parameterRef(k) : testhost::inputRef(0);
      EXPECT_EQ(u.unit.fmi2SetReal(u.c, &vr, 1, &value), fmi2Error);
      fmi2Status status = u.unit.fmi2EnterInitializationMode(u.c);
      if (status <= fmi2Warning) status = u.unit.fmi2ExitInitializationMode(u.c);
      for (long n = 1; n <= 30 && status <= fmi2Warning; ++n) {
        status = u.stepTo(n);
        double y = 0;
        const fmi2ValueReference output = testhost::outputRef(2);
        if (status <= fmi2Warning) u.unit.fmi2GetReal(u.c, &output, 1, &y);
      }
      EXPECT_EQ(status, fmi2OK) << u.host.all();
      EXPECT_EQ(u.host.countAtLeast(fmi2Error), 1u) << u.host.all();
    }
  }
}

}  // namespace sampledtest

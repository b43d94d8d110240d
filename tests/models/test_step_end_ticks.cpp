// Ticks at the end of a co-simulation step. A host that steps by 0.01 s
// reaches each tick of the default 0.1 s clock at a communication point
// that misses it by a rounding error, one way or the other depending on how
// the host computes its points. The tick belongs to the step that ends
// there either way: a host that adds its steps up and one that multiplies
// read the same outputs after every step, and at the ticks the outputs a
// Model Exchange host reads there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sampled_run.hpp"

namespace sampledtest {
namespace {

constexpr double Ts = 0.1;  // the default sample period
constexpr double h = 0.01;
constexpr long StepsPerTick = 10;
constexpr long Ticks = 200;

enum class Points { Added, Multiplied };

// Closed-loop co-simulation in steps of h: the objective of the output the
// host holds is set before every step, and the output and the set-point
// are read after it.
std::vector<Sample> coSimulate(const char* unit, Points points) {
  testhost::Unit& u = testhost::unitNamed(unit);
  const descriptiontest::Description d = descriptiontest::describedUnit(unit);
  const fmi2ValueReference read[] = {d.find("y")->reference, d.find("setPoint")->reference};
  const fmi2ValueReference input = testhost::inputRef(0);
  testhost::Host host;
  testhost::Instance i(u, host, fmi2CoSimulation, testhost::guidOf(unit));
  std::vector<Sample> samples;
  auto sample = [&] {
    double values[2] = {};
    EXPECT_EQ(u.fmi2GetReal(i.c, read, 2, values), fmi2OK) << host.all();
    samples.push_back({values[0], values[1]});
  };
  EXPECT_EQ(u.fmi2SetupExperiment(i.c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
  EXPECT_EQ(i.setReal(input, objective(0)), fmi2OK);
  EXPECT_EQ(u.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  EXPECT_EQ(u.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  sample();
  double t = 0;
  for (long k = 1; k < Ticks * StepsPerTick; ++k) {
    EXPECT_EQ(i.setReal(input, objective(samples.back().y)), fmi2OK);
    const double next = points == Points::Added ? t + h : static_cast<double>(k) * h;
    const fmi2Status status = u.fmi2DoStep(i.c, t, next - t, fmi2True);
    EXPECT_EQ(status, fmi2OK) << host.all();
    if (status != fmi2OK) break;
    double reached = 0;
    EXPECT_EQ(u.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &reached), fmi2OK);
    EXPECT_EQ(reached, next);  // the step ends at the host's point
    t = next;
    sample();
  }
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
  return samples;
}

class StepEndTicks : public testing::TestWithParam<const char*> {};

TEST_P(StepEndTicks, ShowInTheStepThatEndsThereHoweverTheHostRoundsItsPoints) {
  const char* unit = GetParam();
  const std::vector<Sample> added = coSimulate(unit, Points::Added);
  const std::vector<Sample> multiplied = coSimulate(unit, Points::Multiplied);
  ClosedLoop modelExchange(testhost::unitNamed(unit), fmi2ModelExchange, {unit, Ts, {}});
  ASSERT_TRUE(modelExchange.instantiated());
  const std::vector<Sample> atTicks = modelExchange.run(Ticks);

  ASSERT_EQ(added.size(), multiplied.size());
  for (std::size_t k = 0; k < added.size(); ++k) {
    ASSERT_NEAR(added[k].y, multiplied[k].y, 1e-12) << "output after step " << k;
    ASSERT_NEAR(added[k].setPoint, multiplied[k].setPoint, 1e-12) << "set-point after step " << k;
  }
  std::vector<Sample> ticks;
  for (std::size_t k = 0; k < added.size(); k += StepsPerTick) ticks.push_back(added[k]);
  expectSame(ticks, atTicks, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Units, StepEndTicks,
                         testing::Values("Corvel", "Dantry", "Garrow", "Istrel"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
}  // namespace sampledtest

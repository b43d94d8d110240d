// All seven units loaded side by side in one process, three instances each,
// every instance in its own closed loop (each with its own optimum) and all
// of them stepped in turn: each instance runs exactly as it runs alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../fmi/description_reader.hpp"
#include "../fmi/host.hpp"

namespace {

constexpr double StepSize = 1.0 / 64.0;
constexpr long Steps = 1600;  // 25 s: past the first updates of the slowest units
constexpr int InstancesPerUnit = 3;
const char* const UnitNames[] = {"Corvel", "Dantry", "Elmsway", "Fennick",
                                 "Garrow", "Hollin", "Istrel"};

// The real input and outputs of a unit, from its model description.
struct Ports {
  fmi2ValueReference input = 0;
  std::vector<fmi2ValueReference> outputs;
};

Ports portsOf(const std::string& unit) {
  Ports p;
  for (const descriptiontest::Described& v : descriptiontest::describedUnit(unit).variables) {
    if (v.type != "Real") continue;
    if (v.causality == "input") p.input = v.reference;
    if (v.causality == "output") p.outputs.push_back(v.reference);
  }
  return p;
}

// One instance in its own loop around sum_i (y_i - target_i)^2, the targets
// shifted by `shift`.
struct Loop {
  testhost::Unit& unit;
  const Ports& ports;
  double shift;
  testhost::Host host;
  fmi2Component c = nullptr;
  long step = 0;
  std::vector<double> trace;  // the outputs after every step

  Loop(testhost::Unit& u, const Ports& p, double targetShift)
      : unit(u), ports(p), shift(targetShift) {
    c = unit.fmi2Instantiate("side", fmi2CoSimulation, testhost::unitGuid(unit).c_str(), "",
                             &host.callbacks, fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(unit.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    EXPECT_EQ(unit.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(unit.fmi2ExitInitializationMode(c), fmi2OK);
  }
  ~Loop() {
    if (c) unit.fmi2FreeInstance(c);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  void advance() {
    std::vector<double> y(ports.outputs.size());
    ASSERT_EQ(unit.fmi2GetReal(c, ports.outputs.data(), y.size(), y.data()), fmi2OK);
    double objective = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double target = (i == 0 ? 1.0 : -0.5) + shift;
      objective += (y[i] - target) * (y[i] - target);
    }
    ASSERT_EQ(unit.fmi2SetReal(c, &ports.input, 1, &objective), fmi2OK);
    ASSERT_EQ(unit.fmi2DoStep(c, static_cast<double>(step) * StepSize, StepSize, fmi2True), fmi2OK)
        << host.all();
    ++step;
    trace.insert(trace.end(), y.begin(), y.end());
  }
};

TEST(SideBySide, EveryInstanceOfEveryUnitRunsAsItRunsAlone) {
  std::vector<std::unique_ptr<testhost::Unit>> units;
  std::vector<Ports> ports;
  for (const char* name : UnitNames) {
    units.push_back(std::make_unique<testhost::Unit>(testhost::unitPath(name)));
    ports.push_back(portsOf(name));
    ASSERT_FALSE(ports.back().outputs.empty()) << name;
  }

  // Alone: one instance at a time, each run to its end before the next.
  std::vector<std::vector<double>> alone;
  for (std::size_t u = 0; u < units.size(); ++u) {
    for (int k = 0; k < InstancesPerUnit; ++k) {
      Loop loop(*units[u], ports[u], -2.0 * k);
      for (long n = 0; n < Steps; ++n) loop.advance();
      alone.push_back(loop.trace);
    }
  }

  // Side by side: all of them alive at once, stepped in turn.
  std::vector<std::unique_ptr<Loop>> loops;
  for (std::size_t u = 0; u < units.size(); ++u)
    for (int k = 0; k < InstancesPerUnit; ++k)
      loops.push_back(std::make_unique<Loop>(*units[u], ports[u], -2.0 * k));
  for (long n = 0; n < Steps; ++n)
    for (auto& loop : loops) loop->advance();

  for (std::size_t i = 0; i < loops.size(); ++i) {
    SCOPED_TRACE(UnitNames[i / InstancesPerUnit]);
    EXPECT_EQ(loops[i]->trace, alone[i]) << "instance " << i % InstancesPerUnit;
    EXPECT_EQ(loops[i]->host.countAtLeast(fmi2Warning), 0u) << loops[i]->host.all();
  }
  // The shifted optima make the instances of each unit differ.
  for (std::size_t u = 0; u < units.size(); ++u)
    EXPECT_NE(alone[u * InstancesPerUnit], alone[u * InstancesPerUnit + 1]) << UnitNames[u];
}

}  // namespace

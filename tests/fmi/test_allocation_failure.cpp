// The host's allocator refuses its n-th call, for every n that a whole life
// cycle makes (instantiation, set-up, initialisation, steps, a state taken,
// serialised, read back and set, a directional derivative, reset, a second
// run, terminate, release), in both interfaces of every unit and of the
// fixture. Each refusal surfaces as a clear status of the call that needed
// the memory (a null instance, or fmi2Error or fmi2Fatal with a message),
// nothing crashes, and once the host has released what it holds, not one of
// its blocks is left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.hpp"
#include "lifecycle.hpp"

namespace {

using testhost::Allocator;
using testhost::Host;
using testhost::Unit;

struct Case {
  std::string unit;
  fmi2Type type;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.unit << " " << typeName(c.type); }

std::vector<Case> cases() {
  std::vector<Case> all;
  std::vector<std::string> units = lifecycle::controllers();
  units.push_back("Fixture");
  for (const std::string& unit : units)
    for (const fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) all.push_back({unit, type});
  return all;
}

class AllocationFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailure, EveryRefusalIsReportedAndLeaksNothing) {
  const Case& c = GetParam();
  Unit unit(testhost::unitPath(c.unit));
  const std::string guid = testhost::unitGuid(unit);
  const lifecycle::Shape shape = lifecycle::learnShape(unit, guid);

  // The first run also fills what the unit keeps for the process (the size
  // of its state images); the second one counts the calls of every run.
  Host warmUp;
  ASSERT_EQ(lifecycle::runWhole(unit, guid, shape, warmUp, c.type).failedCall, "") << warmUp.all();
  Allocator::reset();
  Allocator::live = 0;
  Host reference;
  const lifecycle::Outcome whole = lifecycle::runWhole(unit, guid, shape, reference, c.type);
  ASSERT_EQ(whole.failedCall, "") << reference.all();
  ASSERT_EQ(Allocator::live, 0);
  const long needed = Allocator::calls;
  ASSERT_GT(needed, 10);
  std::printf("%s, %s: %ld allocations in a life cycle\n", c.unit.c_str(),
              c.type == fmi2CoSimulation ? "co-simulation" : "model exchange", needed);

  for (long n = 1; n <= needed; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(needed));
    Allocator::reset(n);
    Host host;
    const lifecycle::Outcome run = lifecycle::runWhole(unit, guid, shape, host, c.type);
    const long made = Allocator::calls;
    Allocator::reset();
    ASSERT_GE(made, n) << "the run made fewer allocations than the undisturbed one";
    EXPECT_EQ(Allocator::live, 0) << "blocks left after " << run.failedCall;
    // A refused block is never taken for success: some call says so.
    ASSERT_NE(run.failedCall, "") << "the refusal went unnoticed\n" << host.all();
    if (run.failedCall == "fmi2Instantiate") continue;  // a null instance is the status
    EXPECT_TRUE(run.failedStatus == fmi2Error || run.failedStatus == fmi2Fatal)
        << run.failedCall << " returned " << run.failedStatus;
    EXPECT_GE(host.countAtLeast(fmi2Error), 1u) << run.failedCall << " said nothing\n"
                                                << host.all();
    // Up to the refusal the run is the undisturbed one.
    ASSERT_LE(run.record.size(), whole.record.size());
    EXPECT_TRUE(std::equal(run.record.begin(), run.record.end(), whole.record.begin()))
        << run.failedCall;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, AllocationFailure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.unit + (param.param.type == fmi2CoSimulation
                                                          ? "_CoSimulation"
                                                          : "_ModelExchange");
                         });

}  // namespace

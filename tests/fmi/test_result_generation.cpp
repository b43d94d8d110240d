// Internal result generation through the unit FixtureResults, as a host
// drives it in both interfaces: the points of the output grid, of events and
// of the host's steps, duplicates and roll-backs, a full buffer, the file
// names, failures that switch it off or are reported once, and the files
// read back with our reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../fixture/fixture.hpp"
#include "files/amat.hpp"
#include "files/amat_get.hpp"
#include "host.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using testhost::Host;
using testhost::Instance;
using testhost::parameterRef;
using testhost::Unit;
using namespace velkor;
using namespace velkor::fixture;

constexpr double Never = 1000;  // a sample interval and event time beyond every run

// What a result file holds, as our reader finds it.
struct ResultFile {
  bool read = false;
  std::vector<std::string> names, descriptions;
  std::vector<std::int32_t> info;
  std::vector<float> constants, times;
};

std::vector<std::string> rowsOf(const AmatMatrix& m) {
  std::vector<std::string> rows;
  for (std::int32_t i = 0; i < m.nrow; ++i) rows.emplace_back(static_cast<char**>(m.data)[i]);
  return rows;
}

ResultFile readResult(const std::string& path) {
  ResultFile r;
  AmatGetFile in;
  if (amatGetOpen(path.c_str(), "Atrajectory", "1.1", &in) != amatOk) {
    ADD_FAILURE() << amatMessage();
    return r;
  }
  const char* expected[] = {"name", "description", "dataInfo", "data_1", "data_2"};
  for (const char* name : expected) {
    AmatMatrix m;
    const std::int32_t code = amatGetMatrixNext(&in, &m);
    if (code != amatOk && code != amatFailure) {
      ADD_FAILURE() << name << ": " << amatMessage();
      break;
    }
    EXPECT_STREQ(m.name, name);
    const std::size_t n = std::size_t(m.nrow) * std::size_t(m.ncol);
    const std::string which = name;
    if (which == "name") r.names = rowsOf(m);
    if (which == "description") r.descriptions = rowsOf(m);
    if (which == "dataInfo")
      r.info.assign(static_cast<std::int32_t*>(m.data), static_cast<std::int32_t*>(m.data) + n);
    if (which == "data_1")
      r.constants.assign(static_cast<float*>(m.data), static_cast<float*>(m.data) + n);
    if (which == "data_2") {
      EXPECT_EQ(m.ncol, code == amatOk ? 1 : 0);
      if (code == amatOk)
        r.times.assign(static_cast<float*>(m.data), static_cast<float*>(m.data) + n);
    }
    amatFreeMatrix(&m);
  }
  AmatMatrix after;
  EXPECT_EQ(amatGetMatrixNext(&in, &after), amatEndOfFile) << "a matrix after data_2";
  amatFreeMatrix(&after);
  amatGetClose(&in);
  r.read = true;
  return r;
}

std::vector<float> floats(const std::vector<double>& times) {
  return std::vector<float>(times.begin(), times.end());
}

// Points k * interval of a grid, for k from `first` to `last`.
std::vector<double> grid(int first, int last, double interval) {
  std::vector<double> t;
  for (int k = first; k <= last; ++k) t.push_back(k * interval);
  return t;
}

std::vector<double> concat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class ResultGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testsupport::NewTemporaryFolder("results-");
    ASSERT_FALSE(folder.empty());
    saved = fs::current_path();
    // The result files are written to the working directory.
    fs::current_path(folder);
  }
  void TearDown() override {
    fs::current_path(saved);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // An instance of the Results scenario with output interval `interval`;
  // no sample ticks, the time event at `eventTime`.
  fmi2Component make(Instance& i, double interval, double eventTime = Never) {
    EXPECT_NE(i.c, nullptr);
    i.setReal(parameterRef(ScenarioNumber), Results);
    i.setReal(parameterRef(P1), interval);
    i.setReal(parameterRef(Interval), Never);
    i.setReal(parameterRef(EventTime), eventTime);
    return i.c;
  }

  // Initialised co-simulation from `start`, steps of h up to `stop`.
  void runCoSimulation(Instance& i, double start, double stop, double h, fmi2Boolean keep) {
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, start, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    const int steps = static_cast<int>((stop - start) / h + 0.5);
    for (int n = 0; n < steps; ++n)
      ASSERT_EQ(unit.fmi2DoStep(i.c, start + n * h, h, keep), fmi2OK) << n;
  }

  // The file of the instance named `name`: the one named after it, whatever
  // count of set-ups in the process it carries.
  std::string fileOf(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string file = e.path().filename().string();
      const std::string base = name + "_internal";
      if (file.rfind(base, 0) == 0 && file.size() > 4 && file.substr(file.size() - 4) == ".mat" &&
          file.find_first_not_of("0123456789", base.size()) == file.size() - 4)
        found.push_back(file);
    }
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? std::string() : found[0];
  }

  std::size_t count(const Host& host, const std::string& part) const {
    std::size_t n = 0;
    for (const auto& m : host.messages) n += m.text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  fs::path folder, saved;
  Unit unit{testhost::unitPath("FixtureResults")};
  std::string guid = testhost::unitGuid(unit);
};

// Grid points of 0.1 under steps of 0.25, and the points before and after
// the time event at 0.55; the file as our reader sees it.
TEST_F(ResultGeneration, CoSimulationGridAndEvents) {
  Host host;
  {
    Instance i(unit, host, fmi2CoSimulation, guid, "grid");
    make(i, 0.1, 0.55);
    runCoSimulation(i, 0, 1.0, 0.25, fmi2False);
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  // Set-up and exit of initialisation at 0, the grid, the event twice.
  const std::vector<float> expected =
      floats(concat({{0, 0}, grid(1, 5, 0.1), {0.55, 0.55}, grid(6, 10, 0.1)}));
  const ResultFile r = readResult(fileOf("grid"));
  EXPECT_EQ(r.names, std::vector<std::string>{"Time"});
  EXPECT_EQ(r.descriptions, std::vector<std::string>{"Time in seconds"});
  EXPECT_EQ(r.info, (std::vector<std::int32_t>{0, 1, 0, -1}));
  EXPECT_EQ(r.constants, (std::vector<float>{0.0f, 1e-9f}));
  EXPECT_EQ(r.times, expected);
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// Model Exchange: the host's steps are kept when a tenth of the interval
// lies between them; events and the exit of initialisation always.
TEST_F(ResultGeneration, ModelExchangePoints) {
  Host host;
  int iterations = 0;
  {
    Instance i(unit, host, fmi2ModelExchange, guid, "me");
    make(i, 0.1);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    while (info.newDiscreteStatesNeeded && iterations < 20) {
      ASSERT_EQ(unit.fmi2NewDiscreteStates(i.c, &info), fmi2OK);
      ++iterations;
    }
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
    for (int n = 1; n <= 10; ++n) {
      ASSERT_EQ(unit.fmi2SetTime(i.c, n * 0.004), fmi2OK);
      fmi2Boolean enter, terminate;
      ASSERT_EQ(unit.fmi2CompletedIntegratorStep(i.c, fmi2False, &enter, &terminate), fmi2OK);
    }
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  // 0.012 and 0.024 are the first steps at least 0.01 after the point
  // before them; the terminate adds 0.04 as the final point.
  std::vector<double> times(2 + iterations + 1, 0.0);
  for (double t : {3 * 0.004, 6 * 0.004, 9 * 0.004, 10 * 0.004}) times.push_back(t);
  EXPECT_EQ(readResult(fileOf("me")).times, floats(times));
  EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << host.all();
}

// Points at the newest written time are dropped with one warning per written
// time; points before buffered ones take them back.
TEST_F(ResultGeneration, DuplicatesAndRollBack) {
  Host host;
  {
    Instance i(unit, host, fmi2ModelExchange, guid, "back");
    make(i, 0);
    ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(unit.fmi2NewDiscreteStates(i.c, &info), fmi2OK);
    ASSERT_FALSE(info.newDiscreteStatesNeeded);
    ASSERT_EQ(unit.fmi2EnterContinuousTimeMode(i.c), fmi2OK);
    fmi2Boolean enter, terminate;
    const auto step = [&](double t, fmi2Boolean keep) {
      ASSERT_EQ(unit.fmi2SetTime(i.c, t), fmi2OK);
      ASSERT_EQ(unit.fmi2CompletedIntegratorStep(i.c, keep, &enter, &terminate), fmi2OK);
    };
    step(0.1, fmi2True);    // written at once
    step(0.1, fmi2True);    // duplicate: warned
    step(0.1, fmi2True);    // duplicate: not warned again
    step(0.05, fmi2False);  // before the written time: dropped, not warned again
    step(0.2, fmi2False);
    step(0.3, fmi2False);
    step(0.4, fmi2False);
    step(0.25, fmi2False);  // takes back 0.3 and 0.4
    step(0.35, fmi2True);
    step(0.35, fmi2True);  // a new written time: warned
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  EXPECT_EQ(readResult(fileOf("back")).times, floats({0, 0, 0, 0, 0.1, 0.2, 0.25, 0.35}));
  EXPECT_EQ(count(host, "duplicate sample point"), 2u) << host.all();
  EXPECT_TRUE(
      host.saw("Result generation:: duplicate sample point at t = 0.1000 (and others at "
               "t < 0.100000) neglected.",
               fmi2Warning))
      << host.all();
}

// More than the ring holds without a flush: the first overflow in
// co-simulation names the 64 oldest points and writes them; none is lost.
TEST_F(ResultGeneration, FullBufferWritesTheOldestPoints) {
  Host host;
  {
    Instance i(unit, host, fmi2CoSimulation, guid, "full");
    make(i, 0.001);
    runCoSimulation(i, 0, 0.5, 0.05, fmi2False);
    // States cannot be taken while the generator keeps points.
    fmi2FMUstate state = nullptr;
    EXPECT_EQ(unit.fmi2GetFMUstate(i.c, &state), fmi2Error);
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  const std::vector<double> times = concat({{0, 0}, grid(1, 500, 0.001)});
  EXPECT_EQ(readResult(fileOf("full")).times, floats(times));
  // The 385th point (t = 0.383) finds the ring full; the oldest 64 points
  // run from the set-up's 0 to the grid's 0.062.
  EXPECT_EQ(count(host, "buffer full"), 1u) << host.all();
  EXPECT_TRUE(
      host.saw("buffer full at t = 0.3830, forcing file output for interval t = 0.0000 "
               "... 0.0620",
               fmi2Warning))
      << host.all();
  EXPECT_TRUE(host.saw("internal result generation", fmi2Error)) << host.all();
}

// Without a grid (interval 0, the default), or starting far beyond its first
// point, or before time 0, every step still advances, and each grid point
// comes once.
TEST_F(ResultGeneration, GridAlwaysLiesAhead) {
  struct Case {
    const char* name;
    double interval, start, stop, h;
    std::vector<double> times;
  } cases[] = {
      {"nogrid", 0, 0, 1, 0.25, {0, 0}},
      {"late", 0.1, 5, 5.5, 0.25, concat({{5, 5}, grid(51, 55, 0.1)})},
      // The grid counts from time 0; the sample clock's first tick, at 0, is
      // a time event with a point before and after it.
      {"early", 0.5, -2, 1, 0.5, concat({{-2, -2, 0, 0}, grid(1, 2, 0.5)})},
  };
  for (const Case& c : cases) {
    Host host;
    {
      Instance i(unit, host, fmi2CoSimulation, guid, c.name);
      make(i, c.interval);
      runCoSimulation(i, c.start, c.stop, c.h, fmi2True);
      double t = 0;
      EXPECT_EQ(unit.fmi2GetRealStatus(i.c, fmi2LastSuccessfulTime, &t), fmi2OK);
      EXPECT_DOUBLE_EQ(t, c.stop) << c.name;
      EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
    }
    EXPECT_EQ(readResult(fileOf(c.name)).times, floats(c.times)) << c.name;
    EXPECT_EQ(host.countAtLeast(fmi2Warning), 0u) << c.name << "\n" << host.all();
  }
}

// File names: characters a name cannot hold become '_', later set-ups in the
// process are counted, an empty name has a base of its own, and one too
// long switches result generation off, which frees states again.
TEST_F(ResultGeneration, FileNames) {
  Host host;
  std::vector<std::string> made;
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    Instance i(unit, host, fmi2CoSimulation, guid, "a/b c.d");
    make(i, 0);
    runCoSimulation(i, 0, 0.5, 0.5, fmi2False);
    EXPECT_EQ(unit.fmi2Reset(i.c), fmi2OK);
    make(i, 0);
    runCoSimulation(i, 0, 0.5, 0.5, fmi2False);
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  const std::vector<std::string> two = files();
  ASSERT_EQ(two.size(), 2u);
  // The first set-up of this process has no number, each later one its count.
  int first = 1;
  if (two[0] != "a_b_c_d_internal.mat") first = std::atoi(two[0].c_str() + 16);
  const auto numbered = [](const std::string& base, int count) {
    return base + (count == 1 ? std::string() : std::to_string(count)) + ".mat";
  };
  const std::vector<std::string> expected = {numbered("a_b_c_d_internal", first),
                                             numbered("a_b_c_d_internal", first + 1)};
  EXPECT_EQ(two, expected);
  {
    Instance i(unit, host, fmi2ModelExchange, guid, "");
    make(i, 0);
    ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK);
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  EXPECT_TRUE(fs::exists(folder / numbered("dres_internal", first + 2)));

  const std::string tooLong(250, 'n');
  Instance i(unit, host, fmi2CoSimulation, guid, tooLong.c_str());
  make(i, 0);
  runCoSimulation(i, 0, 0.5, 0.5, fmi2False);
  EXPECT_TRUE(host.saw("Failed to setup result generation, skipping it", fmi2Warning));
  fmi2FMUstate state = nullptr;
  EXPECT_EQ(unit.fmi2GetFMUstate(i.c, &state), fmi2OK);
  EXPECT_EQ(unit.fmi2FreeFMUstate(i.c, &state), fmi2OK);
  EXPECT_EQ(files().size(), 3u);
}

// A file that cannot take more rows is reported once, and the run goes on.
TEST_F(ResultGeneration, WriteFailureIsReportedOnce) {
  Host host;
  Instance i(unit, host, fmi2CoSimulation, guid, "limited");
  make(i, 0.01);
  runCoSimulation(i, 0, 0.05, 0.05, fmi2True);
  const std::string limited = fileOf("limited");
  testsupport::FileSizeLimit limit(fs::file_size(folder / limited));
  if (!limit.active) GTEST_SKIP() << "no file-size limit";
  for (int n = 1; n < 10; ++n) ASSERT_EQ(unit.fmi2DoStep(i.c, n * 0.05, 0.05, fmi2True), fmi2OK);
  EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  EXPECT_EQ(count(host, "writing result file"), 1u) << host.all();
  EXPECT_TRUE(
      host.saw("Result generation: writing result file \"" + limited + "\" failed at t = 0.0600",
               fmi2Warning))
      << host.all();
}

// The ring cannot grow: every buffered point is written, the ring starts
// again at its first slot, and grows later; no point is lost.
TEST_F(ResultGeneration, ExtensionFailureWritesEveryBufferedPoint) {
  Host host;
  {
    Instance i(unit, host, fmi2CoSimulation, guid, "short");
    make(i, 0.01);
    runCoSimulation(i, 0, 0.6, 0.1, fmi2False);
    // The 65th point, at 0.63, needs the second chunk: its first allocation fails.
    testhost::Allocator::reset(1);
    ASSERT_EQ(unit.fmi2DoStep(i.c, 0.6, 0.1, fmi2False), fmi2OK);
    testhost::Allocator::reset(0);
    for (int n = 7; n < 10; ++n) ASSERT_EQ(unit.fmi2DoStep(i.c, n * 0.1, 0.1, fmi2False), fmi2OK);
    EXPECT_EQ(unit.fmi2Terminate(i.c), fmi2OK);
  }
  EXPECT_EQ(count(host, "buffer extension failed"), 1u) << host.all();
  EXPECT_TRUE(
      host.saw("Result generation:: buffer extension failed at t = 0.6300, forcing file "
               "output for interval t = 0.0000 ... 0.6200",
               fmi2Warning))
      << host.all();
  EXPECT_EQ(readResult(fileOf("short")).times, floats(concat({{0, 0}, grid(1, 100, 0.01)})));
}

// An instance freed without terminate completes its file and returns every
// block to the host.
TEST_F(ResultGeneration, FreeCompletesTheFile) {
  Host host;
  const long live = testhost::Allocator::live;
  {
    Instance i(unit, host, fmi2CoSimulation, guid, "freed");
    make(i, 0.1);
    runCoSimulation(i, 0, 0.3, 0.1, fmi2False);
  }
  EXPECT_EQ(testhost::Allocator::live, live);
  EXPECT_EQ(readResult(fileOf("freed")).times, floats(concat({{0, 0}, grid(1, 3, 0.1)})));
}

}  // namespace

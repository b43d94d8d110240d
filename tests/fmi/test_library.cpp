// Loading and unloading a unit: it can be loaded again after it was
// unloaded, threads that used it may end after it is gone, instances on
// different threads keep their messages apart, and a host without free
// thread indices is refused the unit and goes on.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host.hpp"
#include "support/system.hpp"

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Unit;

// A short run on the calling thread: it creates the thread's runtime record.
void shortRun(Unit& unit, const std::string& guid, Host& host, const char* name = "run") {
  Instance i(unit, host, fmi2CoSimulation, guid, name);
  ASSERT_NE(i.c, nullptr);
  ASSERT_EQ(unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0), fmi2OK);
  ASSERT_EQ(unit.fmi2EnterInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2ExitInitializationMode(i.c), fmi2OK) << host.all();
  ASSERT_EQ(unit.fmi2DoStep(i.c, 0, 1.0, fmi2True), fmi2OK) << host.all();
}

bool loaded(const std::string& path) { return testsupport::LibraryIsLoaded(path); }

TEST(Library, UnloadsAndLoadsAgainUnderAnyName) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("velkor-library-" + std::to_string(testsupport::ProcessId()));
  std::filesystem::create_directories(folder);
  const std::string renamed =
      (folder / (std::string("Renamed") + velkor::SharedLibrarySuffix)).string();
  std::filesystem::copy_file(testhost::unitPath("Corvel"), renamed,
                             std::filesystem::copy_options::overwrite_existing);
  for (int round = 0; round < 3; ++round) {
    {
      Unit unit(renamed);
      const std::string guid = testhost::unitGuid(unit);
      Host host;
      shortRun(unit, guid, host);
      std::thread worker([&] { shortRun(unit, guid, host); });
      worker.join();
    }
    EXPECT_FALSE(loaded(renamed)) << "round " << round;
  }
  std::filesystem::remove_all(folder);
}

// A thread that used the unit ends only after the unit was unloaded: its
// record was released at unload, and nothing of the unit runs at its end.
TEST(Library, AThreadMayEndAfterTheUnitIsGone) {
  std::mutex lock;
  std::condition_variable signal;
  bool used = false, unloaded = false;
  auto unit = std::make_unique<Unit>(testhost::unitPath("Corvel"));
  const std::string guid = testhost::unitGuid(*unit);
  Host host;
  std::thread worker([&] {
    shortRun(*unit, guid, host);
    std::unique_lock<std::mutex> hold(lock);
    used = true;
    signal.notify_all();
    signal.wait(hold, [&] { return unloaded; });
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    signal.wait(hold, [&] { return used; });
  }
  unit.reset();
  {
    std::lock_guard<std::mutex> hold(lock);
    unloaded = true;
  }
  signal.notify_all();
  worker.join();
  SUCCEED();
}

// A host that holds every thread-storage index left: the unit has nowhere
// to keep its threads' records, so its load fails (the system's loader
// returns null and keeps nothing of it) and the host goes on; with indices
// free again it loads and runs. Where the system's loader offers a library
// no way to refuse, the unit makes its slot on first use instead.
TEST(Library, AHostWithoutFreeThreadIndicesIsRefusedTheUnitAndLivesOn) {
  if (!testsupport::OnWindows()) GTEST_SKIP() << "a shared object cannot refuse its load here";
  const std::string path = testhost::unitPath("Corvel");
  // The program's own thread layer takes its index before they are gone.
  std::thread([] {}).join();
  {
    const testsupport::AllThreadKeysHeld keys;
    ASSERT_GT(keys.held, 0);
    void* library = velkor::LoadSharedLibrary(path.c_str(), nullptr);
    EXPECT_EQ(library, nullptr);
    velkor::FreeSharedLibrary(library);
    EXPECT_FALSE(loaded(path));
  }
  Unit unit(path);
  const std::string guid = testhost::unitGuid(unit);
  Host host;
  shortRun(unit, guid, host);
}

// Two instances failing at the same time on two threads: each host hears
// only of its own instance.
TEST(Library, MessagesOfConcurrentCallsReachTheirOwnHost) {
  Unit unit(testhost::unitPath("Corvel"));
  const std::string guid = testhost::unitGuid(unit);
  Host hosts[2];
  auto failing = [&](int k) {
    const std::string name = "instance" + std::to_string(k);
    for (int round = 0; round < 20; ++round) {
      Instance i(unit, hosts[k], fmi2ModelExchange, guid, name.c_str());
      i.setReal(testhost::parameterRef(11), 0.0);  // output bounds cross
      unit.fmi2SetupExperiment(i.c, 0, 0, 0, 0, 0);
      unit.fmi2EnterInitializationMode(i.c);
    }
  };
  std::thread first(failing, 0), second(failing, 1);
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(hosts[k].saw("Limits must be consistent"));
    for (const auto& m : hosts[k].messages) EXPECT_EQ(m.instance, "instance" + std::to_string(k));
  }
}

}  // namespace

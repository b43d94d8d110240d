// Loading a model's external libraries into an instance. The library loaded
// is a copy of a built unit, placed in a folder of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fmi/external_libraries.hpp"
#include "platform/library_loading.hpp"
#include "support/system.hpp"

using namespace velkor;
namespace fs = std::filesystem;

namespace {

using VersionFunction = const char* (*)();

class ExternalLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::NewTemporaryFolder("libraries-");
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "binaries");
    fs::create_directories(root / "elsewhere");
    fs::copy_file(fs::path(UNIT_DIR) / (std::string("Fixture") + SharedLibrarySuffix),
                  root / "binaries/libhelper.so");
    fs::copy_file(fs::path(UNIT_DIR) / (std::string("Fixture") + SharedLibrarySuffix),
                  root / "elsewhere/libother.so");
    unit = (root / "binaries/unit.so").string();
    other = (root / "elsewhere/libother.so").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The library answers through its own exported function.
  static std::string versionOf(void* library) {
    auto version =
        reinterpret_cast<VersionFunction>(SharedLibrarySymbol(library, "fmi2GetVersion"));
    return version ? version() : "<no symbol>";
  }

  fs::path root;
  std::string unit, other;
};

}  // namespace

TEST_F(ExternalLibraries, EntriesRelativeToTheUnitAreFoundInItsFolder) {
  // By its bare name the library is not found anywhere the system looks.
  EXPECT_EQ(LoadSharedLibrary("libhelper.so", nullptr), nullptr);
  const char* const list[] = {".\\libhelper.so", "./libhelper.so", nullptr};
  void* handles = nullptr;
  loadExternalLibraries(list, handles, true, unit.c_str());
  ASSERT_NE(handles, nullptr);
  for (std::size_t k = 0; k < 2; ++k) {
    void* library = externalLibraryHandle(list, handles, k);
    ASSERT_NE(library, nullptr) << list[k];
    EXPECT_EQ(versionOf(library), "2.0");
  }
  loadExternalLibraries(list, handles, false, nullptr);
  EXPECT_EQ(handles, nullptr);
}

TEST_F(ExternalLibraries, AMissingLibraryLeavesItsHandleNullAndTheRestLoaded) {
  const std::string missing = (root / "elsewhere/libmissing.so").string();
  const char* const list[] = {missing.c_str(), other.c_str(), ".\\libhelper.so", nullptr};
  void* handles = nullptr;
  loadExternalLibraries(list, handles, true, unit.c_str());
  EXPECT_EQ(externalLibraryHandle(list, handles, 0), nullptr);
  void* second = externalLibraryHandle(list, handles, 1);
  void* third = externalLibraryHandle(list, handles, 2);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(versionOf(second), "2.0");
  EXPECT_EQ(externalLibraryHandle(list, handles, 3), nullptr);

  // Loading again loads only what is missing: the handles stay.
  loadExternalLibraries(list, handles, true, unit.c_str());
  EXPECT_EQ(externalLibraryHandle(list, handles, 1), second);
  EXPECT_EQ(externalLibraryHandle(list, handles, 2), third);
  loadExternalLibraries(list, handles, false, nullptr);
  EXPECT_EQ(handles, nullptr);
}

TEST_F(ExternalLibraries, WithoutAListNothingHappens) {
  const char* const empty[] = {nullptr};
  void* handles = nullptr;
  loadExternalLibraries(nullptr, handles, true, unit.c_str());
  loadExternalLibraries(empty, handles, true, unit.c_str());
  EXPECT_EQ(handles, nullptr);
  loadExternalLibraries(empty, handles, false, nullptr);
  loadExternalLibraries(nullptr, handles, false, nullptr);
  EXPECT_EQ(handles, nullptr);
}

TEST_F(ExternalLibraries, AnInstanceLoadsAtCreationAndUnloadsAtRelease) {
  ModelInstance instance{};
  fmiLoadExternalLibraries(instance, nullptr);
  EXPECT_EQ(instance.libraryHandles, nullptr);

  const char* const list[] = {other.c_str(), nullptr};
  fmiLoadExternalLibraries(instance, list);
  void* library = externalLibraryHandle(list, instance.libraryHandles, 0);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(versionOf(library), "2.0");
  fmiUnloadExternalLibraries(instance, list);
  EXPECT_EQ(instance.libraryHandles, nullptr);
  fmiUnloadExternalLibraries(instance, list);  // nothing left: nothing happens
}

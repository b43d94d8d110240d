// Loading a model's external libraries into an instance. The library loaded
// is a copy of a built unit, placed in a folder of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fmi/external_libraries.hpp"
#include "platform/library_loading.hpp"
#include "platform/module_path.hpp"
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

namespace {

// The folders of the copy below: no one code page holds their names.
const fs::path NonAsciiFolders = fs::path(u8"Prüfung é") / fs::path(u8"Δοκιμή 試験") / "binaries";

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

// A library in a folder whose name no one code page holds, with an entry of
// its list beside it: its own path comes whole in UTF-8, and the entry is
// found through it. This test program stands in for the unit (the module
// path is that of the file holding the code): a copy of it runs the check.
TEST_F(ExternalLibraries, AnEntryBesideALibraryInANonAsciiFolderIsFound) {
  const std::string name = std::string("helper") + SharedLibrarySuffix;
  if (testsupport::HandedOver() == "non-ascii") {
    const fs::path own = fs::path(
        std::u8string(reinterpret_cast<const char8_t*>(modulePath()),
                      reinterpret_cast<const char8_t*>(modulePath()) + std::strlen(modulePath())));
    ASSERT_TRUE(fs::is_regular_file(own)) << modulePath();
    EXPECT_EQ(own.parent_path().filename(), "binaries");
    EXPECT_EQ(utf8(own.parent_path().parent_path().filename()), utf8(u8"Δοκιμή 試験"));
    EXPECT_EQ(utf8(own.parent_path().parent_path().parent_path().filename()), utf8(u8"Prüfung é"));
    const std::string entry = ".\\" + name;
    const char* const list[] = {entry.c_str(), nullptr};
    void* handles = nullptr;
    loadExternalLibraries(list, handles, true, modulePath());
    void* library = externalLibraryHandle(list, handles, 0);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(versionOf(library), "2.0");
    loadExternalLibraries(list, handles, false, nullptr);
    return;
  }
  const fs::path folder = root / NonAsciiFolders;
  fs::create_directories(folder);
  const fs::path copy = folder / fs::path(testsupport::ProgramPath()).filename();
  fs::copy_file(testsupport::ProgramPath(), copy);
  fs::copy_file(fs::path(UNIT_DIR) / (std::string("Fixture") + SharedLibrarySuffix), folder / name);
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  EXPECT_EQ(testsupport::RunProgramCopy(
                utf8(copy), std::string(test->test_suite_name()) + "." + test->name(), "non-ascii"),
            0);
}

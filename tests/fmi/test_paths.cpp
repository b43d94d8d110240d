// Resources locations and folders, and the unit's own path, on the layer's
// functions directly; and the folder a model asks its unit for, through a
// copy of the fixture's unit laid out as in an unpacked archive.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/model_data.hpp"
#include "fixture_references.hpp"
#include "fmi/paths.hpp"
#include "platform/module_path.hpp"
#include "support/system.hpp"

namespace {

using velkor::resourcesLocationPath;

TEST(ResourcesLocation, OnlyFileUrisWithThreeSlashesAreTaken) {
  struct Case {
    const char* location;
    const char* path;  // null: not taken
  };
  for (const Case& c :
       {Case{"file:///tmp/r", "/tmp/r"}, Case{"file:///C:/fmu/res", "C:/fmu/res"},
        Case{"file:///", "/"}, Case{"file://host/r", nullptr}, Case{"http:///tmp/r", nullptr},
        Case{"/tmp/r", nullptr}, Case{"", nullptr}, Case{nullptr, nullptr}}) {
    const char* path = resourcesLocationPath(c.location);
    if (!c.path) {
      EXPECT_EQ(path, nullptr) << (c.location ? c.location : "null");
    } else {
      ASSERT_NE(path, nullptr) << c.location;
      EXPECT_STREQ(path, c.path);
    }
  }
}

struct Block : ::testing::Test {
  velkor::InstanceModelData block{};
};

TEST_F(Block, FolderGetsOneTrailingSeparator) {
  struct Case {
    const char* path;
    const char* stored;
  };
  for (const Case& c : {Case{"/tmp/r", "/tmp/r/"}, Case{"/tmp/r/", "/tmp/r/"},
                        Case{"C:\\fmu\\res\\", "C:\\fmu\\res\\"}, Case{"/", "/"}}) {
    velkor::setResourcesPath(&block, c.path);
    EXPECT_STREQ(block.resourcesFolder, c.stored);
    EXPECT_STREQ(velkor::resourcesPath(&block), c.stored);
  }
}

TEST_F(Block, LongFoldersAreCutAndEmptyOnesClear) {
  const std::string longPath(1500, 'p');
  velkor::setResourcesPath(&block, longPath.c_str());
  EXPECT_EQ(std::string(block.resourcesFolder), std::string(1022, 'p') + "/");
  EXPECT_EQ(block.resourcesFolder[velkor::ResourcesFolderSize - 1], '\0');
  velkor::setResourcesPath(&block, "");
  EXPECT_STREQ(block.resourcesFolder, "");
  velkor::setResourcesPath(&block, nullptr);
  EXPECT_STREQ(block.resourcesFolder, "");
}

std::string ownExecutable() { return testsupport::ProgramPath(); }

// The lookup is by an address inside the library, so the file is found
// whatever it is called: here the test program itself.
TEST(ModulePath, IsTheFileThatHoldsTheCode) {
  EXPECT_EQ(std::string(velkor::modulePath()), ownExecutable());
}

// Without a folder of its own an instance gets the folder two levels above
// the library's folder, then "resources" (root/binaries/linux64/x.so gives
// root/resources/); an explicit process-wide folder replaces it.
TEST(ProcessResources, DerivedFromTheLibraryPathOrSetExplicitly) {
  const std::filesystem::path root =
      std::filesystem::path(ownExecutable()).parent_path().parent_path().parent_path();
  // The separator is the one the library's path uses.
  const char separator = testsupport::OnWindows() ? '\\' : '/';
  const std::string derived = root.string() + separator + "resources" + separator;
  velkor::InstanceModelData empty{};
  EXPECT_EQ(std::string(velkor::resourcesPath(&empty)), derived);
  EXPECT_EQ(std::string(velkor::resourcesPath(nullptr)), derived);
  velkor::setGlobalResourcesPath("/opt/res");
  EXPECT_STREQ(velkor::resourcesPath(nullptr), "/opt/res/");
  velkor::setGlobalResourcesPath(nullptr);
  EXPECT_STREQ(velkor::resourcesPath(&empty), "QuilletResources/");
}

// A model asks for the resources folder without an instance: it gets the
// folder beside the unit's library (root/binaries/<platform>/unit gives
// root/resources/), not the one the instance was given, for as long as the
// host's call runs.
TEST(ProcessResources, ModelsGetTheFolderBesideTheUnit) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::NewTemporaryFolder("unpacked");
  ASSERT_FALSE(root.empty());
  const fs::path original = testhost::unitPath("Fixture");
  const fs::path copy = root / "binaries" / "platform" / original.filename();
  fs::create_directories(copy.parent_path());
  fs::create_directories(root / "resources");
  fs::copy_file(original, copy);
  {
    testhost::Unit unit(copy.string());
    testhost::Host host;
    fmi2Component c = unit.fmi2Instantiate("r", fmi2ModelExchange, testhost::unitGuid(unit).c_str(),
                                           "file:///elsewhere/own", &host.callbacks, 0, 1);
    ASSERT_NE(c, nullptr) << host.all();
    const fmi2ValueReference scenario = fx::scenario;
    const double resourcesScenario = velkor::fixture::ResourcesFolder;
    ASSERT_EQ(unit.fmi2SetReal(c, &scenario, 1, &resourcesScenario), fmi2OK);
    ASSERT_EQ(unit.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
    host.messages.clear();
    ASSERT_EQ(unit.fmi2EnterInitializationMode(c), fmi2OK) << host.all();
    const auto told = std::find_if(
        host.messages.begin(), host.messages.end(),
        [](const testhost::Message& m) { return m.text.find("resources") != std::string::npos; });
    ASSERT_NE(told, host.messages.end()) << host.all();
    EXPECT_EQ(told->status, fmi2OK);
    const std::string& folder = told->text;
    ASSERT_TRUE(folder.back() == '/' || folder.back() == '\\') << folder;
    // The same folder on disk, whatever form the unit's path takes.
    EXPECT_TRUE(fs::equivalent(folder.substr(0, folder.size() - 1), root / "resources")) << folder;
    unit.fmi2FreeInstance(c);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace

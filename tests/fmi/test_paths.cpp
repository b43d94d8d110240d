// Resources locations and folders, and the unit's own path, on the layer's
// functions directly (no unit reads its resources folder back).

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/model_data.hpp"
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

}  // namespace

// The loader: the search folder it sets for a load, and its path and text
// helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/library_loading.hpp"
#include "support/system.hpp"

using namespace velkor;

namespace {

std::u16string converted(const char* text) {
  char16_t* units = utf8ToUtf16(text);
  if (!units) return u"<null>";
  std::u16string out(units);
  std::free(units);
  return out;
}

}  // namespace

// A load with a search folder of its own leaves the process's search folder
// as the host had set it, or unset when it had set none.
TEST(LibraryLoading, TheHostsSearchFolderStaysItsOwn) {
  if (!testsupport::SetLibrarySearchFolder(""))
    GTEST_SKIP() << "the system has no process-wide library folder";
  const std::string host = testsupport::NewTemporaryFolder("velkor-host-");
  const std::string unit = testsupport::NewTemporaryFolder("velkor-unit-");
  ASSERT_FALSE(host.empty());
  ASSERT_FALSE(unit.empty());
  for (const std::string& before : {host, std::string()}) {
    ASSERT_TRUE(testsupport::SetLibrarySearchFolder(before));
    // Found or not, the load sets its folder and must put the host's back.
    FreeSharedLibrary(LoadSharedLibrary("missing-library.dll", unit.c_str()));
    EXPECT_EQ(testsupport::LibrarySearchFolder(), before);
  }
  std::filesystem::remove_all(host);
  std::filesystem::remove_all(unit);
}

TEST(LibraryLoading, TheLastComponentIsCut) {
  struct Case {
    const char *path, *folder;
  } cases[] = {
      {"C:\\fmu\\binaries\\win64\\unit.dll", "C:\\fmu\\binaries\\win64"},
      {"/fmu/binaries/linux64/unit.so", "/fmu/binaries/linux64"},
      {"a/b\\c.so", "a/b"},
      {"C:\\unit.dll", "C:\\"},
      {"/unit.so", "/"},
      {"unit.so", ""},
      {"C:unit.dll", "C:"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    RemoveLastComponent(path.data());
    EXPECT_STREQ(path.c_str(), c.folder) << c.path;
  }
}

TEST(LibraryLoading, Utf8BecomesUtf16) {
  EXPECT_EQ(converted("plain/path.so"), u"plain/path.so");
  EXPECT_EQ(converted("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(converted("\xE2\x82\xAC 5"), u"\u20AC 5");  // a three-byte sequence
  EXPECT_EQ(converted(""), u"");
  // A byte with the top bit set that does not lead a two-byte sequence is
  // read as the lead of a three-byte one.
  EXPECT_EQ(converted("\x80\x81\x82"), std::u16string(1, char16_t(0x0042)));
}

TEST(LibraryLoading, ACutSequenceEndsTheConversionAtTheText) {
  // The texts sit at the end of a readable page with an unreadable one
  // behind: a read past the terminator would fault.
  const testsupport::GuardedPages guarded = testsupport::MapGuardedPages();
  ASSERT_NE(guarded.first, nullptr);
  const std::size_t page = guarded.page;
  char* pages = reinterpret_cast<char*>(guarded.first);
  struct Case {
    const char* text;
    std::u16string units;
  } cases[] = {
      {"ab\xC3", u"ab"},
      {"ab\xE2\x82", u"ab"},
      {"ab\xE2", u"ab"},
  };
  for (const Case& c : cases) {
    const std::size_t size = std::strlen(c.text) + 1;
    char* at = pages + page - size;
    std::memcpy(at, c.text, size);
    EXPECT_EQ(converted(at), c.units);
  }
  testsupport::UnmapGuardedPages(guarded);
}

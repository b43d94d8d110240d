// Directory streams and the listing functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "external_support.hpp"
#include "modelica/external_directories.hpp"
#include "modelica/external_files.hpp"
#include "modelica/external_streams.hpp"
#include "modelica/external_wrappers.hpp"
#include "modelica/file_cache.hpp"

using namespace velkor;
using namespace velkor::testing;
namespace fs = std::filesystem;

namespace {

// Checks directory streams and the listing functions against a folder whose contents are known:
// three files and the subfolder "delta". A stream also reports "." and "..", so the tests add them
// to the expected names, while the ModelicaInternal functions leave them out of names and counts.
// Since a null from DirRead means either the end or a failure, errno tells the two apart. Failing
// calls are followed by a comparison of open descriptors, and the last tests cover a very large
// folder and names in several scripts.
class Directories : public ExternalTest {
 protected:
  void SetUp() override {
    ExternalTest::SetUp();
    for (const char* name : {"alpha", "beta", "gamma"}) WriteFile(folder / name, name);
    fs::create_directory(folder / "delta");
  }
  const std::set<std::string> names{"alpha", "beta", "gamma", "delta"};
};

// Reads from the stream's present position to its end, so a second pass needs a rewind first. The
// set makes the result independent of the order in which the system lists the entries.
std::set<std::string> readAll(DirStream* stream) {
  std::set<std::string> seen;
  while (const DirEntry* entry = DirRead(stream)) {
    EXPECT_EQ(entry->nameLength, std::strlen(entry->name));
    seen.insert(entry->name);
  }
  return seen;
}

// The UTF-8 text of a path, whatever the system's own form of it.
std::string utf8(const fs::path& path) {
  // u8string gives char8_t text; its bytes are copied unchanged into a std::string, because the
  // functions under test take const char*.
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string utf8(const char8_t* text) { return utf8(fs::path(text)); }

// The part shared by readDirectory's reports; rest is either a remark on the count or the system's
// error text.
std::string notPossible(const std::string& folder, const std::string& rest) {
  return "Not possible to get file names of \"" + folder + "\":\n" + rest;
}

}  // namespace

TEST_F(Directories, AStreamListsEveryEntryOnceAndAgainAfterARewind) {
  OwnedDirStream stream(DirOpen(folder.path.string().c_str()));
  ASSERT_TRUE(stream);
  std::set<std::string> expected = names;
  expected.insert({".", ".."});
  EXPECT_EQ(DirTell(stream.get()), 0);
  EXPECT_EQ(readAll(stream.get()), expected);
  // The loop in readAll stops on any null, so only a zero errno shows that it reached the real
  // end.
  EXPECT_EQ(errno, 0);
  // At the end the position becomes -1 and further reads stay null until a rewind.
  EXPECT_EQ(DirTell(stream.get()), -1);
  EXPECT_EQ(DirRead(stream.get()), nullptr);
  DirRewind(stream.get());
  EXPECT_EQ(readAll(stream.get()), expected);
}

TEST_F(Directories, SeekSkipsToAPositionOrEndsTheListing) {
  OwnedDirStream stream(DirOpen(folder.path.string().c_str()));
  ASSERT_TRUE(stream);
  std::vector<std::string> order;
  while (const DirEntry* entry = DirRead(stream.get())) order.push_back(entry->name);
  // Three files, one subfolder, "." and ".." make six.
  ASSERT_EQ(order.size(), 6u);
  // Positions count from zero and name the next entry to be read: after a seek to 4, the read
  // gives order[4], the fifth name of the first pass.
  DirSeek(stream.get(), 4);
  EXPECT_EQ(DirTell(stream.get()), 4);
  const DirEntry* fifth = DirRead(stream.get());
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->name, order[4]);
  // -1, the value DirTell gives at the end, is accepted and ends the listing; -2 is an invalid
  // argument.
  DirSeek(stream.get(), -1);
  EXPECT_EQ(DirRead(stream.get()), nullptr);
  errno = 0;
  DirSeek(stream.get(), -2);
  EXPECT_EQ(errno, EINVAL);
  DirSeek(stream.get(), 100);  // beyond the end: the listing ends
  EXPECT_EQ(DirTell(stream.get()), -1);
}

TEST_F(Directories, StreamsRefuseBadArguments) {
  const std::string file = folder / "alpha";
  struct Case {
    const char* path;
    int error;
  } cases[] = {{nullptr, EFAULT}, {"", ENOTDIR}, {file.c_str(), ENOTDIR}};
  // An empty path reports ENOTDIR, like a regular file, and not the ENOENT of a missing name.
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(DirOpen(c.path), nullptr);
    EXPECT_EQ(errno, c.error) << (c.path ? c.path : "null");
  }
  const std::string missing = folder / "missing";
  EXPECT_EQ(DirOpen(missing.c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(DirRead(nullptr), nullptr);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(DirClose(nullptr), -1);
  EXPECT_EQ(DirTell(nullptr), -1);
  // A stream whose entry points elsewhere is refused.
  OwnedDirStream stream(DirOpen(folder.path.string().c_str()));
  char elsewhere[] = "x";
  stream->entry.name = elsewhere;
  EXPECT_EQ(DirRead(stream.get()), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(Directories, ReadDirectoryFillsTheNamesWithoutDots) {
  // The caller provides the array and states its exact size, here the three files and the
  // subfolder.
  const char* files[4] = {};
  ModelicaInternal_readDirectory(folder.path.string().c_str(), 4, files);
  std::set<std::string> seen;
  for (const char* f : files) seen.insert(f);
  EXPECT_EQ(seen, names);
  EXPECT_EQ(ModelicaInternal_getNumberOfFiles(folder.path.string().c_str()), 4);

  const StringArray wrapped =
      ModelicaInternal_readDirectoryWrapper(folder.path.string().c_str(), 4);
  ASSERT_EQ(wrapped.ndims, 1);
  ASSERT_EQ(wrapped.dims[0], 4);
  EXPECT_EQ(std::set<std::string>(wrapped.data, wrapped.data + 4), names);
}

TEST_F(Directories, ReadDirectoryReportsAWrongCount) {
  const std::string path = folder.path.string();
  // Five slots cover the largest count passed below. The folder holds 4 entries, so 3 is reported
  // as too few and 5 as too many.
  const char* files[5] = {};
  const int open = OpenDescriptors();
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readDirectory(path.c_str(), 3, files); }),
            notPossible(path, "More files in this directory as reported by nFiles (= 3)"));
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readDirectory(path.c_str(), 5, files); }),
            notPossible(path, "Less files (= 4) found as defined by argument nNames (= 5)"));
  const std::string missing = folder / "missing";
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_readDirectory(missing.c_str(), 1, files); }),
            "1: " + notPossible(missing, std::strerror(ENOENT)));
  EXPECT_EQ(
      ErrorOf([&] { ModelicaInternal_getNumberOfFiles(missing.c_str()); }),
      "Not possible to get number of files in \"" + missing + "\":\n" + std::strerror(ENOENT));
  // Every stream was closed on the way out of the error.
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(Directories, ListingsDoNotEndAfter32767Entries) {
  const std::string big = folder / "big";
  fs::create_directory(big);
  constexpr int Count = 32800;
  for (int k = 0; k < Count; ++k) WriteFile(big + "/" + std::to_string(k), "");
  EXPECT_EQ(ModelicaInternal_getNumberOfFiles(big.c_str()), Count);
  OwnedDirStream stream(DirOpen(big.c_str()));
  while (DirRead(stream.get())) {
  }
  EXPECT_EQ(errno, 0);
  // With the two dot entries the stream has 32802 entries at positions 0 to 32801, so Count + 1 is
  // the last valid position and must not turn into -1.
  DirSeek(stream.get(), Count + 1);
  EXPECT_EQ(DirTell(stream.get()), Count + 1);  // "." and ".." among them
}

// Names that no one code page holds, in a folder named so too: listed, told
// apart from their look-alikes ("Omega.txt" beside "Ωmega.txt") and read, in
// UTF-8, through the same functions a model calls.
TEST_F(Directories, NamesOutsideEveryCodePageAreListedTestedAndRead) {
  const fs::path inner = folder.path / fs::path(u8"Δοκιμή 試験 Prüfung é");
  ASSERT_TRUE(fs::create_directory(inner));
  const std::pair<const char8_t*, const char*> files[] = {
      {u8"日本.txt", "nihon"}, {u8"Ωmega.txt", "omega, greek"}, {u8"Omega.txt", "omega, latin"}};
  std::set<std::string> expected{".", ".."};
  for (const auto& [name, line] : files) {
    // The temporary stream is closed at the end of this statement, so the line is in the file
    // before it is read back.
    std::ofstream(inner / fs::path(name)) << line << "\n";
    expected.insert(utf8(name));
  }
  const std::string listed = utf8(inner);
  OwnedDirStream stream(DirOpen(listed.c_str()));
  ASSERT_TRUE(stream);
  EXPECT_EQ(readAll(stream.get()), expected);
  EXPECT_EQ(ModelicaInternal_getNumberOfFiles(listed.c_str()), 3);
  for (const auto& [name, line] : files) {
    const std::string path = listed + "/" + utf8(name);
    EXPECT_EQ(ModelicaInternal_stat(path.c_str()), 2) << path;  // a regular file
    // Starts at a value the call does not report, so the 0 below must have been written by it.
    int endOfFile = -1;
    EXPECT_STREQ(ModelicaInternal_readLine(path.c_str(), 1, &endOfFile), line) << path;
    EXPECT_EQ(endOfFile, 0);
    // Reading a line leaves the file open in the cache, and this fixture has no cleanup for that.
    CloseCachedFile(path.c_str());
  }
  EXPECT_EQ(ModelicaInternal_stat((listed + "/" + utf8(u8"日本.dat")).c_str()), 1);  // missing
}

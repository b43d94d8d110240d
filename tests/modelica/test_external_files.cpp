// Files and folders for external functions, in a folder of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "external_support.hpp"
#include "modelica/external_files.hpp"

using namespace velkor;
using namespace velkor::testing;
namespace fs = std::filesystem;

namespace {

// Runs the file and folder functions on real files and compares each failure with the complete
// expected message, usually a fixed sentence, the path and the system's reason. The reason is
// built from the errno value, so the expected text follows the wording of the system at hand.
// Besides the message, the tests check what a failed call leaves behind, such as a partial target,
// a changed file or an open descriptor. Tests that change the working directory, TMPDIR or the
// file size limit put it back, because these belong to the whole process.
std::string reason(int error) { return std::strerror(error); }

class Files : public ExternalTest {};

// Restores the working directory when the test ends.
struct WorkingDirectoryKept {
  // Taken at construction, so the object has to be declared before the first change of directory.
  // The destructor also runs when a failed assertion leaves the test early.
  fs::path saved = fs::current_path();
  ~WorkingDirectoryKept() { fs::current_path(saved); }
};

}  // namespace

TEST_F(Files, StatTellsWhatAPathNames) {
  WriteFile(folder / "file", "x");
  fs::create_directory(folder / "sub");
  struct Case {
    std::string path;
    // The expected codes are 1 for nothing there, 2 for a regular file, 3 for a folder and 4 for
    // something else, such as the null device.
    int type;
  } cases[] = {
      {folder / "missing", 1},
      {folder / "file", 2},
      {folder / "sub", 3},
      {folder / "sub/", 3},
      // A path that ends in a separator is tried again without it.
      {folder / "file/", 2},
      {testsupport::NullDevice(), 4},
      {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ModelicaInternal_stat(c.path.c_str()), c.type) << c.path;
  EXPECT_EQ(StatFileType(nullptr), 1);
}

TEST_F(Files, FoldersAreMadeAndRemoved) {
  const std::string sub = folder / "made";
  ModelicaInternal_mkdir(sub.c_str());
  EXPECT_TRUE(fs::is_directory(sub));
  // Making a folder that exists already is an error and not a silent success.
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_mkdir(sub.c_str()); }),
            "Not possible to create new directory\n\"" + sub + "\":\n" + reason(EEXIST));
  // One file inside is enough to make rmdir refuse: it does not delete contents.
  WriteFile(sub + "/inside", "");
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_rmdir(sub.c_str()); }),
            "Not possible to remove directory\n\"" + sub + "\":\n" + reason(ENOTEMPTY));
  fs::remove(sub + "/inside");
  ModelicaInternal_rmdir(sub.c_str());
  EXPECT_FALSE(fs::exists(sub));
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_rmdir(sub.c_str()); }),
            "Not possible to remove directory\n\"" + sub + "\":\n" + reason(ENOENT));
}

TEST_F(Files, RenameAndRemove) {
  const std::string from = folder / "from", to = folder / "to";
  WriteFile(from, "content");
  ModelicaInternal_rename(from.c_str(), to.c_str());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFile(to), "content");
  // The first call moved the file away, so the same call now finds no source.
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_rename(from.c_str(), to.c_str()); }),
            "renaming \"" + from + "\" to \"" + to + "\" failed:\n" + reason(ENOENT));
  ModelicaInternal_removeFile(to.c_str());
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_removeFile(to.c_str()); }),
            "Not possible to remove file \"" + to + "\":\n" + reason(ENOENT));
}

TEST_F(Files, CopyReproducesTheBytes) {
  // Several blocks of every byte value, NUL included.
  std::string content;
  // 7919 is odd, so any 256 consecutive values of k give each byte value once; 20000 bytes hold 78
  // such rounds and 32 bytes more. The zeros, the first at k = 0, would cut short a copy that
  // treated the content as a string.
  for (int k = 0; k < 20000; ++k) content.push_back(static_cast<char>((k * 7919) % 256));
  const std::string from = folder / "from", to = folder / "to";
  WriteFile(from, content);
  ModelicaInternal_copyFile(from.c_str(), to.c_str());
  EXPECT_EQ(ReadFile(to), content);
  // An empty source has no bytes to write, yet the target must still come into being.
  WriteFile(folder / "empty", "");
  ModelicaInternal_copyFile((folder / "empty").c_str(), (folder / "empty2").c_str());
  EXPECT_TRUE(fs::exists(folder / "empty2"));
  EXPECT_EQ(fs::file_size(folder / "empty2"), 0u);
}

TEST_F(Files, CopyRefusesWhatItCannotCopy) {
  const std::string file = folder / "file", other = folder / "other";
  WriteFile(file, "a");
  WriteFile(other, "b");
  const std::string missing = folder / "missing", sub = folder / "sub";
  fs::create_directory(sub);
  const std::string nowhere = folder / "no/such/target";
  // Three refusals share the target "t", so a single check after the loop shows that none of them
  // created it.
  struct Case {
    std::string from, to, text;
  } cases[] = {
      {missing, folder / "t", "\"" + missing + "\" cannot be copied\nbecause it does not exist"},
      {sub, folder / "t", "\"" + sub + "\" cannot be copied\nbecause it is a directory"},
      {testsupport::NullDevice(), folder / "t",
       "\"" + testsupport::NullDevice() + "\" cannot be copied\nbecause it is not a regular file"},
      {file, other,
       "\"" + file + "\" cannot be copied\nbecause the target \"" + other + "\" exists"},
      {file, nowhere,
       "\"" + file + "\" cannot be copied to \"" + nowhere + "\":\n" + reason(ENOENT)},
  };
  const int open = OpenDescriptors();
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { ModelicaInternal_copyFile(c.from.c_str(), c.to.c_str()); }), c.text);
  // The existing target keeps its own content and is not overwritten.
  EXPECT_EQ(ReadFile(other), "b");
  EXPECT_EQ(OpenDescriptors(), open);
  EXPECT_FALSE(fs::exists(folder / "t"));
}

TEST_F(Files, CopyOfAnUnreadableFileIsRefused) {
  // Some users, such as root, can read a file whatever its permission bits say; the copy would
  // then succeed.
  if (!testsupport::PermissionsBind()) GTEST_SKIP() << "permissions do not bind this user";
  const std::string from = folder / "locked", to = folder / "copy";
  WriteFile(from, "secret");
  fs::permissions(from, fs::perms::none);
  // The message names only the source, since opening that is what fails; the target must not
  // appear either.
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_copyFile(from.c_str(), to.c_str()); }),
            "\"" + from + "\" cannot be copied:\n" + reason(EACCES));
  EXPECT_FALSE(fs::exists(to));
}

TEST_F(Files, AFailedWriteIsReportedAndLeavesNoPartialCopy) {
  const std::string from = folder / "big", to = folder / "copy";
  WriteFile(from, std::string(50000, 'z'));
  // Files of this process may not grow beyond 1000 bytes: writing more fails
  // with EFBIG instead of ending the process.
  const int open = OpenDescriptors();
  // Declared outside the block so that the message outlives the limit, which applies only to the
  // copy and not to the checks after it.
  std::string text;
  {
    const testsupport::FileSizeLimit limit(1000);
    if (!limit.active) GTEST_SKIP() << "no file size limit on this system";
    text = ErrorOf([&] { ModelicaInternal_copyFile(from.c_str(), to.c_str()); });
  }
  EXPECT_EQ(text, "\"" + from + "\" cannot be copied to \"" + to + "\":\n" + reason(EFBIG));
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(Files, FullPathNamesAreAbsoluteAndFolded) {
  const WorkingDirectoryKept kept;
  fs::current_path(folder.path);
  // Names come back with forward slashes; a rooted name is on the working
  // folder's drive where there are drives.
  const std::string here = fs::current_path().generic_string();
  // Empty where paths have no drive, so the expected names below then start with the slash.
  const std::string drive = fs::current_path().root_name().generic_string();
  // Folding works on the text alone, as folders like "a/b" or "/p/q" are not created here. In
  // "/x/../y//z/." the ".." cancels x, the double slash becomes one and the last "." goes, leaving
  // "/y/z"; a ".." at the root stays at the root.
  struct Case {
    std::string name, full;
  } cases[] = {
      {"a.txt", here + "/a.txt"},
      {"a/./b/../c.txt", here + "/a/c.txt"},
      {"", here},
      {".", here},
      {"/x/../y//z/.", drive + "/y/z"},
      {"/../../a", drive + "/a"},
      {"/", drive + "/"},
      {"/p/q/..", drive + "/p"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModelicaInternal_fullPathName(c.name.c_str()), c.full) << c.name;
  // A name as long as the whole buffer is reported with ERANGE and not shortened.
  const std::string tooLong(PathBufferSize, 'n');
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_fullPathName(tooLong.c_str()); }),
            "Not possible to construct full path name of \"" + tooLong + "\"\n" + reason(ERANGE));
}

TEST_F(Files, TemporaryFilesAreCreatedUnderFreshNames) {
  // The value is copied at once, because changing the variable may invalidate the pointer from
  // getenv. After that the pointer only tells whether TMPDIR was set, so that an unset variable is
  // unset again and not left empty.
  const char* saved = std::getenv("TMPDIR");
  const std::string kept = saved ? saved : "";
  testsupport::SetVariable("TMPDIR", folder.path.string().c_str());
  const std::string first = ModelicaInternal_temporaryFileName();
  const std::string second = ModelicaInternal_temporaryFileName();
  // Restored before the checks, since a failed ASSERT would leave the test and skip it.
  if (saved)
    testsupport::SetVariable("TMPDIR", kept.c_str());
  else
    testsupport::UnsetVariable("TMPDIR");
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(fs::path(name).parent_path(), folder.path) << name;
    // The file exists already, so no one else can have taken the name, and
    // only its owner may use it.
    std::error_code error;
    const fs::file_status status = fs::status(name, error);
    ASSERT_FALSE(error) << name;
    EXPECT_TRUE(fs::is_regular_file(status));
    EXPECT_EQ(fs::file_size(name, error), 0u);
    // Windows files have no owner bits, only a read-only mark.
    if (!testsupport::OnWindows()) {
      // Exactly read and write for the owner; any bit for the group or others fails the test.
      EXPECT_EQ(status.permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

TEST_F(Files, WorkingDirectoryIsChangedAndRead) {
  const WorkingDirectoryKept kept;
  ModelicaInternal_chdir(folder.path.string().c_str());
  // The system may report the folder with symbolic links resolved, so the expected path is
  // resolved too.
  EXPECT_EQ(fs::path(ModelicaInternal_getcwd(0)), fs::canonical(folder.path));
  const std::string missing = folder / "missing";
  EXPECT_EQ(ErrorOf([&] { ModelicaInternal_chdir(missing.c_str()); }),
            "Not possible to change current working directory to\n\"" + missing + "\":\n" +
                reason(ENOENT));
}

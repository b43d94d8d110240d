// Files and folders for external functions.
#include "modelica/external_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/c_locale.hpp"
#include "modelica/file_cache.hpp"
#include "modelica/utility.hpp"
#include "platform/directories.hpp"

namespace velkor {

namespace {

// For C-allocated text, here the changed path form that StatFileType tries.
struct HeapText {
  void operator()(char* text) const { std::free(text); }
};

// A simple string holding `text` with the separators turned into '/'.
const char* portableCopy(char* text) {
  // Changes the caller's buffer in place, one character for another, so the length is not
  // affected.
  NativeToSlashes(text);
  const std::size_t length = std::strlen(text);
  // ModelicaAllocateString raises the model error itself when memory runs out, so there is no null
  // to test for.
  char* result = ModelicaAllocateString(length);
  std::memcpy(result, text, length + 1);
  return result;
}

// Copies `from` to `to`; the error number of a failed read or write, or 0.
int copyStream(std::FILE* from, std::FILE* to) {
  char block[8192];
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, from);
    // errno may be 0 even though the write fell short; EIO then stands in, so that a failure is
    // not returned as 0.
    if (n > 0 && std::fwrite(block, 1, n, to) != n) return errno ? errno : EIO;
    // A short block means the end of the file or a read error, and ferror below tells them apart.
    // 20000 bytes go as 8192, 8192 and 3616; a file of exactly 16384 bytes takes a third read that
    // returns 0.
    if (n < sizeof block) break;
  }
  if (std::ferror(from)) return errno ? errno : EIO;
  return 0;
}

}  // namespace

// A null path counts as naming nothing. Only a Missing result leads to the second try, and if
// there is no changed form the answer stays Missing.
std::int32_t StatFileType(const char* path) {
  if (!path) return static_cast<std::int32_t>(PathKind::Missing);
  PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing)
    if (const std::unique_ptr<char, HeapText> retry(RetriedPathForm(path)); retry)
      kind = KindOfPath(retry.get());
  return static_cast<std::int32_t>(kind);
}

void SlashesToForward(char* text) {
  if (text) NativeToSlashes(text);
}

void SlashesToBackward(char* text) {
  if (text) SlashesToNative(text);
}

}  // namespace velkor

using namespace velkor;

extern "C" {

void ModelicaInternal_mkdir(const char* directoryName) {
  if (const int error = MakeDirectory(directoryName))
    ModelicaFormatError("Not possible to create new directory\n\"%s\":\n%s",
                        NullToEmpty(directoryName), std::strerror(error));
}

void ModelicaInternal_rmdir(const char* directoryName) {
  if (const int error = RemoveDirectory(directoryName))
    ModelicaFormatError("Not possible to remove directory\n\"%s\":\n%s", NullToEmpty(directoryName),
                        std::strerror(error));
}

int ModelicaInternal_stat(const char* name) { return StatFileType(name); }

void ModelicaInternal_rename(const char* oldName, const char* newName) {
  if (const int error = RenamePath(oldName, newName))
    ModelicaFormatError("renaming \"%s\" to \"%s\" failed:\n%s", NullToEmpty(oldName),
                        NullToEmpty(newName), std::strerror(error));
}

void ModelicaInternal_removeFile(const char* file) {
  if (const int error = RemoveFile(file))
    ModelicaFormatError("Not possible to remove file \"%s\":\n%s", NullToEmpty(file),
                        std::strerror(error));
}

void ModelicaInternal_copyFile(const char* oldFile, const char* newFile) {
  const char* from = NullToEmpty(oldFile);
  const char* to = NullToEmpty(newFile);
  // The cases that raise an error need no break, because ModelicaFormatError does not return.
  switch (static_cast<PathKind>(StatFileType(from))) {
    case PathKind::Missing:
      ModelicaFormatError("\"%s\" cannot be copied\nbecause it does not exist", from);
    case PathKind::Directory:
      ModelicaFormatError("\"%s\" cannot be copied\nbecause it is a directory", from);
    case PathKind::Other:
      ModelicaFormatError("\"%s\" cannot be copied\nbecause it is not a regular file", from);
    case PathKind::Regular:
      break;
  }
  // Must come before the target is opened, since mode "wb" would empty an existing file.
  if (StatFileType(to) != static_cast<std::int32_t>(PathKind::Missing))
    ModelicaFormatError("\"%s\" cannot be copied\nbecause the target \"%s\" exists", from, to);

  // Both files are held by owners, which close them if a later step raises a model error.
  OwnedFile source(OpenFile(from, "rb"));
  if (!source) ModelicaFormatError("\"%s\" cannot be copied:\n%s", from, std::strerror(errno));
  OwnedFile target(OpenFile(to, "wb"));
  if (!target)
    ModelicaFormatError("\"%s\" cannot be copied to \"%s\":\n%s", from, to, std::strerror(errno));

  // Cleared so that an old error number is not taken for the cause of a failed copy.
  errno = 0;
  int error = copyStream(source.get(), target.get());
  // Closing writes what is still buffered, so a full device shows here.
  if (std::fclose(target.release()) != 0 && error == 0) error = errno ? errno : EIO;
  // Both outcomes of the copy arrive here with the target already closed, which some systems
  // require before a file can be removed.
  if (error != 0) {
    // The target did not exist before: a partial copy is not left behind.
    RemoveFile(to);
    ModelicaFormatError("\"%s\" cannot be copied to \"%s\":\n%s", from, to, std::strerror(error));
  }
}

const char* ModelicaInternal_fullPathName(const char* name) {
  char path[PathBufferSize];
  if (const int error = AbsolutePath(name, path, sizeof path))
    ModelicaFormatError("Not possible to construct full path name of \"%s\"\n%s", NullToEmpty(name),
                        std::strerror(error));
  // path is a local buffer, so the result has to be copied into a Modelica string before
  // returning.
  return portableCopy(path);
}

const char* ModelicaInternal_temporaryFileName(void) {
  char path[PathBufferSize];
  // Creates the file as well as its name, so a failure after this point has a file to clean up.
  if (const int error = CreateTemporaryFile(path, sizeof path))
    ModelicaFormatError("Not possible to get temporary filename\n%s", std::strerror(error));
  const std::size_t length = std::strlen(path);
  // The variant that returns null is used because the plain one would raise its error before the
  // file could be removed.
  char* result = ModelicaAllocateStringWithErrorReturn(length);
  if (!result) {
    // No room for the name: the file made for it goes again before the
    // allocation reports.
    RemoveFile(path);
    result = ModelicaAllocateString(length);
  }
  // Converted only now, so that the removal above still sees the path in the system's own form.
  // The length measured earlier remains valid.
  NativeToSlashes(path);
  std::memcpy(result, path, length + 1);
  return result;
}

// The working directory belongs to the whole process, so relative paths used by other threads and
// model instances change their meaning too.
void ModelicaInternal_chdir(const char* directoryName) {
  if (const int error = ChangeDirectory(directoryName))
    ModelicaFormatError("Not possible to change current working directory to\n\"%s\":\n%s",
                        NullToEmpty(directoryName), std::strerror(error));
}

// The argument is ignored.
const char* ModelicaInternal_getcwd(int) {
  char path[PathBufferSize];
  if (const int error = WorkingDirectory(path, sizeof path))
    ModelicaFormatError("Not possible to get current working directory:\n%s", std::strerror(error));
  return portableCopy(path);
}

}  // extern "C"

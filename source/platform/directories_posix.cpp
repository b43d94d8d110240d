// Files, directories, the environment and the clock on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/directories.hpp"
#include "platform/directories_shared.hpp"

namespace velkor {

namespace {

// Folds ".", ".." and repeated slashes of an absolute path in place. The
// folded text is never longer than what has been read, so it can be written
// over the path as it is read.
void foldPath(char* path) {
  const std::size_t length = std::strlen(path);
  std::size_t read = 0, written = 0;
  while (read < length) {
    while (read < length && path[read] == '/') ++read;
    const std::size_t start = read;
    while (read < length && path[read] != '/') ++read;
    const std::size_t n = read - start;
    if (n == 0 || (n == 1 && path[start] == '.')) continue;
    if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
      // Back to the parent; the root is its own parent.
      while (written > 0 && path[written - 1] != '/') --written;
      if (written > 0) --written;
      continue;
    }
    path[written++] = '/';
    std::memmove(path + written, path + start, n);
    written += n;
  }
  if (written == 0) path[written++] = '/';
  path[written] = '\0';
}

}  // namespace

PathKind KindOfPath(const char* path) {
  struct stat status {};
  if (!path || stat(path, &status) != 0) return PathKind::Missing;
  if (S_ISREG(status.st_mode)) return PathKind::Regular;
  if (S_ISDIR(status.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

int RenamePath(const char* from, const char* to) {
  if (!from || !to) return EFAULT;
  return ErrorOf(std::rename(from, to));
}

std::FILE* OpenFile(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EFAULT;
    return nullptr;
  }
  return std::fopen(path, mode);
}

void NativeToSlashes(char*) {}
void SlashesToNative(char*) {}

int MakeDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(mkdir(path, 0777));
}

int RemoveDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(rmdir(path));
}

int RemoveFile(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(unlink(path));
}

int ChangeDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(chdir(path));
}

int WorkingDirectory(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  if (size == 0) return ERANGE;
  return getcwd(buffer, size) ? 0 : errno;
}

int AbsolutePath(const char* name, char* buffer, std::size_t size) {
  if (!name || !buffer) return EFAULT;
  if (size == 0) return ERANGE;
  std::size_t at = 0;
  buffer[0] = '\0';
  if (name[0] != '/') {
    if (const int error = WorkingDirectory(buffer, size)) return error;
    at = std::strlen(buffer);
    if (!AppendText(buffer, size, at, "/", 1)) return ERANGE;
  }
  if (!AppendText(buffer, size, at, name, std::strlen(name))) return ERANGE;
  foldPath(buffer);
  return 0;
}

int CreateTemporaryFile(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  constexpr char Pattern[] = "/velkor-XXXXXX";
  {
    LockHold hold(EnvironmentLock());
    const char* folder = std::getenv("TMPDIR");
    if (!folder || folder[0] == '\0' || KindOfPath(folder) != PathKind::Directory)
      folder = P_tmpdir;
    std::size_t at = 0;
    if (size == 0) return ERANGE;
    buffer[0] = '\0';
    if (!AppendText(buffer, size, at, folder, std::strlen(folder))) return ERANGE;
    // The folder's own trailing slash would double ours; harmless, but the
    // name reads better without.
    while (at > 1 && buffer[at - 1] == '/') buffer[--at] = '\0';
    if (!AppendText(buffer, size, at, Pattern, sizeof Pattern - 1)) return ERANGE;
  }
  const int descriptor = mkostemp(buffer, O_CLOEXEC);
  if (descriptor < 0) return errno;
  return ErrorOf(close(descriptor));
}

int OpenDirectorySearch(const char* folder, DirectorySearch& search) {
  if (!folder) return EFAULT;
  DIR* directory = opendir(folder);
  if (!directory) return errno;
  search.handle = directory;
  return 0;
}

int NextDirectoryEntry(DirectorySearch& search, char (&name)[DirectoryEntryNameSize], bool& found) {
  found = false;
  if (!search.handle) return EBADF;
  errno = 0;
  const dirent* entry = readdir(static_cast<DIR*>(search.handle));
  if (!entry) return errno;
  const std::size_t length = std::strlen(entry->d_name);
  if (length >= DirectoryEntryNameSize) return ENAMETOOLONG;
  std::memcpy(name, entry->d_name, length + 1);
  found = true;
  return 0;
}

int CloseDirectorySearch(DirectorySearch& search) {
  if (!search.handle) return 0;
  DIR* directory = static_cast<DIR*>(search.handle);
  search.handle = nullptr;
  return ErrorOf(closedir(directory));
}

int SetEnvironmentVariable(const char* name, const char* value) {
  if (!name || !value) return EFAULT;
  LockHold hold(EnvironmentLock());
  return ErrorOf(setenv(name, value, 1));
}

std::int32_t CurrentProcessId() { return static_cast<std::int32_t>(getpid()); }

LocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  return LocalTime{static_cast<std::int32_t>(now.tv_nsec / 1000000),
                   local.tm_sec,
                   local.tm_min,
                   local.tm_hour,
                   local.tm_mday,
                   local.tm_mon + 1,
                   local.tm_year + 1900};
}

}  // namespace velkor

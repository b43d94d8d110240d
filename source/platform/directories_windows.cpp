// Files, directories, the environment and the clock on Windows, through the
// C library's own calls (so that failures are errno values) and the system
// where the C library has nothing.
#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The system's headers name two of its own functions like ours.
#undef RemoveDirectory
#undef SetEnvironmentVariable

#include "platform/directories.hpp"
#include "platform/directories_shared.hpp"

namespace velkor {

namespace {

PathKind kindOfStatus(const struct _stati64& status) {
  if ((status.st_mode & _S_IFMT) == _S_IFREG) return PathKind::Regular;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::Directory;
  return PathKind::Other;
}

// One listing: the C library's search and the entry it found last.
struct Search {
  intptr_t handle;  // -1 once the search has ended
  __finddata64_t found;
  bool pending;  // `found` is the first entry, not yet delivered
};

constexpr char TemporaryPrefix[] = "velkor-";
constexpr int TemporaryTries = 100;

}  // namespace

PathKind KindOfPath(const char* path) {
  if (!path) return PathKind::Missing;
  struct _stati64 status {};
  if (::_stati64(path, &status) == 0) return kindOfStatus(status);
  // The C library's status query does not take a bare drive ("C:") or a
  // folder written with a trailing separator; the second try writes the path
  // the way it does take.
  char* changed = RetriedPathForm(path);
  const bool found = changed && ::_stati64(changed, &status) == 0;
  std::free(changed);
  if (found) return kindOfStatus(status);
  // Nor does it report devices (NUL, COM1); a handle on one tells.
  HANDLE device =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return PathKind::Missing;
  const DWORD type = GetFileType(device);
  CloseHandle(device);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? PathKind::Other : PathKind::Missing;
}

void NativeToSlashes(char* text) {
  if (!text) return;
  for (char* c = text; *c != '\0'; ++c)
    if (*c == '\\') *c = '/';
}

void SlashesToNative(char* text) {
  if (!text) return;
  for (char* c = text; *c != '\0'; ++c)
    if (*c == '/') *c = '\\';
}

int MakeDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(::_mkdir(path));
}

int RemoveDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(::_rmdir(path));
}

int RemoveFile(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(::_unlink(path));
}

int ChangeDirectory(const char* path) {
  if (!path) return EFAULT;
  return ErrorOf(::_chdir(path));
}

int WorkingDirectory(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  if (size == 0) return ERANGE;
  const int limit = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  return ::_getcwd(buffer, limit) ? 0 : errno;
}

int AbsolutePath(const char* name, char* buffer, std::size_t size) {
  if (!name || !buffer) return EFAULT;
  if (size == 0) return ERANGE;
  buffer[0] = '\0';
  // The system folds "." and ".." itself, whether or not the path exists.
  // An empty name is the working folder, as on POSIX; the system refuses it.
  // Separators go native first: a name that begins with "/" is then on the
  // working folder's drive everywhere.
  const std::size_t named = std::strlen(name);
  char native[32768];
  if (named >= sizeof native) return ERANGE;
  std::memcpy(native, named ? name : ".", named ? named + 1 : 2);
  SlashesToNative(native);
  char full[32768];
  const DWORD length = GetFullPathNameA(native, sizeof full, full, nullptr);
  // The system refuses a name too long to be one; no buffer would hold it.
  if (length == 0) return named >= size ? ERANGE : EINVAL;
  if (length >= sizeof full || length + 1 > size) return ERANGE;
  std::memcpy(buffer, full, length + 1);
  return 0;
}

int CreateTemporaryFile(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  if (size == 0) return ERANGE;
  char folder[MAX_PATH + 1] = {};
  {
    LockHold hold(EnvironmentLock());
    const char* chosen = std::getenv("TMPDIR");
    if (chosen && chosen[0] != '\0' && KindOfPath(chosen) == PathKind::Directory) {
      if (std::strlen(chosen) >= sizeof folder) return ERANGE;
      std::strcpy(folder, chosen);
    } else {
      const DWORD length = GetTempPathA(sizeof folder, folder);
      if (length == 0 || length >= sizeof folder) return ENOENT;
    }
  }
  std::size_t base = std::strlen(folder);
  while (base > 1 && IsSeparator(folder[base - 1]) && folder[base - 2] != ':')
    folder[--base] = '\0';
  for (int attempt = 0; attempt < TemporaryTries; ++attempt) {
    unsigned random = 0;
    if (rand_s(&random) != 0) return EIO;
    char name[32];
    (void)std::snprintf(name, sizeof name, "%s%08x", TemporaryPrefix, random);  // 15 characters
    std::size_t at = 0;
    buffer[0] = '\0';
    if (!AppendText(buffer, size, at, folder, base)) return ERANGE;
    if (!IsSeparator(buffer[at - 1]) && !AppendText(buffer, size, at, "\\", 1)) return ERANGE;
    if (!AppendText(buffer, size, at, name, std::strlen(name))) return ERANGE;
    // Exclusive creation: a name someone else has taken is simply skipped.
    const int descriptor = ::_open(buffer, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT,
                                   _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) return ErrorOf(::_close(descriptor));
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int OpenDirectorySearch(const char* folder, DirectorySearch& search) {
  if (!folder) return EFAULT;
  if (KindOfPath(folder) != PathKind::Directory) return folder[0] == '\0' ? ENOENT : ENOTDIR;
  const std::size_t length = std::strlen(folder);
  char* pattern = static_cast<char*>(std::malloc(length + 3));
  if (!pattern) return ENOMEM;
  std::memcpy(pattern, folder, length);
  std::size_t at = length;
  if (length == 0 || !IsSeparator(folder[length - 1])) pattern[at++] = '\\';
  pattern[at++] = '*';
  pattern[at] = '\0';
  auto* record = static_cast<Search*>(std::calloc(1, sizeof(Search)));
  if (!record) {
    std::free(pattern);
    return ENOMEM;
  }
  record->handle = ::_findfirst64(pattern, &record->found);
  const int error = errno;
  std::free(pattern);
  if (record->handle == -1 && error != ENOENT) {
    std::free(record);
    return error;
  }
  record->pending = record->handle != -1;
  search.handle = record;
  return 0;
}

int NextDirectoryEntry(DirectorySearch& search, char (&name)[DirectoryEntryNameSize], bool& found) {
  found = false;
  auto* record = static_cast<Search*>(search.handle);
  if (!record) return EBADF;
  if (record->handle == -1) return 0;
  if (!record->pending) {
    if (::_findnext64(record->handle, &record->found) != 0) {
      // The end of the listing is reported as "no such file".
      return errno == ENOENT ? 0 : errno;
    }
  }
  record->pending = false;
  const std::size_t length = strnlen(record->found.name, sizeof record->found.name);
  if (length >= DirectoryEntryNameSize) return ENAMETOOLONG;
  std::memcpy(name, record->found.name, length);
  name[length] = '\0';
  found = true;
  return 0;
}

int CloseDirectorySearch(DirectorySearch& search) {
  auto* record = static_cast<Search*>(search.handle);
  if (!record) return 0;
  search.handle = nullptr;
  const int result = record->handle == -1 ? 0 : ErrorOf(::_findclose(record->handle));
  std::free(record);
  return result;
}

int SetEnvironmentVariable(const char* name, const char* value) {
  if (!name || !value) return EFAULT;
  // The same refusals as POSIX setenv; the C library here would take "A=B"
  // as the name A.
  if (name[0] == '\0' || std::strchr(name, '=')) return EINVAL;
  const std::size_t nameLength = std::strlen(name), valueLength = std::strlen(value);
  const std::size_t room = nameLength + valueLength + 2;
  char* assignment = static_cast<char*>(std::malloc(room));
  if (!assignment) return ENOMEM;
  (void)std::snprintf(assignment, room, "%s=%s", name, value);  // the room is the whole text
  int result;
  {
    LockHold hold(EnvironmentLock());
    // The C library copies the assignment. An empty value removes the
    // variable: the C library keeps no empty ones.
    result = ErrorOf(::_putenv(assignment));
  }
  std::free(assignment);
  return result;
}

std::int32_t CurrentProcessId() { return static_cast<std::int32_t>(GetCurrentProcessId()); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wMilliseconds, now.wSecond, now.wMinute, now.wHour,
                   now.wDay,          now.wMonth,  now.wYear};
}

}  // namespace velkor

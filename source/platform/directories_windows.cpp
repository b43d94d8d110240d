// Files, directories, the environment and the clock on Windows, through the
// C library's own calls (so that failures are errno values) and the system
// where the C library has nothing. Paths are UTF-8 here and go to the
// system as UTF-16, through the wide calls: the narrow ones read and return
// names in the ANSI code page, which loses every character outside it.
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
#include <cwchar>
#include <iterator>

// The system's headers name two of its own functions like ours.
#undef RemoveDirectory
#undef SetEnvironmentVariable

#include "platform/directories.hpp"
#include "platform/directories_shared.hpp"
#include "platform/wide_text_windows.hpp"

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
  _wfinddata64_t found;
  bool pending;  // `found` is the first entry, not yet delivered
};

// The longest path the system's wide calls take, in UTF-16 units.
constexpr std::size_t WidePathSize = 32768;

// The status of a UTF-8 path; -1 with errno set when there is none.
int statusOf(const char* path, struct _stati64& status) {
  const WideText wide(path);
  if (!wide.text()) {
    errno = wide.error();
    return -1;
  }
  return ::_wstati64(wide.text(), &status);
}

// Runs a C library call that takes one wide path on a UTF-8 one.
template <typename Call>
int onWidePath(const char* path, Call call) {
  if (!path) return EFAULT;
  const WideText wide(path);
  if (!wide.text()) return wide.error();
  return ErrorOf(call(wide.text()));
}

constexpr char TemporaryPrefix[] = "velkor-";
constexpr int TemporaryTries = 100;

}  // namespace

PathKind KindOfPath(const char* path) {
  if (!path) return PathKind::Missing;
  struct _stati64 status {};
  if (statusOf(path, status) == 0) return kindOfStatus(status);
  // The C library's status query does not take a bare drive ("C:") or a
  // folder written with a trailing separator; the second try writes the path
  // the way it does take.
  char* changed = RetriedPathForm(path);
  const bool found = changed && statusOf(changed, status) == 0;
  std::free(changed);
  if (found) return kindOfStatus(status);
  // Nor does it report devices (NUL, COM1); a handle on one tells.
  const WideText wide(path);
  if (!wide.text()) return PathKind::Missing;
  HANDLE device = CreateFileW(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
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

int MakeDirectory(const char* path) { return onWidePath(path, ::_wmkdir); }

int RemoveDirectory(const char* path) { return onWidePath(path, ::_wrmdir); }

int RemoveFile(const char* path) { return onWidePath(path, ::_wunlink); }

int ChangeDirectory(const char* path) { return onWidePath(path, ::_wchdir); }

int RenamePath(const char* from, const char* to) {
  if (!from || !to) return EFAULT;
  const WideText wideFrom(from), wideTo(to);
  if (!wideFrom.text()) return wideFrom.error();
  if (!wideTo.text()) return wideTo.error();
  return ErrorOf(::_wrename(wideFrom.text(), wideTo.text()));
}

std::FILE* OpenFile(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EFAULT;
    return nullptr;
  }
  const WideText widePath(path), wideMode(mode);
  if (!widePath.text() || !wideMode.text()) {
    errno = widePath.text() ? wideMode.error() : widePath.error();
    return nullptr;
  }
  return ::_wfopen(widePath.text(), wideMode.text());
}

int WorkingDirectory(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  if (size == 0) return ERANGE;
  static_assert(WidePathSize <= INT_MAX);
  wchar_t wide[WidePathSize];
  if (!::_wgetcwd(wide, static_cast<int>(WidePathSize))) return errno;
  return ToUtf8(wide, -1, buffer, size);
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
  char native[WidePathSize];
  if (named >= sizeof native) return ERANGE;
  std::memcpy(native, named ? name : ".", named ? named + 1 : 2);
  SlashesToNative(native);
  const WideText wide(native);
  if (!wide.text()) return wide.error();
  wchar_t full[WidePathSize];
  const DWORD length = GetFullPathNameW(wide.text(), WidePathSize, full, nullptr);
  // The system refuses a name too long to be one; no buffer would hold it.
  if (length == 0) return named >= size ? ERANGE : EINVAL;
  if (length >= WidePathSize) return ERANGE;
  return ToUtf8(full, static_cast<int>(length), buffer, size);
}

int CreateTemporaryFile(char* buffer, std::size_t size) {
  if (!buffer) return EFAULT;
  if (size == 0) return ERANGE;
  // The folder in UTF-8, from the wide environment and the system: the
  // narrow ones would give it in the ANSI code page.
  char folder[4 * MAX_PATH + 1] = {};
  {
    LockHold hold(EnvironmentLock());
    const wchar_t* chosen = ::_wgetenv(L"TMPDIR");
    const int converted =
        chosen && chosen[0] != L'\0' ? ToUtf8(chosen, -1, folder, sizeof folder) : -1;
    if (converted == ERANGE) return ERANGE;
    if (converted != 0 || KindOfPath(folder) != PathKind::Directory) {
      wchar_t system[MAX_PATH + 1];
      const DWORD length = GetTempPathW(MAX_PATH + 1, system);
      if (length == 0 || length > MAX_PATH) return ENOENT;
      if (ToUtf8(system, static_cast<int>(length), folder, sizeof folder) != 0) return ENOENT;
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
    const WideText wide(buffer);
    if (!wide.text()) return wide.error();
    // Exclusive creation: a name someone else has taken is simply skipped.
    const int descriptor = ::_wopen(
        wide.text(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) return ErrorOf(::_close(descriptor));
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int OpenDirectorySearch(const char* folder, DirectorySearch& search) {
  if (!folder) return EFAULT;
  if (KindOfPath(folder) != PathKind::Directory) return folder[0] == '\0' ? ENOENT : ENOTDIR;
  const WideText wide(folder);
  if (!wide.text()) return wide.error();
  const std::size_t length = wcslen(wide.text());
  auto* pattern = static_cast<wchar_t*>(std::malloc((length + 3) * sizeof(wchar_t)));
  if (!pattern) return ENOMEM;
  std::memcpy(pattern, wide.text(), length * sizeof(wchar_t));
  std::size_t at = length;
  if (length == 0 || !IsSeparator(folder[std::strlen(folder) - 1])) pattern[at++] = L'\\';
  pattern[at++] = L'*';
  pattern[at] = L'\0';
  auto* record = static_cast<Search*>(std::calloc(1, sizeof(Search)));
  if (!record) {
    std::free(pattern);
    return ENOMEM;
  }
  record->handle = ::_wfindfirst64(pattern, &record->found);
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
    if (::_wfindnext64(record->handle, &record->found) != 0) {
      // The end of the listing is reported as "no such file".
      return errno == ENOENT ? 0 : errno;
    }
  }
  record->pending = false;
  const std::size_t length = wcsnlen(record->found.name, std::size(record->found.name));
  const int error =
      ToUtf8(record->found.name, static_cast<int>(length), name, DirectoryEntryNameSize);
  if (error == ERANGE) return ENAMETOOLONG;
  if (error != 0) return error;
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

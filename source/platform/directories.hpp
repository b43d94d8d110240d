// Files, directories, the environment, the process and the clock, as the
// runtime's external functions need them. Paths and names are UTF-8 texts,
// whatever the system's own encoding of them.
// Every call that can fail returns 0 on success or the C library's error
// number (an errno value, so that callers can quote its text); nothing here
// writes a message. A null path is refused with EFAULT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velkor {

// What a path names, after following links.
enum class PathKind : std::int32_t { Missing = 1, Regular = 2, Directory = 3, Other = 4 };
PathKind KindOfPath(const char* path);
// The form of a path to try when the system could not examine it: a drive
// name ("C:") with a backslash appended, or a path ending in a separator
// without it. A heap copy (released with std::free); null when the path has
// no other form or memory is exhausted.
char* RetriedPathForm(const char* path);

// The folder separator of the system; texts that the runtime hands to models
// use '/', and these turn the system's separator into '/' and back, in place.
// Where the system's separator is '/' they change nothing.
#ifdef _WIN32
inline constexpr char NativeSeparator = '\\';
#else
inline constexpr char NativeSeparator = '/';
#endif
void NativeToSlashes(char* text);
void SlashesToNative(char* text);

int MakeDirectory(const char* path);
int RemoveDirectory(const char* path);
int RenamePath(const char* from, const char* to);
int RemoveFile(const char* path);
// std::fopen of a path in UTF-8 whatever the system's own encoding of names;
// null with errno set when it fails.
std::FILE* OpenFile(const char* path, const char* mode);
int ChangeDirectory(const char* path);
// The working directory; ERANGE when it does not fit into `size` characters
// with the terminator.
int WorkingDirectory(char* buffer, std::size_t size);
// The absolute form of `name` with "." and ".." folded away, whether or not
// it exists; ERANGE when it does not fit.
int AbsolutePath(const char* name, char* buffer, std::size_t size);
// Creates a new empty file that no one else can have created (exclusive
// creation under a random name, readable and writable by its owner only) in
// the folder for temporary files (TMPDIR when set, else the system's), and
// returns its name.
int CreateTemporaryFile(char* buffer, std::size_t size);

// A listing of the entries of a folder, "." and ".." included, in the
// system's order. Entry names hold at most DirectoryEntryNameSize - 1
// characters.
inline constexpr std::size_t DirectoryEntryNameSize = 260;
struct DirectorySearch {
  void* handle = nullptr;  // null while no search is open
};
// Opens a search of `folder`.
int OpenDirectorySearch(const char* folder, DirectorySearch& search);
// The next entry's name: 0 with `found` set, or 0 with `found` false at the
// end of the listing; an error number when the listing failed.
int NextDirectoryEntry(DirectorySearch& search, char (&name)[DirectoryEntryNameSize], bool& found);
// Closes an open search (none open: 0).
int CloseDirectorySearch(DirectorySearch& search);

// A heap copy of the variable's value (released with std::free) and its size
// with the terminator; null when it is not set or the copy failed. Reads and
// changes of the environment made here exclude each other.
char* CopyEnvironmentVariable(const char* name, std::size_t& size);
int SetEnvironmentVariable(const char* name, const char* value);

std::int32_t CurrentProcessId();

// Local calendar time from one reading of the clock; month 1 to 12, full year.
struct LocalTime {
  std::int32_t milliseconds, seconds, minutes, hours, day, month, year;
};
LocalTime CurrentLocalTime();

}  // namespace velkor

// Shared libraries through the Windows loader. Paths are UTF-8 and go to the
// system as UTF-16. With a search folder, the folder is made the one the
// system searches for the library's own dependencies for the length of the
// load, and a relative path is tried in that folder first. The search
// folder is process-wide, so loads that set it take turns, and the one that
// was set before (the host's own, if it set one) is set again afterwards.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/library_loading.hpp"
#include "platform/lock.hpp"

namespace velkor {

namespace {

// A path that does not fit is not tried in the folder.
constexpr std::size_t FolderPathSize = 32768;

Lock& searchFolderLock() {
  static Lock lock;
  return lock;
}

struct WideText {
  wchar_t* text;
  explicit WideText(const char* utf8) : text(reinterpret_cast<wchar_t*>(utf8ToUtf16(utf8))) {}
  ~WideText() { std::free(text); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAbsolute(const char* path) {
  if (isSeparator(path[0])) return true;
  return path[0] != '\0' && path[1] == ':';
}

// The search folder set in the process, kept for the length of a load.
struct SavedSearchFolder {
  wchar_t* text = nullptr;  // null: none was set

  SavedSearchFolder() {
    const DWORD needed = GetDllDirectoryW(0, nullptr);
    if (needed == 0) return;
    text = static_cast<wchar_t*>(std::malloc(needed * sizeof(wchar_t)));
    // The folder may have changed in between only through a call of the
    // host's own; a result that does not fit is not kept.
    if (text && GetDllDirectoryW(needed, text) >= needed) {
      std::free(text);
      text = nullptr;
    }
  }
  ~SavedSearchFolder() { std::free(text); }
  SavedSearchFolder(const SavedSearchFolder&) = delete;
  SavedSearchFolder& operator=(const SavedSearchFolder&) = delete;

  // The system's default search when none was set.
  void restore() const { SetDllDirectoryW(text); }
};

HMODULE load(const char* path) {
  const WideText wide(path);
  return wide.text ? LoadLibraryW(wide.text) : nullptr;
}

}  // namespace

void* LoadSharedLibrary(const char* path, const char* searchFolder) {
  static_assert(sizeof(char16_t) == sizeof(wchar_t));
  if (!path || path[0] == '\0') return nullptr;
  // No dialog box for a library that cannot be loaded: the caller decides.
  DWORD errorMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &errorMode);
  HMODULE library = nullptr;
  if (searchFolder && searchFolder[0] != '\0') {
    LockHold hold(searchFolderLock());
    const SavedSearchFolder saved;
    const WideText folder(searchFolder);
    if (folder.text) SetDllDirectoryW(folder.text);
    const std::size_t folderLength = std::strlen(searchFolder), name = std::strlen(path);
    if (!isAbsolute(path) && folderLength + 1 + name < FolderPathSize) {
      const std::size_t room = folderLength + name + 2;
      char* joined = static_cast<char*>(std::malloc(room));
      if (joined) {
        const char* separator = isSeparator(searchFolder[folderLength - 1]) ? "" : "\\";
        (void)std::snprintf(joined, room, "%s%s%s", searchFolder, separator, path);  // it fits
        library = load(joined);
        std::free(joined);
      }
    }
    if (!library) library = load(path);
    saved.restore();
  } else {
    library = load(path);
  }
  SetThreadErrorMode(errorMode, nullptr);
  return library;
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
  if (!library || !symbol) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void FreeSharedLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace velkor

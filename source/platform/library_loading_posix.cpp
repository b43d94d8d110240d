// Shared libraries through the dynamic loader. The system has no folder that
// it searches first for every library, so the search folder is tried here
// for the library itself; its own dependencies are found as the system
// finds them (next to it when the library says so in its run path).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/library_loading.hpp"

namespace velkor {

namespace {

// A path that does not fit is not tried in the folder.
constexpr std::size_t FolderPathSize = 4096;

void* openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

}  // namespace

void* LoadSharedLibrary(const char* path, const char* searchFolder) {
  if (!path || path[0] == '\0') return nullptr;
  if (searchFolder && searchFolder[0] != '\0' && path[0] != '/') {
    const char* separator = searchFolder[std::strlen(searchFolder) - 1] == '/' ? "" : "/";
    char joined[FolderPathSize];
    const int length =
        std::snprintf(joined, sizeof joined, "%s%s%s", searchFolder, separator, path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof joined)
      if (void* library = openLibrary(joined)) return library;
  }
  return openLibrary(path);
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
  if (!library || !symbol) return nullptr;
  return dlsym(library, symbol);
}

void FreeSharedLibrary(void* library) {
  if (library) dlclose(library);
}

}  // namespace velkor

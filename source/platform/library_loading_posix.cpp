// Shared libraries through the dynamic loader. The system has no folder that
// it searches first for every library, so the search folder is tried here
// for the library itself; its own dependencies are found as the system
// finds them (next to it when the library says so in its run path).
#include <dlfcn.h>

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
    const std::size_t folder = std::strlen(searchFolder), name = std::strlen(path);
    if (folder + 1 + name < FolderPathSize) {
      char joined[FolderPathSize];
      std::memcpy(joined, searchFolder, folder);
      std::size_t at = folder;
      if (joined[at - 1] != '/') joined[at++] = '/';
      std::memcpy(joined + at, path, name + 1);
      if (void* library = openLibrary(joined)) return library;
    }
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

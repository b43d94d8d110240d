// Loading and unloading a model's external libraries.
#include "fmi/external_libraries.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/library_loading.hpp"
#include "platform/module_path.hpp"

namespace velkor {

namespace {

// The folder text comes from std::malloc, so it must go back through std::free; the default
// deleter would use delete.
struct HeapText {
  void operator()(char* text) const { std::free(text); }
};

// The list ends with a null pointer, which is not counted: {"a", "b", null} gives 2.
std::size_t entryCount(const char* const* list) {
  std::size_t n = 0;
  while (list[n]) ++n;
  return n;
}

// "./x" and ".\x" match, "../x" does not. An empty entry stops at the first test.
bool relativeToUnit(const char* entry) {
  return entry[0] == '.' && (entry[1] == '\\' || entry[1] == '/');
}

// The folder searched first for an entry: that of the unit for an entry
// relative to it, else that of the entry's own path. Null without memory.
std::unique_ptr<char, HeapText> searchFolder(const char* entry, const char* modulePath) {
  const char* path = relativeToUnit(entry) && modulePath && modulePath[0] ? modulePath : entry;
  const std::size_t length = std::strlen(path);
  std::unique_ptr<char, HeapText> folder(static_cast<char*>(std::malloc(length + 1)));
  if (!folder) return folder;
  // Copies the terminator too. A copy is needed because the last component is cut off in place.
  std::memcpy(folder.get(), path, length + 1);
  RemoveLastComponent(folder.get());
  return folder;
}

void loadAll(const char* const* list, void**& handles, const char* modulePath) {
  const std::size_t n = entryCount(list);
  if (!handles) {
    // Zeroed slots mean "not loaded", so a later call tries only the entries that are still
    // missing.
    handles = static_cast<void**>(std::calloc(n, sizeof(void*)));
    if (!handles) return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (handles[k]) continue;
    const char* entry = list[k];
    const auto folder = searchFolder(entry, modulePath);
    if (!folder) continue;
    // Skips the two-character prefix: "./lib/a.so" is looked up as "lib/a.so" in the unit's
    // folder.
    const char* name = relativeToUnit(entry) ? entry + 2 : entry;
    handles[k] = LoadSharedLibrary(name, folder.get());
  }
}

// Needs the same list that was loaded, since the handle array does not store its own length.
void unloadAll(const char* const* list, void**& handles) {
  if (!handles) return;
  const std::size_t n = entryCount(list);
  for (std::size_t k = 0; k < n; ++k) {
    FreeSharedLibrary(handles[k]);
    handles[k] = nullptr;
  }
  std::free(handles);
  handles = nullptr;
}

}  // namespace

void loadExternalLibraries(const char* const* list, void*& handles, bool load,
                           const char* modulePath) {
  if (!list || !list[0]) return;
  void** array = static_cast<void**>(handles);
  if (load)
    loadAll(list, array, modulePath);
  else
    unloadAll(list, array);
  // Written back because `array` is a local copy: loading may have allocated it, and unloading has
  // freed it and left null.
  handles = array;
}

// Null can also mean that the entry at `index` failed to load.
void* externalLibraryHandle(const char* const* list, const void* handles, std::size_t index) {
  if (!list || !handles || index >= entryCount(list)) return nullptr;
  return static_cast<void* const*>(handles)[index];
}

void fmiLoadExternalLibraries(ModelInstance& instance, const char* const* list) {
  if (list) loadExternalLibraries(list, instance.libraryHandles, true, modulePath());
}

void fmiUnloadExternalLibraries(ModelInstance& instance, const char* const* list) {
  if (list && instance.libraryHandles)
    loadExternalLibraries(list, instance.libraryHandles, false, nullptr);
}

}  // namespace velkor

// Resources folders: per instance in the model data block, and one for the
// process, derived once from where the unit's library lies.

#include "fmi/paths.hpp"

#include <cstring>

#include "core/runtime_context.hpp"
#include "core/thread_state.hpp"
#include "platform/lock.hpp"
#include "platform/module_path.hpp"

namespace velkor {

namespace {

constexpr char UriPrefix[] = "file:///";
constexpr std::size_t ProcessPathSize = 1000;

bool endsInSeparator(const char* text, std::size_t length) {
  return length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\');
}

// Copies at most `limit` characters of `path` into `to` and appends '/'
// unless the copy ends in a separator; `to` holds at least limit + 2 bytes.
void storeFolder(char* to, const char* path, std::size_t limit) {
  std::size_t length = std::strlen(path);
  if (length > limit) length = limit;
  std::memcpy(to, path, length);
  if (!endsInSeparator(to, length)) to[length++] = '/';
  to[length] = '\0';
}

// The folder two levels above the unit's own folder, then "resources" and
// the separator the path uses: root/binaries/linux64/unit.so gives
// root/resources/. Empty when the unit's path has too few levels.
void deriveFromModule(char* to) {
  const char* module = modulePath();
  char path[ProcessPathSize] = {};
  std::strncpy(path, module, ProcessPathSize - 1);
  char separator = std::strrchr(path, '\\') ? '\\' : '/';
  for (int level = 0; level < 3; ++level) {
    char* cut = std::strrchr(path, separator);
    if (!cut) return;
    if (level < 2)
      *cut = '\0';
    else
      cut[1] = '\0';
  }
  std::size_t length = std::strlen(path);
  constexpr char Folder[] = "resources";
  if (length + sizeof Folder + 1 > ProcessPathSize) return;
  std::memcpy(path + length, Folder, sizeof Folder - 1);
  path[length + sizeof Folder - 1] = separator;
  path[length + sizeof Folder] = '\0';
  std::memcpy(to, path, ProcessPathSize);
}

// The process-wide folder: an explicit one set by setGlobalResourcesPath
// (no unit calls it) under a lock, else the one derived once.
struct ProcessResources {
  Lock lock;
  char explicitPath[ProcessPathSize] = {};
  bool explicitSet = false;
  bool explicitCleared = false;
};

ProcessResources& processResources() {
  static ProcessResources resources;
  return resources;
}

// Derived once, neither by std::call_once nor by a guarded static: where
// the compiler emulates thread-local storage, both go through its threads
// runtime, and every load of the library would leave a thread record behind.
struct DerivedPath {
  char text[ProcessPathSize];
};

const char* derivedPath() {
  static DerivedPath derived{};
  static Once derivation;
  derivation.run([] { deriveFromModule(derived.text); });
  return derived.text;
}

}  // namespace

const char* resourcesLocationPath(const char* location) {
  if (!location || std::strncmp(location, UriPrefix, sizeof UriPrefix - 1) != 0) return nullptr;
  // Keep the slash that begins a POSIX path; drop it before a drive letter.
  const char* path = location + sizeof UriPrefix - 2;
  const bool driveLetter =
      ((path[1] >= 'A' && path[1] <= 'Z') || (path[1] >= 'a' && path[1] <= 'z')) && path[2] == ':';
  return driveLetter ? path + 1 : path;
}

void setResourcesPath(InstanceModelData* block, const char* path) {
  if (!block) {
    setGlobalResourcesPath(path);
    return;
  }
  std::memset(block->resourcesFolder, 0, ResourcesFolderSize);
  if (path && *path) storeFolder(block->resourcesFolder, path, ResourcesFolderSize - 2);
}

void setGlobalResourcesPath(const char* path) {
  ProcessResources& resources = processResources();
  LockHold hold(resources.lock);
  std::memset(resources.explicitPath, 0, ProcessPathSize);
  resources.explicitSet = path && *path;
  resources.explicitCleared = !resources.explicitSet;
  if (resources.explicitSet) storeFolder(resources.explicitPath, path, ProcessPathSize - 2);
}

const char* resourcesPath(const InstanceModelData* block) {
  if (block && block->resourcesFolder[0] != '\0') return block->resourcesFolder;
  ProcessResources& resources = processResources();
  {
    LockHold hold(resources.lock);
    if (resources.explicitSet) return resources.explicitPath;
    if (resources.explicitCleared) return FallbackResourcesFolder;
  }
  const char* derived = derivedPath();
  return derived[0] != '\0' ? derived : FallbackResourcesFolder;
}

void setCurrentUserArrays(double* duser, std::int32_t* iuser) {
  SetContextUserArrays(duser, iuser);
}
void clearCurrentUserArrays(const double* duser, const std::int32_t* iuser) {
  ClearContextUserArrays(duser, iuser);
}
double* currentDUSER() { return ContextDuser(); }
std::int32_t* currentIUSER() { return ContextIuser(); }

}  // namespace velkor

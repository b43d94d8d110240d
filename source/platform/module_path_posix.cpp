// The unit's own file, from the loader's record of the object that holds
// this function: correct under any file name the host loaded the unit by.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "platform/module_path.hpp"

namespace velkor {

namespace {

constexpr std::size_t ModulePathSize = 1000;

}  // namespace

const char* modulePath() {
  // Computed once; a function-local static is initialised exactly once even
  // when several threads ask first.
  static const char* const path = [] {
    static char buffer[ModulePathSize] = {};
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname) return buffer;
    // The loader keeps the name the host used, which may be relative.
    char full[PATH_MAX];
    const char* name = realpath(info.dli_fname, full) ? full : info.dli_fname;
    std::memcpy(buffer, name, strnlen(name, ModulePathSize - 1));
    return buffer;
  }();
  return path;
}

}  // namespace velkor

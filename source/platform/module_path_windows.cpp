// The unit's own file, from the module that holds this function: correct
// under any file name the host loaded the unit by. (Looking the module up
// by the unit's usual file name would find nothing after a rename and then
// yield the path of the host's program.)
#include <windows.h>

#include "platform/module_path.hpp"

namespace velkor {

namespace {

constexpr DWORD ModulePathSize = 1000;

}  // namespace

const char* modulePath() {
  // Computed once; a function-local static is initialised exactly once even
  // when several threads ask first.
  static const char* const path = [] {
    static char buffer[ModulePathSize] = {};
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&modulePath), &module)) return buffer;
    // A path that fills the buffer was cut: an empty text says so better
    // than a path to somewhere else.
    const DWORD length = GetModuleFileNameA(module, buffer, ModulePathSize - 1);
    if (length == 0 || length >= ModulePathSize - 1) buffer[0] = '\0';
    buffer[ModulePathSize - 1] = '\0';
    return buffer;
  }();
  return path;
}

}  // namespace velkor

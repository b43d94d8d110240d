// The unit's own file, from the module that holds this function: correct
// under any file name the host loaded the unit by. (Looking the module up
// by the unit's usual file name would find nothing after a rename and then
// yield the path of the host's program.) The system gives the path in
// UTF-16, every character of it; the runtime's paths are UTF-8.
#include <windows.h>

#include "platform/lock.hpp"
#include "platform/module_path.hpp"
#include "platform/wide_text_windows.hpp"

namespace velkor {

namespace {

constexpr DWORD ModulePathSize = 1000;
// The system's longest path, in UTF-16 units.
constexpr DWORD WideModulePathSize = 32768;

}  // namespace

const char* modulePath() {
  // Computed once: a Once, not a guarded static, whose guard would go
  // through the compiler's threads runtime.
  static char buffer[ModulePathSize] = {};
  static Once found;
  found.run([] {
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&modulePath), &module)) return;
    static wchar_t wide[WideModulePathSize];
    // A path that fills either buffer was cut: an empty text says so better
    // than a path to somewhere else.
    const DWORD length = GetModuleFileNameW(module, wide, WideModulePathSize);
    if (length == 0 || length >= WideModulePathSize ||
        ToUtf8(wide, static_cast<int>(length), buffer, ModulePathSize) != 0)
      buffer[0] = '\0';
  });
  return buffer;
}

}  // namespace velkor

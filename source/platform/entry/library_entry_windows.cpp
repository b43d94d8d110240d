// The library's entry point on Windows. The compiler's start-up code calls
// it after the static objects are made at load, and before their
// destructors run at unload; a FALSE at load makes the load fail, and the
// start-up code then calls it once more to detach. Thread ends are the
// thread slots' own affair (their thread-local-storage callback).
#include <windows.h>

#include "platform/library_entry.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return velkor::LibraryAttached() ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) velkor::LibraryDetached();
  return TRUE;
}

// Flushes on Windows: the program calls FlushViewOfFile through its own
// import table, so that entry is pointed at one that counts, fails on
// request with the system's write fault, and otherwise forwards.
#include <windows.h>

#include <atomic>

#include "support/import_table.hpp"
#include "support/system.hpp"

namespace {

using Flush = BOOL(WINAPI*)(LPCVOID, SIZE_T);
std::atomic<bool> failing{false};
std::atomic<int> calls{0};
Flush real = nullptr;

BOOL WINAPI countingFlush(LPCVOID address, SIZE_T length) {
  ++calls;
  if (failing) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return real(address, length);
}

}  // namespace

namespace testsupport {

bool InterceptFlushes() {
  if (real) return true;
  void** entry = ImportEntry(GetModuleHandleW(nullptr), "kernel32.dll", "FlushViewOfFile");
  if (!entry) return false;
  real = reinterpret_cast<Flush>(*entry);
  return ReplaceImportEntry(entry, reinterpret_cast<void*>(&countingFlush));
}

void FailFlushes(bool fail) { failing = fail; }
int FlushCount() { return calls; }
void ResetFlushCount() { calls = 0; }

}  // namespace testsupport

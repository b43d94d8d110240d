// Flushes on Windows: the program calls FlushViewOfFile and FlushFileBuffers
// through its own import table, so those entries are pointed at ones that
// fail on request with the system's write fault (the first also counts) and
// otherwise forward.
#include <windows.h>

#include <atomic>

#include "support/import_table.hpp"
#include "support/system.hpp"

namespace {

using Flush = BOOL(WINAPI*)(LPCVOID, SIZE_T);
using FileFlush = BOOL(WINAPI*)(HANDLE);
std::atomic<bool> failing{false}, fileFailing{false};
std::atomic<int> calls{0};
Flush real = nullptr;
FileFlush realFile = nullptr;

BOOL WINAPI countingFlush(LPCVOID address, SIZE_T length) {
  ++calls;
  if (failing) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return real(address, length);
}

BOOL WINAPI failingFileFlush(HANDLE file) {
  if (fileFailing) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return realFile(file);
}

}  // namespace

namespace testsupport {

bool InterceptFlushes() {
  if (real) return true;
  HMODULE program = GetModuleHandleW(nullptr);
  void** entry = ImportEntry(program, "kernel32.dll", "FlushViewOfFile");
  void** fileEntry = ImportEntry(program, "kernel32.dll", "FlushFileBuffers");
  if (!entry || !fileEntry) return false;
  realFile = reinterpret_cast<FileFlush>(*fileEntry);
  if (!ReplaceImportEntry(fileEntry, reinterpret_cast<void*>(&failingFileFlush))) return false;
  real = reinterpret_cast<Flush>(*entry);
  return ReplaceImportEntry(entry, reinterpret_cast<void*>(&countingFlush));
}

void FailFlushes(bool fail) { failing = fail; }
void FailFileFlushes(bool fail) { fileFailing = fail; }
int FlushCount() { return calls; }
void ResetFlushCount() { calls = 0; }

}  // namespace testsupport

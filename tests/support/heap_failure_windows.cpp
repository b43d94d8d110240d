// The heap failure of one library on Windows: a library calls the C library
// through its import table, so its calloc entry is pointed at one that
// fails, and back.
#include <windows.h>

#include <cstddef>

#include "support/import_table.hpp"
#include "support/system.hpp"

namespace testsupport {

namespace {
void* failingCalloc(std::size_t, std::size_t) { return nullptr; }

// The compiler's runtime is linked into each program and library and calls
// calloc through the same entry: the records of its thread layer that the
// first exception on a thread makes are made now, while the heap still
// serves, since the runtime does not survive their refusal. The library's
// own allocations are what the failure is about.
void prepareRuntime() {
  try {
    throw 0;
  } catch (int) {
  }
}
}  // namespace

LibraryHeapFailure::LibraryHeapFailure(void* addressInLibrary) {
  HMODULE library = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, static_cast<LPCSTR>(addressInLibrary), &library)) return;
  prepareRuntime();
  entry_ = ImportEntry(library, "msvcrt.dll", "calloc");
  if (!entry_) return;
  saved_ = *entry_;
  active = ReplaceImportEntry(entry_, reinterpret_cast<void*>(&failingCalloc));
}

LibraryHeapFailure::~LibraryHeapFailure() {
  if (active) ReplaceImportEntry(entry_, saved_);
}

}  // namespace testsupport

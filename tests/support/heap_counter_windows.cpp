// The heap counter on Windows: the program and a library call the C library
// through their import tables, so the malloc, calloc and realloc entries of
// both are pointed at counting ones that call the originals, and the count
// covers what it covers on POSIX. The entries stay replaced for the rest of
// the program; the library must stay loaded while it counts.
#include <windows.h>

#include <cstddef>
#include <initializer_list>

#include "support/heap_count.hpp"
#include "support/import_table.hpp"
#include "support/system.hpp"

namespace testsupport {

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);

Malloc originalMalloc = nullptr;
Calloc originalCalloc = nullptr;
Realloc originalRealloc = nullptr;
void* countedMalloc(std::size_t size) {
  CountHeapCall();
  return originalMalloc(size);
}
void* countedCalloc(std::size_t number, std::size_t size) {
  CountHeapCall();
  return originalCalloc(number, size);
}
void* countedRealloc(void* block, std::size_t size) {
  CountHeapCall();
  return originalRealloc(block, size);
}

// Points the entry for `function` at `counted`, keeping the original in
// `original`; an entry already pointed at `counted` is left as it is.
template <typename F>
bool divert(HMODULE library, const char* function, F counted, F& original) {
  void** entry = ImportEntry(library, "msvcrt.dll", function);
  if (!entry) return false;
  if (*entry == reinterpret_cast<void*>(counted)) return true;
  original = reinterpret_cast<F>(*entry);
  return ReplaceImportEntry(entry, reinterpret_cast<void*>(counted));
}

}  // namespace

bool CountHeapCalls(void* addressInLibrary) {
  HMODULE library = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, static_cast<LPCSTR>(addressInLibrary), &library)) return false;
  for (HMODULE image : {GetModuleHandleA(nullptr), library})
    if (!divert<Malloc>(image, "malloc", &countedMalloc, originalMalloc) ||
        !divert<Calloc>(image, "calloc", &countedCalloc, originalCalloc) ||
        !divert<Realloc>(image, "realloc", &countedRealloc, originalRealloc))
      return false;
  return true;
}

}  // namespace testsupport

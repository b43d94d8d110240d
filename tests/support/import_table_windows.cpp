// Import-table entries of a loaded image, found through its headers.
#include <windows.h>

#include <cstring>

#include "support/import_table.hpp"

namespace testsupport {

void** ImportEntry(void* image, const char* library, const char* function) {
  auto* base = static_cast<unsigned char*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // Header offsets count from the image's base, so each one is added to `base` before it is used
  // as a pointer.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Without an import directory the walk would read the image's own header as descriptors.
  if (directory.VirtualAddress == 0) return nullptr;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), library) != 0) continue;
    // Two parallel arrays: the loader overwrites the second with function addresses, and the first
    // keeps the names. The index of a matching name is therefore the index of its address.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      // An import by ordinal carries a number where the others carry the offset of a name, so it
      // must not be followed.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0)
        return reinterpret_cast<void**>(&addresses->u1.Function);
    }
  }
  return nullptr;
}

bool ReplaceImportEntry(void** entry, void* value) {
  DWORD previous = 0;
  if (!VirtualProtect(entry, sizeof(void*), PAGE_READWRITE, &previous)) return false;
  *entry = value;
  // The call needs somewhere to store the protection it replaces, so `previous` is reused.
  VirtualProtect(entry, sizeof(void*), previous, &previous);
  return true;
}

}  // namespace testsupport

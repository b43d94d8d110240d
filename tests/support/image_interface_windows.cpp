// A library's interface from its PE file, as the system maps it: the names
// of the export directory and the DLL names of the import descriptors. The
// file is mapped as an image without running any of its code.
#include <windows.h>

#include "support/image_interface.hpp"

namespace testsupport {

namespace {

struct MappedImage {
  HMODULE module = nullptr;
  explicit MappedImage(const std::string& path)
      : module(LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
  ~MappedImage() {
    if (module) FreeLibrary(module);
  }
  MappedImage(const MappedImage&) = delete;
  MappedImage& operator=(const MappedImage&) = delete;
};

}  // namespace

ImageInterface ReadImageInterface(const std::string& path) {
  ImageInterface result;
  const MappedImage image(path);
  if (!image.module) return result;
  const auto* base = reinterpret_cast<const unsigned char*>(image.module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return result;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    return result;
  const IMAGE_DATA_DIRECTORY& exports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (exports.Size != 0) {
    const auto* directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exports.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    for (DWORD k = 0; k < directory->NumberOfNames; ++k)
      result.exported.emplace_back(reinterpret_cast<const char*>(base + names[k]));
  }
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.Size != 0) {
    for (const auto* descriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor)
      result.imported.emplace_back(reinterpret_cast<const char*>(base + descriptor->Name));
  }
  result.read = true;
  return result;
}

}  // namespace testsupport

// A library's interface from its ELF file: the defined global symbols of
// the dynamic symbol table, and the needed entries of the dynamic section.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/image_interface.hpp"

namespace testsupport {

namespace {

template <typename T>
bool readAt(const std::vector<char>& file, std::size_t offset, T& value) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

// The text at `offset` of a string table of `size` bytes at `base`.
std::string textAt(const std::vector<char>& file, std::size_t base, std::size_t size,
                   std::size_t offset) {
  if (offset >= size || base + size > file.size()) return {};
  const char* start = file.data() + base + offset;
  return std::string(start, strnlen(start, size - offset));
}

}  // namespace

ImageInterface ReadImageInterface(const std::string& path) {
  ImageInterface result;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  Elf64_Ehdr header;
  if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return result;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t k = 0; k < sections.size(); ++k)
    if (!readAt(file, header.e_shoff + k * sizeof(Elf64_Shdr), sections[k])) return result;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) continue;
    if (section.sh_link >= sections.size()) return result;
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (section.sh_type == SHT_DYNSYM) {
      for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        if (!readAt(file, section.sh_offset + at, symbol)) return result;
        const unsigned binding = ELF64_ST_BIND(symbol.st_info);
        if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
            ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
          continue;
        result.exported.push_back(textAt(file, strings.sh_offset, strings.sh_size, symbol.st_name));
      }
    } else {
      for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        if (!readAt(file, section.sh_offset + at, entry)) return result;
        if (entry.d_tag == DT_NEEDED)
          result.imported.push_back(
              textAt(file, strings.sh_offset, strings.sh_size, entry.d_un.d_val));
      }
    }
  }
  result.read = true;
  return result;
}

}  // namespace testsupport

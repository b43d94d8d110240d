#pragma once
// What the parcel operations share and no caller needs: the type table, the
// walk over a node's fields with structure repeats, allocation that reports
// failure as fatal, byte order, and the cursor over an argument list.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "files/parcel.hpp"

namespace velkor::parcel_detail {

struct TypeInfo {
  char character;
  std::uint32_t size;       // bytes of one element in memory and in a node buffer
  std::uint32_t alignment;  // inside a structure; 0 where a type cannot be a field
};

inline constexpr std::array<TypeInfo, 13> type_table = {{
    {'\0', 0, 0},
    {'i', 4, 4},
    {'u', 4, 4},
    {'c', 1, 1},
    {'s', sizeof(char*), 8},
    {'A', 0, 0},
    {'B', 0, 0},
    {'f', 8, 8},
    {'I', 8, 8},
    {'U', 8, 8},
    {'j', 2, 2},
    {'v', 2, 2},
    {'#', 0, 0},
}};

inline constexpr std::uint8_t magic[3] = {0x74, 0x70, 0x6C};
inline constexpr std::size_t head_size = 8;                       // magic, flags byte, total length
inline constexpr std::size_t head_flags_at = sizeof magic;        // the flags byte
inline constexpr std::size_t head_length_at = head_flags_at + 1;  // the total length (32 bits)
// Total lengths, counts and prefixes are 32-bit, so nothing larger fits an image.
inline constexpr std::uint64_t size_limit = 0xFFFFFFFFu;

inline const TypeInfo& type_info(ParcelType type) {
  return type_table[static_cast<std::size_t>(type)];
}
inline bool is_known(ParcelType type) {
  const auto code = static_cast<std::int32_t>(type);
  return code >= 1 && code <= 12;
}
// "i", "u", "c", "j", "v", "I", "U", "f": a fixed number of bytes per element.
inline bool is_scalar(ParcelType type) {
  return is_known(type) && type != ParcelType::PARCEL_TYPE_STR &&
         type != ParcelType::PARCEL_TYPE_ARY && type != ParcelType::PARCEL_TYPE_BIN &&
         type != ParcelType::PARCEL_TYPE_POUND;
}

inline parcel_root_data& root_data(parcel_node* root) {
  return *static_cast<parcel_root_data*>(root->data);
}
inline parcel_array_rec& array_of(parcel_node* node) {
  return *static_cast<parcel_array_rec*>(node->data);
}
inline parcel_repeat_rec& repeat_of(parcel_node* node) {
  return *static_cast<parcel_repeat_rec*>(node->data);
}
inline unsigned char* element_bytes(parcel_element* element) {
  return reinterpret_cast<unsigned char*>(element + 1);
}
inline bool is_root(const parcel_node* node) {
  return node != nullptr && node->type == ParcelType::PARCEL_TYPE_ROOT && node->data != nullptr;
}

// One visit of a field: the node, which structure of a repeated structure
// (0 otherwise), and the caller's address for that structure.
struct Field {
  parcel_node* node;
  std::size_t repeat;
  unsigned char* address;
  // The node buffer's first element for this visit.
  std::size_t first() const { return repeat * static_cast<std::size_t>(node->num); }
};

// Visits the children of `parent` in image order: the fields of a repeated
// structure once per structure. Stops at the first visit that returns false.
// The tree is not changed, so an early stop leaves nothing part-way.
template <class Visit>
bool for_each_field(parcel_node* parent, Visit&& visit) {
  for (parcel_node* child = parent->children; child != nullptr; child = child->next) {
    if (child->type != ParcelType::PARCEL_TYPE_POUND) {
      if (!visit(Field{child, 0, static_cast<unsigned char*>(child->addr)})) return false;
      continue;
    }
    const parcel_repeat_rec& repeat = repeat_of(child);
    for (std::size_t r = 1; r < static_cast<std::size_t>(child->num); ++r) {
      for (parcel_node* field = repeat.first_field; field != child; field = field->next) {
        const auto base = reinterpret_cast<std::uintptr_t>(field->addr);
        auto* address = reinterpret_cast<unsigned char*>(base + r * repeat.stride);
        if (!visit(Field{field, r, address})) return false;
      }
    }
  }
  return true;
}

// Allocation through the tree's (or the current) hooks; a failure calls the
// fatal hook with "out of memory\n" and returns null. Blocks are zeroed.
void* allocate(const parcel_hooks& hooks, std::size_t size);
void* reallocate(const parcel_hooks& hooks, void* block, std::size_t size);
void release(const parcel_hooks& hooks, void* block);
// The "unsupported format character\n" condition of a walk.
bool unsupported_type(const parcel_hooks& hooks);

inline std::uint32_t swap_bytes(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
inline std::uint32_t load_u32(const unsigned char* bytes, bool reversed) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return reversed ? swap_bytes(value) : value;
}
inline void store_u32(unsigned char* bytes, std::uint32_t value) {
  std::memcpy(bytes, &value, sizeof value);
}
inline void reverse_bytes(unsigned char* bytes, std::size_t size) {
  for (std::size_t low = 0, high = size; low + 1 < high; ++low, --high) {
    const unsigned char swapped = bytes[low];
    bytes[low] = bytes[high - 1];
    bytes[high - 1] = swapped;
  }
}
// The image's bit 0 says big-endian; values need reversing when that differs from us.
inline bool differs_from_machine(bool big_endian_image) {
  return big_endian_image != (std::endian::native == std::endian::big);
}

inline std::uint64_t string_image_size(const char* text) {
  return 4 + (text == nullptr ? 0 : std::strlen(text));
}
// A packed element holds its texts, binary blocks and nested groups as
// pointer slots: a text pointer, a parcel_bin* or a parcel_array_rec*, each
// the size of an address.
inline constexpr std::size_t PointerSlotSize = sizeof(void*);
inline const char* text_slot(const unsigned char* bytes) {
  const char* text = nullptr;
  std::memcpy(&text, bytes, sizeof text);
  return text;
}
inline void set_text_slot(unsigned char* bytes, const char* text) {
  std::memcpy(bytes, &text, sizeof text);
}
template <class T>
T* pointer_slot(const unsigned char* bytes) {
  T* pointer = nullptr;
  std::memcpy(&pointer, bytes, sizeof pointer);
  return pointer;
}
template <class T>
void set_pointer_slot(unsigned char* bytes, T* pointer) {
  std::memcpy(bytes, &pointer, sizeof pointer);
}

// Bounded reading of a loaded image, with the byte order and string form marks.
struct ImageReader {
  const unsigned char* position;
  const unsigned char* end;
  bool reversed;
  bool old_strings;

  bool has(std::uint64_t size) const { return static_cast<std::uint64_t>(end - position) >= size; }
  bool skip(std::uint64_t size) {
    if (!has(size)) return false;
    position += size;
    return true;
  }
  bool u32(std::uint32_t& value) {
    if (!has(4)) return false;
    value = load_u32(position, reversed);
    position += 4;
    return true;
  }
};

// A stored string: null, or `length` characters at `characters`.
struct StoredString {
  bool null;
  const unsigned char* characters;
  std::uint64_t length;
};
bool read_string(ImageReader& reader, StoredString& text);
bool read_binary(ImageReader& reader, const unsigned char*& bytes, std::uint32_t& size);
// Skips the data of one field visit in the image (A nodes: their whole data).
bool skip_field(parcel_node* tree, const Field& field, ImageReader& reader);
// The walk of an A node's data: count, then every element.
bool skip_array(parcel_node* tree, parcel_node* node, ImageReader& reader);
// A reader over the loaded image from `data`.
ImageReader image_reader(parcel_node* tree, const unsigned char* data);
// Where the data section of the loaded image starts.
const unsigned char* data_section(parcel_node* tree);

// The A node of index i (counting from 1), or null.
parcel_node* array_at(parcel_node* tree, int index);
// What parcel_pack and parcel_unpack work on: the root for index 0, the A
// node of the index otherwise. Null, with "invalid index <i> to <operation>"
// through the tree's hooks (the default ones without a tree), for neither.
parcel_node* indexed_target(parcel_node* tree, int index, const char* operation);

// Releases what one packed element owns (texts, binary copies, nested records).
void release_element_contents(const parcel_hooks& hooks, parcel_node* node, unsigned char* bytes);
// Releases all elements of a record and empties it; the record stays.
void clear_array(const parcel_hooks& hooks, parcel_node* node, parcel_array_rec& record);
void parcel_free_atyp(const parcel_hooks& hooks, parcel_node* node, parcel_array_rec* record);
void free_binary(const parcel_hooks& hooks, parcel_bin* binary);

// Writes the whole image of a packed tree; false (after the fatal hook) only
// when the writer and the measured size disagree, which is an internal fault.
bool parcel_dump_to_mem(parcel_node* tree, unsigned char* destination, std::size_t size);
// The image size, or false after a fatal condition.
bool image_size(parcel_node* tree, std::uint64_t& size);

// The gatherer and the file mappings, reporting through the given hooks.
int gather_fd_blocking(const parcel_hooks& hooks, int descriptor, void** image,
                       std::size_t* length);
int mmap_output_file(const parcel_hooks& hooks, const char* name, std::size_t size, void** address);
int mmap_file(const parcel_hooks& hooks, const char* name, parcel_image* image);

// Sequential access to an argument list; a missing or mistyped argument sets
// `failed` and yields an empty value.
struct ArgumentCursor {
  std::span<const ParcelArgument> list;
  std::size_t next = 0;
  bool failed = false;

  const ParcelArgument* take();
  void* address();  // any pointer kind
  const char* text();
  std::int64_t number();
  std::size_t* size_out();
  void** address_out();
  parcel_partial** partial_out();
  parcel_callback callback();
};

}  // namespace velkor::parcel_detail

#pragma once
// The records of a parcel tree: the node that every operation walks, the
// root's data, A-group records with their packed elements, repeat records of
// structure arrays, the binary descriptor, and the mode and state bits.
// A tree and everything it owns come from the allocation hooks that were in
// force when it was mapped; `parcel_free` returns them.

#include <cstddef>
#include <cstdint>

#include "files/parcel_hooks.hpp"

namespace velkor {

enum class ParcelType : std::int32_t {
  PARCEL_TYPE_ROOT = 0,
  PARCEL_TYPE_INT32 = 1,
  PARCEL_TYPE_UINT32 = 2,
  PARCEL_TYPE_BYTE = 3,
  PARCEL_TYPE_STR = 4,
  PARCEL_TYPE_ARY = 5,
  PARCEL_TYPE_BIN = 6,
  PARCEL_TYPE_DOUBLE = 7,
  PARCEL_TYPE_INT64 = 8,
  PARCEL_TYPE_UINT64 = 9,
  PARCEL_TYPE_INT16 = 10,
  PARCEL_TYPE_UINT16 = 11,
  PARCEL_TYPE_POUND = 12,
};

// Modes of dump and load; some of them are also state bits in `flags`.
inline constexpr int PARCEL_FILE = 1;
inline constexpr int PARCEL_MEM = 2;
inline constexpr int PARCEL_PREALLOCD = 4;
inline constexpr int PARCEL_EXCESS_OK = 8;
inline constexpr int PARCEL_FD = 16;
inline constexpr int PARCEL_UFREE = 32;
inline constexpr int PARCEL_GETSIZE = 256;
inline constexpr int PARCEL_WRONLY = 512;
inline constexpr int PARCEL_RDONLY = 1024;
inline constexpr int PARCEL_XENDIAN = 2048;
inline constexpr int PARCEL_OLD_STRING_FMT = 4096;

// Bits of the image's flags byte.
inline constexpr unsigned char PARCEL_FL_BIGENDIAN = 1;
inline constexpr unsigned char PARCEL_FL_NULLSTRINGS = 2;

// Modes of parcel_gather.
inline constexpr int PARCEL_GATHER_BLOCKING = 1;
inline constexpr int PARCEL_GATHER_NONBLOCKING = 2;
inline constexpr int PARCEL_GATHER_MEM = 3;

// A binary block: the caller's descriptor, and the node's packed copy.
struct parcel_bin {
  void* addr;
  std::uint32_t sz;
};

struct parcel_node {
  ParcelType type;
  void* addr;        // the caller's variable (its first element); null for root, A and repeat nodes
  void* data;        // node buffer, text pointers, parcel_bin*, or the node's record
  std::int32_t num;  // element count, or the repeat count of a repeat node
  std::uint64_t ser_osz;  // root: head, format and counts; A node: bytes of its packed elements
  parcel_node* children;  // first child; its `prev` is the last child
  parcel_node* next;
  parcel_node* prev;
  parcel_node* parent;
};

// One packed element of an A group; `elem_size` bytes follow the link.
struct parcel_element {
  parcel_element* next;
};

struct parcel_array_rec {
  std::uint32_t count;  // packed so far; after a load, left to unpack
  std::size_t elem_size;
  parcel_element* first;
  parcel_element* last;
  const unsigned char*
      cursor;  // the next element in the loaded image; null until its parent is read
};

struct parcel_repeat_rec {
  std::size_t stride;  // bytes between two structures of the caller's array
  parcel_node* first_field;
  std::int32_t iteration;  // kept at 0: walks count repeats themselves
};

struct parcel_array_index {
  parcel_node* node;
  parcel_array_index* next;
};

struct parcel_image {
  std::int32_t fd;
  const unsigned char* text;
  std::size_t text_sz;
};

struct parcel_root_data {
  std::int32_t flags;
  parcel_array_index* arrays;
  parcel_image image;
  char* fmt;
  std::int32_t* pound_counts;
  std::int32_t num_pound_counts;
  std::size_t elem_size;  // one pass over the root's own nodes, laid out as an element
  parcel_hooks hooks;     // the table in force when the tree was mapped
};

// Bytes of an unfinished image kept between two gather calls of one stream.
struct parcel_partial {
  void* img;
  std::size_t len;
};

// Receives one complete image during a gather call; a negative result stops the gather.
using parcel_callback = int (*)(const void* image, std::size_t length, void* data);

}  // namespace velkor

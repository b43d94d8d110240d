#pragma once
// parcel: a map of typed variables (a format string and their addresses)
// turned into a self-describing byte image and back. parcel_map builds a tree
// over the variables; parcel_pack copies their values into it and parcel_dump
// writes the image (to memory, a file or a descriptor, or only its size);
// parcel_load checks an image against the tree and parcel_unpack copies the
// values back into the variables. Operations return 0 (or a count) on success
// and -1 on failure after a message through the hook table; a fatal condition,
// such as a failed allocation, ends only the operation in progress. Nothing
// is thrown. A tree is used by one thread at a time; distinct trees are
// independent.

#include <cstddef>
#include <cstdint>
#include <span>

#include "files/parcel_arguments.hpp"
#include "files/parcel_hooks.hpp"
#include "files/parcel_tree.hpp"

namespace velkor {

// The tree of `format`, bound to the variables and counts that follow it, or
// null after a message ("failed to parse %s\n" for a format outside the language).
parcel_node* parcel_map_va(const char* format, std::span<const ParcelArgument> arguments);

template <class... Arguments>
parcel_node* parcel_map(const char* format, Arguments... arguments) {
  const auto list = parcel_arguments(arguments...);
  return parcel_map_va(format, list);
}

// Index 0 copies the values of the root's own nodes; index i >= 1 packs one
// more element of the i-th A group.
int parcel_pack(parcel_node* tree, int index);

// Writes the image of a packed tree. Arguments by mode: PARCEL_FILE a file name;
// PARCEL_FD a descriptor; PARCEL_MEM | PARCEL_PREALLOCD a buffer and its size;
// PARCEL_MEM a void** and a std::size_t* for the new buffer (released through
// the free hook by the caller); PARCEL_GETSIZE a std::size_t*.
int parcel_dump_va(parcel_node* tree, int mode, std::span<const ParcelArgument> arguments);

template <class... Arguments>
int parcel_dump(parcel_node* tree, int mode, Arguments... arguments) {
  const auto list = parcel_arguments(arguments...);
  return parcel_dump_va(tree, mode, list);
}

// Attaches one checked image. Arguments by mode: PARCEL_FILE a file name;
// PARCEL_MEM the image and its buffer size (with PARCEL_EXCESS_OK the buffer may
// be longer; with PARCEL_UFREE the tree takes the buffer over); PARCEL_FD a descriptor.
int parcel_load_va(parcel_node* tree, int mode, std::span<const ParcelArgument> arguments);

template <class... Arguments>
int parcel_load(parcel_node* tree, int mode, Arguments... arguments) {
  const auto list = parcel_arguments(arguments...);
  return parcel_load_va(tree, mode, list);
}

// Index 0: writes the root's values into the variables, result 1. Index i >= 1:
// the next element of the i-th A group, result the number of elements left
// before the call (capped at INT32_MAX), 0 when none are left. Unpacked texts
// and binary blocks are new blocks from the malloc hook and belong to the
// caller; the pointers that the variables held before are not released. A
// pass either writes all of its variables or none. Failure: -1.
int parcel_unpack(parcel_node* tree, int index);

// Releases the tree with everything it owns, the loaded image too when it is a
// mapped file or an adopted buffer.
void parcel_free(parcel_node* tree);
// Returns a packed or loaded tree to the mapped state, keeping its map.
void parcel_free_keep_map(parcel_node* tree);

// The image size of a packed tree in bytes (0 after a fatal condition).
std::uint64_t parcel_ser_osz(parcel_node* tree);

// Checks the image named by the tree's `image` record; 0 or a code -1 to -11.
int parcel_sanity(parcel_node* tree, int excess_ok);
// The data bytes of the root's own nodes (node = root) or of an A group
// (data at its element count) in the loaded image; -1 when they pass its end.
int parcel_serlen(parcel_node* tree, parcel_node* node, const unsigned char* data,
                  std::uint64_t* length_out);

// Gathering whole images out of byte streams. parcel_gather forwards by mode:
// PARCEL_GATHER_BLOCKING (descriptor, void**, std::size_t*),
// PARCEL_GATHER_NONBLOCKING (descriptor, parcel_partial**, callback, data),
// PARCEL_GATHER_MEM (address, size, parcel_partial**, callback, data).
int parcel_gather_va(int mode, std::span<const ParcelArgument> arguments);

template <class... Arguments>
int parcel_gather(int mode, Arguments... arguments) {
  const auto list = parcel_arguments(arguments...);
  return parcel_gather_va(mode, list);
}

// One image read with blocking reads into a new block (released through the
// free hook by the caller): 1 stored, 0 input ended first, -1 read error or
// not an image, -2 longer than gather_max.
int parcel_gather_fd_blocking(int descriptor, void** image, std::size_t* length);
// Every complete image readable now goes to the callback: 1 no more data for
// now, 0 input ended, -1 read error, -2 over gather_max, -3 not an image,
// -4 stopped by the callback.
int parcel_fd_gather(int descriptor, parcel_partial** partial, parcel_callback callback,
                     void* data);
// The same over one block of memory: 1, -1 (out of memory), -2, -3 or -4.
int parcel_mem_gather(const void* address, std::size_t size, parcel_partial** partial,
                      parcel_callback callback, void* data);
// Releases a stream's unfinished bytes.
void parcel_partial_free(parcel_partial** partial);

// A new file of `size` bytes mapped writable: its descriptor, or -1.
int parcel_mmap_output_file(const char* name, std::size_t size, void** address);
// An existing file mapped read-only into `image`: 0, or -1.
int parcel_mmap_file(const char* name, parcel_image* image);

}  // namespace velkor

#pragma once
// Descriptor input and output and memory mappings of files, for the file and
// descriptor modes of the serialisation library. Every call that can fail
// returns 0 on success or the system's error number; nothing here writes a
// message, and a descriptor is the system's own small integer.

#include <cstddef>
#include <cstdint>

namespace velkor {

enum class MappingAccess { read_only, read_write };

// Paths are UTF-8. Opens an existing file for reading.
int open_for_reading(const char* path, int& descriptor);
// Opens a file for reading and writing, creating it (writable) or truncating it.
int open_for_rewriting(const char* path, int& descriptor);
int close_file(int descriptor);

int file_size(int descriptor, std::uint64_t& size);
int resize_file(int descriptor, std::uint64_t size);
// True only when the descriptor is open on a regular file.
bool is_regular_file(int descriptor);

// One call each: `count` receives the bytes moved (0 at the end of the input).
int read_file(int descriptor, void* buffer, std::size_t size, std::size_t& count);
int write_file(int descriptor, const void* data, std::size_t size, std::size_t& count);

// The whole file from offset 0: read-only mappings are private, read-write
// mappings are shared with the file. A flush of a read-write mapping of the
// file `descriptor` returns after the bytes are written to the file's
// storage, not merely handed to the system to write.
int map_file(int descriptor, std::size_t size, MappingAccess access, void*& address);
int unmap_file(void* address, std::size_t size);
int flush_mapping(int descriptor, void* address, std::size_t size);

// Errors after which the same call is simply repeated.
bool is_interrupted(int error);
bool is_would_block(int error);

struct ErrorText {
  char text[128];
};
// The system's text for an error number; safe on any thread.
ErrorText describe_error(int error);

}  // namespace velkor

// POSIX descriptors and mappings behind file_mapping.hpp.

#include "platform/file_mapping.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace velkor {

namespace {

// strerror_r comes in two shapes; either gives the text in the end.
[[maybe_unused]] const char* error_string(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_string(const char* result, const char*) { return result; }

}  // namespace

int open_for_reading(const char* path, int& descriptor) {
  descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  return descriptor < 0 ? errno : 0;
}

int open_for_rewriting(const char* path, int& descriptor) {
  descriptor = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return descriptor < 0 ? errno : 0;
}

int close_file(int descriptor) { return ::close(descriptor) != 0 ? errno : 0; }

int file_size(int descriptor, std::uint64_t& size) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return errno;
  size = static_cast<std::uint64_t>(status.st_size);
  return 0;
}

int resize_file(int descriptor, std::uint64_t size) {
  return ::ftruncate(descriptor, static_cast<off_t>(size)) != 0 ? errno : 0;
}

bool is_regular_file(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

int read_file(int descriptor, void* buffer, std::size_t size, std::size_t& count) {
  const ssize_t result = ::read(descriptor, buffer, size);
  count = result > 0 ? static_cast<std::size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int write_file(int descriptor, const void* data, std::size_t size, std::size_t& count) {
  const ssize_t result = ::write(descriptor, data, size);
  count = result > 0 ? static_cast<std::size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int map_file(int descriptor, std::size_t size, MappingAccess access, void*& address) {
  const bool writable = access == MappingAccess::read_write;
  void* mapping = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         writable ? MAP_SHARED : MAP_PRIVATE, descriptor, 0);
  if (mapping == MAP_FAILED) {
    address = nullptr;
    return errno;
  }
  address = mapping;
  return 0;
}

int unmap_file(void* address, std::size_t size) { return ::munmap(address, size) != 0 ? errno : 0; }

// A synchronous msync returns once the pages have reached the file's
// storage, as fsync would; the descriptor is not needed for it.
int flush_mapping(int, void* address, std::size_t size) {
  return ::msync(address, size, MS_SYNC) != 0 ? errno : 0;
}

bool is_interrupted(int error) { return error == EINTR; }

bool is_would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

ErrorText describe_error(int error) {
  ErrorText result{};
  char buffer[sizeof result.text] = {};
  const char* text = error_string(::strerror_r(error, buffer, sizeof buffer), buffer);
  std::strncpy(result.text, text, sizeof result.text - 1);
  return result;
}

}  // namespace velkor

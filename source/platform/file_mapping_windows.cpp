// C runtime descriptors and Windows file mappings behind file_mapping.hpp.
// Descriptors are opened in binary mode: an image passes byte for byte. A
// mapping is a file-mapping object over the descriptor's file with one view
// of it from offset 0; the mapping object is closed at once, since the view
// keeps it alive. Failed Windows calls are turned into errno values.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/file_mapping.hpp"
#include "platform/wide_text_windows.hpp"

namespace velkor {

namespace {

// A single read or write moves at most this much; callers loop.
constexpr std::size_t TransferLimit = INT_MAX;

int mappingError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EINVAL;
  }
}

int viewError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EINVAL;
  }
}

}  // namespace

// Paths are UTF-8 and go to the system as UTF-16.
int open_for_reading(const char* path, int& descriptor) {
  descriptor = -1;
  const WideText wide(path);
  if (!wide.text()) return wide.error();
  descriptor = ::_wopen(wide.text(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return descriptor < 0 ? errno : 0;
}

int open_for_rewriting(const char* path, int& descriptor) {
  descriptor = -1;
  const WideText wide(path);
  if (!wide.text()) return wide.error();
  descriptor = ::_wopen(wide.text(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  return descriptor < 0 ? errno : 0;
}

int close_file(int descriptor) { return ::_close(descriptor) != 0 ? errno : 0; }

int file_size(int descriptor, std::uint64_t& size) {
  struct _stati64 status {};
  if (::_fstati64(descriptor, &status) != 0) return errno;
  size = static_cast<std::uint64_t>(status.st_size);
  return 0;
}

int resize_file(int descriptor, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(LLONG_MAX)) return EINVAL;
  return ::_chsize_s(descriptor, static_cast<long long>(size));
}

bool is_regular_file(int descriptor) {
  struct _stati64 status {};
  return ::_fstati64(descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

int read_file(int descriptor, void* buffer, std::size_t size, std::size_t& count) {
  const int result = ::_read(descriptor, buffer,
                             static_cast<unsigned>(size < TransferLimit ? size : TransferLimit));
  count = result > 0 ? static_cast<std::size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int write_file(int descriptor, const void* data, std::size_t size, std::size_t& count) {
  const int result = ::_write(descriptor, data,
                              static_cast<unsigned>(size < TransferLimit ? size : TransferLimit));
  count = result > 0 ? static_cast<std::size_t>(result) : 0;
  return result < 0 ? errno : 0;
}

int map_file(int descriptor, std::size_t size, MappingAccess access, void*& address) {
  address = nullptr;
  const bool writable = access == MappingAccess::read_write;
  // The C library hands out the system's handle as an integer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (file == INVALID_HANDLE_VALUE) return EBADF;
  // A mapping of no bytes has no view; the same request fails on POSIX.
  if (size == 0) return EINVAL;
  // The whole size, high part included: a mapping may be longer than 4 GiB.
  const auto wide = static_cast<std::uint64_t>(size);
  HANDLE mapping =
      CreateFileMappingA(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                         static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide), nullptr);
  if (!mapping) return mappingError(GetLastError());
  void* view = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, size);
  const DWORD error = view ? ERROR_SUCCESS : GetLastError();
  CloseHandle(mapping);
  if (!view) return viewError(error);
  address = view;
  return 0;
}

int unmap_file(void* address, std::size_t) { return UnmapViewOfFile(address) ? 0 : EINVAL; }

// FlushViewOfFile starts the writing of the view's changed pages and returns
// without waiting for it; FlushFileBuffers on the file then waits until they
// and the file's own buffers are on its storage.
int flush_mapping(int descriptor, void* address, std::size_t size) {
  if (!FlushViewOfFile(address, size)) return GetLastError() == ERROR_WRITE_FAULT ? EIO : EINVAL;
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (file == INVALID_HANDLE_VALUE) return EBADF;
  if (FlushFileBuffers(file)) return 0;
  return GetLastError() == ERROR_INVALID_HANDLE ? EBADF : EIO;
}

bool is_interrupted(int error) { return error == EINTR; }

bool is_would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

ErrorText describe_error(int error) {
  ErrorText result{};
  // The C library keeps the text per thread.
  const char* text = ::strerror(error);
  std::strncpy(result.text, text ? text : "Unknown error", sizeof result.text - 1);
  return result;
}

}  // namespace velkor

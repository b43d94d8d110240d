// The file modes: a new file mapped for writing an image, an existing one mapped for reading.

#include "files/parcel_detail.hpp"
#include "platform/file_mapping.hpp"

namespace velkor {

namespace parcel_detail {

// On success the caller owns both the returned descriptor and the mapping, and must unmap and
// close them. On failure -1 is returned, address is not set and nothing stays open.
int mmap_output_file(const parcel_hooks& hooks, const char* name, std::size_t size,
                     void** address) {
  int descriptor = -1;
  if (const int error = open_for_rewriting(name, descriptor); error != 0) {
    hooks.oops("Couldn't open file %s: %s\n", name, describe_error(error).text);
    return -1;
  }
  void* mapping = nullptr;
  if (const int error = map_file(descriptor, size, MappingAccess::read_write, mapping);
      error != 0) {
    hooks.oops("Failed to mmap %s: %s\n", name, describe_error(error).text);
    close_file(descriptor);
    return -1;
  }
  // The file gets its final length here, before the address is handed out, so nothing is stored
  // through the mapping while the file is still shorter than the image.
  if (const int error = resize_file(descriptor, size); error != 0) {
    hooks.oops("ftruncate failed: %s\n", describe_error(error).text);
    unmap_file(mapping, size);
    close_file(descriptor);
    return -1;
  }
  *address = mapping;
  return descriptor;
}

// The image is usable only when 0 is returned. Its descriptor then stays open along with the
// mapping, and for a loaded tree release_image gives both back.
int mmap_file(const parcel_hooks& hooks, const char* name, parcel_image* image) {
  int descriptor = -1;
  if (const int error = open_for_reading(name, descriptor); error != 0) {
    hooks.oops("Couldn't open file %s: %s\n", name, describe_error(error).text);
    return -1;
  }
  image->fd = descriptor;
  std::uint64_t size = 0;
  if (const int error = file_size(descriptor, size); error != 0) {
    // The error code is held in a local, so closing first does not disturb the message that
    // follows.
    close_file(descriptor);
    hooks.oops("Couldn't stat file %s: %s\n", name, describe_error(error).text);
    return -1;
  }
  void* mapping = nullptr;
  if (const int error =
          map_file(descriptor, static_cast<std::size_t>(size), MappingAccess::read_only, mapping);
      error != 0) {
    close_file(descriptor);
    hooks.oops("Failed to mmap %s: %s\n", name, describe_error(error).text);
    return -1;
  }
  image->text = static_cast<const unsigned char*>(mapping);
  image->text_sz = static_cast<std::size_t>(size);
  return 0;
}

}  // namespace parcel_detail

// Uses the global hooks, as there is no tree to take them from. A null argument gives -1 without a
// message.
int parcel_mmap_output_file(const char* name, std::size_t size, void** address) {
  if (name == nullptr || address == nullptr) return -1;
  return parcel_detail::mmap_output_file(parcel_hook(), name, size, address);
}

int parcel_mmap_file(const char* name, parcel_image* image) {
  if (name == nullptr || image == nullptr) return -1;
  return parcel_detail::mmap_file(parcel_hook(), name, image);
}

}  // namespace velkor

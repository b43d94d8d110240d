// parcel_dump: the image of a packed tree, its size, and where it goes.

#include <bit>
#include <cstring>

#include "files/parcel_detail.hpp"
#include "platform/file_mapping.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

// Writes into a buffer of exactly the image's size; running past its end
// would mean that size and writer disagree, and is refused.
struct ImageWriter {
  // The next byte to write. It moves only when a put succeeds, so after a clean run it equals end.
  unsigned char* position;
  unsigned char* end;
  // Once false it stays false, and later puts do nothing. Callers can therefore chain writes and
  // check once at the end.
  bool fits = true;

  // The room left is compared before anything is copied, so a refused block leaves the buffer
  // untouched rather than half written. With 3 bytes left, a put of 4 writes none and clears fits.
  void put(const void* source, std::size_t size) {
    if (!fits || static_cast<std::size_t>(end - position) < size) {
      fits = false;
      return;
    }
    if (size != 0) std::memcpy(position, source, size);
    position += size;
  }
  void u32(std::uint32_t value) {
    unsigned char bytes[4];
    store_u32(bytes, value);
    put(bytes, sizeof bytes);
  }
  // The length word counts one more than the characters so that a null text and an empty one stay
  // apart: null writes 0, "" writes 1, and "abc" writes 4 followed by three characters, 7 bytes in
  // all. The terminating NUL itself is not written.
  void text(const char* characters) {
    if (characters == nullptr) {
      u32(0);
      return;
    }
    const std::size_t length = std::strlen(characters);
    u32(static_cast<std::uint32_t>(length + 1));
    put(characters, length);
  }
  // A null block and a block of size 0 both come out as a length word of 0. Either way this takes
  // 4 bytes plus the payload, which is what image_size adds for a binary field.
  void binary(const parcel_bin* block) {
    if (block == nullptr) {
      u32(0);
      return;
    }
    u32(block->sz);
    put(block->addr, block->sz);
  }
};

void parcel_dump_atyp(parcel_node* node, const parcel_array_rec* record, ImageWriter& writer);

// Walks the fields of an array node in step with one element's packed bytes. Each branch must move
// the position by exactly the width of its slot, because the next field is read from wherever this
// one stops.
void write_element(parcel_node* node, const unsigned char* bytes, ImageWriter& writer) {
  for_each_field(node, [&](const Field& field) {
    const parcel_node* child = field.node;
    if (is_scalar(child->type)) {
      // Repeated scalars lie side by side in the element, so one copy takes them all: a 4-byte
      // type with num 3 moves 12 bytes.
      const std::size_t size = std::size_t{type_info(child->type).size} * child->num;
      writer.put(bytes, size);
      bytes += size;
    } else if (child->type == ParcelType::PARCEL_TYPE_STR) {
      for (std::int32_t k = 0; k < child->num; ++k, bytes += sizeof(char*))
        writer.text(text_slot(bytes));
    } else {
      if (child->type == ParcelType::PARCEL_TYPE_BIN) {
        writer.binary(pointer_slot<parcel_bin>(bytes));
      } else {
        // A slot of any other type holds a pointer to the nested array's own record, so this
        // recurses once for each level of array nesting.
        parcel_dump_atyp(field.node, pointer_slot<parcel_array_rec>(bytes), writer);
      }
      bytes += sizeof(void*);
    }
    return writer.fits;
  });
}

// Writes the element count and then the elements in list order. A missing record is written as a
// count of 0, just like an empty array.
void parcel_dump_atyp(parcel_node* node, const parcel_array_rec* record, ImageWriter& writer) {
  if (record == nullptr) {
    writer.u32(0);
    return;
  }
  writer.u32(record->count);
  for (const parcel_element* element = record->first; element != nullptr && writer.fits;
       element = element->next) {
    // The packed field bytes start directly behind the element header, which is where element + 1
    // points.
    write_element(node, reinterpret_cast<const unsigned char*>(element + 1), writer);
  }
}

// Top-level values come from each node's data rather than from element slots. The order of types
// and the encoding must match what image_size counts, or parcel_dump_to_mem rejects the result.
void write_root(parcel_node* tree, ImageWriter& writer) {
  for_each_field(tree, [&](const Field& field) {
    parcel_node* node = field.node;
    const std::size_t element = type_info(node->type).size;
    if (is_scalar(node->type)) {
      // The field's first index is counted in values, not bytes, so it is scaled by the value
      // size: index 3 of a 4-byte type starts 12 bytes in.
      writer.put(static_cast<const unsigned char*>(node->data) + field.first() * element,
                 element * node->num);
    } else if (node->type == ParcelType::PARCEL_TYPE_STR) {
      char* const* texts = static_cast<char* const*>(node->data) + field.first();
      for (std::int32_t k = 0; k < node->num; ++k) writer.text(texts[k]);
    } else if (node->type == ParcelType::PARCEL_TYPE_BIN) {
      writer.binary(static_cast<const parcel_bin*>(node->data));
    } else {
      parcel_dump_atyp(node, &array_of(node), writer);
    }
    return writer.fits;
  });
}

int wrong_arguments(const parcel_hooks& hooks, int mode) {
  hooks.oops("parcel_dump: wrong arguments for mode %d\n", mode);
  return -1;
}

// Writes the image straight into a mapping of the output file. From here on the mapping and the
// descriptor belong to this function, and both are given up on success and failure alike.
int dump_file(parcel_node* tree, const char* name, std::size_t size) {
  const parcel_hooks& hooks = root_data(tree).hooks;
  void* mapping = nullptr;
  // A negative descriptor means the helper has already reported the error and undone its own
  // steps, so nothing is left to release.
  const int descriptor = mmap_output_file(hooks, name, size, &mapping);
  if (descriptor < 0) return -1;
  // An image that is incomplete, or may not have reached the file, is a failed dump.
  int result = parcel_dump_to_mem(tree, static_cast<unsigned char*>(mapping), size) ? 0 : -1;
  if (const int error = flush_mapping(descriptor, mapping, size); error != 0) {
    hooks.oops("msync failed on fd %d: %s\n", descriptor, describe_error(error).text);
    result = -1;
  }
  // The flush above has already decided whether the data arrived, so a failed unmap is reported
  // but does not change the result.
  if (const int error = unmap_file(mapping, size); error != 0)
    hooks.oops("munmap failed on fd %d: %s\n", descriptor, describe_error(error).text);
  close_file(descriptor);
  return result;
}

// Cuts a regular file back by what a failed dump wrote into it.
void rewind_file(const parcel_hooks& hooks, int descriptor, std::size_t written) {
  if (!is_regular_file(descriptor)) return;
  std::uint64_t size = 0;
  int error = file_size(descriptor, size);
  // The new length is clamped at 0 so the unsigned subtraction cannot wrap. A file of 500 bytes
  // with 200 written by the dump goes back to 300.
  if (error == 0) error = resize_file(descriptor, size > written ? size - written : 0);
  if (error != 0) hooks.oops("can't rewind: %s\n", describe_error(error).text);
}

// Builds the whole image in memory first, so that an image that fails to build puts no byte on the
// descriptor.
int dump_descriptor(parcel_node* tree, int descriptor, std::size_t size) {
  const parcel_hooks& hooks = root_data(tree).hooks;
  auto* staging = static_cast<unsigned char*>(allocate(hooks, size));
  if (staging == nullptr) return -1;
  if (!parcel_dump_to_mem(tree, staging, size)) {
    release(hooks, staging);
    return -1;
  }
  std::size_t written = 0;
  while (written < size) {
    std::size_t count = 0;
    // A write may take fewer bytes than offered, so each round continues from what has been
    // accepted: of 100 bytes, if 60 go out first, the next call offers the 40 at offset 60.
    const int error = write_file(descriptor, staging + written, size - written, count);
    // An interrupted or would-block write is simply tried again, so the call does not return until
    // everything is out or another error occurs, even on a nonblocking descriptor.
    if (error != 0 && (is_interrupted(error) || is_would_block(error))) continue;
    // A write that reports no error but takes no bytes counts as a failure, since repeating it
    // could loop forever.
    if (error != 0 || count == 0) {
      hooks.oops("error writing to fd %d: %s\n", descriptor,
                 error != 0 ? describe_error(error).text : "no bytes written");
      release(hooks, staging);
      rewind_file(hooks, descriptor, written);
      return -1;
    }
    written += count;
  }
  release(hooks, staging);
  return 0;
}

// With PARCEL_PREALLOCD the arguments are a buffer and its capacity, and the caller keeps
// ownership. Otherwise they are two output pointers, and the caller receives a block obtained
// through the tree's hooks. Those outputs are set only after the image is complete.
int dump_memory(parcel_node* tree, int mode, ArgumentCursor& arguments, std::size_t size) {
  const parcel_hooks& hooks = root_data(tree).hooks;
  if ((mode & PARCEL_PREALLOCD) != 0) {
    auto* buffer = static_cast<unsigned char*>(arguments.address());
    const std::int64_t capacity = arguments.number();
    if (arguments.failed || buffer == nullptr) return wrong_arguments(hooks, mode);
    // The sign is checked first, because a negative capacity cast to unsigned would look like a
    // huge buffer.
    if (capacity < 0 || static_cast<std::uint64_t>(capacity) < size) {
      // The message prints an int, so a larger need is capped: 3000000000 bytes is shown as
      // 2147483647.
      hooks.oops("parcel_dump: buffer too small, need %d bytes\n",
                 static_cast<int>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size));
      return -1;
    }
    return parcel_dump_to_mem(tree, buffer, size) ? 0 : -1;
  }
  void** address = arguments.address_out();
  std::size_t* length = arguments.size_out();
  if (arguments.failed || address == nullptr || length == nullptr)
    return wrong_arguments(hooks, mode);
  auto* buffer = static_cast<unsigned char*>(allocate(hooks, size));
  if (buffer == nullptr) return -1;
  if (!parcel_dump_to_mem(tree, buffer, size)) {
    release(hooks, buffer);
    return -1;
  }
  *address = buffer;
  *length = size;
  return 0;
}

}  // namespace

namespace parcel_detail {

// Computes the size without writing anything. The root's ser_osz has to cover everything ahead of
// the values, and the walk adds the top-level values to it. The sum is kept in 64 bits so that
// parcel_dump_va can compare it with the limit before narrowing.
bool image_size(parcel_node* tree, std::uint64_t& size) {
  if (!is_root(tree)) {
    parcel_hook().fatal("internal error: parcel_ser_osz on non-root node\n");
    return false;
  }
  size = tree->ser_osz;
  for_each_field(tree, [&](const Field& field) {
    const parcel_node* node = field.node;
    if (is_scalar(node->type)) {
      size += std::uint64_t{type_info(node->type).size} * static_cast<std::uint64_t>(node->num);
    } else if (node->type == ParcelType::PARCEL_TYPE_STR) {
      char* const* texts = static_cast<char* const*>(node->data) + field.first();
      for (std::int32_t k = 0; k < node->num; ++k) size += string_image_size(texts[k]);
    } else if (node->type == ParcelType::PARCEL_TYPE_BIN) {
      const auto* block = static_cast<const parcel_bin*>(node->data);
      // The 4 is the length word, which is written even when there is no block.
      size += 4 + (block != nullptr ? block->sz : 0u);
    } else {
      // The 4 is the element count, and the node's ser_osz stands for the contents of its
      // elements, so the elements are not walked here.
      size += 4 + node->ser_osz;
    }
    return true;
  });
  return true;
}

// Lays out the magic, the flags byte, the total length, the format with its NUL, the pound counts
// and then the values. The size must be the one image_size gave for the tree in its present state,
// because both a short and a long result are refused.
bool parcel_dump_to_mem(parcel_node* tree, unsigned char* destination, std::size_t size) {
  const parcel_root_data& root = root_data(tree);
  ImageWriter writer{destination, destination + size};
  unsigned char flags = 0;
  if (std::strchr(root.fmt, 's') != nullptr) flags |= PARCEL_FL_NULLSTRINGS;
  // Values are written in the machine's order, and the flags byte says which it is.
  if constexpr (std::endian::native == std::endian::big) flags |= PARCEL_FL_BIGENDIAN;
  writer.put(magic, sizeof magic);
  writer.put(&flags, 1);
  // This length covers the whole image including the head. The gatherers rely on that to find
  // where one image ends and the next begins.
  writer.u32(static_cast<std::uint32_t>(size));
  writer.put(root.fmt, std::strlen(root.fmt) + 1);
  for (std::int32_t k = 0; k < root.num_pound_counts; ++k)
    writer.u32(static_cast<std::uint32_t>(root.pound_counts[k]));
  write_root(tree, writer);
  // Both tests are needed: fits catches an image longer than size, and the position check catches
  // one that ends early.
  if (writer.fits && writer.position == writer.end) return true;
  root.hooks.fatal("internal error: parcel image size mismatch\n");
  return false;
}

}  // namespace parcel_detail

// A result of 0 means the node is not a root.
std::uint64_t parcel_ser_osz(parcel_node* tree) {
  std::uint64_t size = 0;
  return image_size(tree, size) ? size : 0;
}

namespace {

// Only a packed root has an image to write; anything else is refused with
// its reason.
bool dumpable(parcel_node* tree) {
  if (!is_root(tree)) {
    parcel_hook().oops("error: parcel_dump of a node that is not a root\n");
    return false;
  }
  const parcel_root_data& root = root_data(tree);
  if ((root.flags & PARCEL_RDONLY) != 0) {
    root.hooks.oops("error: parcel_dump called for a loaded parcel\n");
    return false;
  }
  // A tree returned to the mapped state by parcel_free_keep_map has its flags cleared, so it is
  // refused here as well.
  if ((root.flags & PARCEL_WRONLY) == 0) {
    root.hooks.oops("error: parcel_dump called for a parcel that was never packed\n");
    return false;
  }
  return true;
}

}  // namespace

// Modes are tested in the order file, descriptor, memory, size only, and the first matching bit
// decides how the argument list is read. The size is worked out before any argument is taken, so a
// tree that cannot be dumped fails alike in all modes.
int parcel_dump_va(parcel_node* tree, int mode, std::span<const ParcelArgument> list) {
  if (!dumpable(tree)) return -1;
  const parcel_hooks& hooks = root_data(tree).hooks;
  std::uint64_t size = 0;
  if (!image_size(tree, size)) return -1;
  // This must come before the size is narrowed, since the length field in the image head has only
  // 32 bits.
  if (size > size_limit) {
    hooks.oops("parcel_dump: image of %llu bytes exceeds the 32-bit length field\n",
               static_cast<unsigned long long>(size));
    return -1;
  }
  const auto bytes = static_cast<std::size_t>(size);
  ArgumentCursor arguments{list};
  if ((mode & PARCEL_FILE) != 0) {
    const char* name = arguments.text();
    if (arguments.failed || name == nullptr) return wrong_arguments(hooks, mode);
    return dump_file(tree, name, bytes);
  }
  if ((mode & PARCEL_FD) != 0) {
    const std::int64_t descriptor = arguments.number();
    // The argument arrives as a 64-bit number, so its range is checked before the cast to int
    // could change its value.
    if (arguments.failed || descriptor < 0 || descriptor > 0x7FFFFFFF)
      return wrong_arguments(hooks, mode);
    return dump_descriptor(tree, static_cast<int>(descriptor), bytes);
  }
  if ((mode & PARCEL_MEM) != 0) return dump_memory(tree, mode, arguments, bytes);
  if ((mode & PARCEL_GETSIZE) != 0) {
    std::size_t* length = arguments.size_out();
    if (arguments.failed || length == nullptr) return wrong_arguments(hooks, mode);
    *length = bytes;
    return 0;
  }
  hooks.oops("unsupported parcel_dump mode %d\n", mode);
  return -1;
}

}  // namespace velkor

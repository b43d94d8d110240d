// parcel_load: an image from memory, a file or a descriptor, checked and attached.

#include "files/parcel_detail.hpp"
#include "platform/file_mapping.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

// Brings an image into a mapped tree from one of three sources. parcel_load_va validates the mode
// and arguments, clears what the tree held, and picks load_file, load_memory or load_descriptor;
// the last gathers a block and goes on through load_memory. Both remaining paths meet in
// attach_checked, which runs parcel_sanity and only then lets unpackA0 set up the root-level
// arrays. A failed check is reported through the tree's own hooks, naming the file if there is
// one.
void report_check(const parcel_hooks& hooks, int code, const char* file) {
  if (file == nullptr) {
    hooks.oops(code == -6 ? "format signature mismatch\n" : "not a valid parcel file\n");
  } else if (code == -6) {
    hooks.oops("%s: format signature mismatch\n", file);
  } else if (code == -7) {
    hooks.oops("%s: array lengths mismatch\n", file);
  } else {
    hooks.oops("%s: not a valid parcel file\n", file);
  }
}

// Sets the element count and cursor of every root-level A node.
bool unpackA0(parcel_node* tree) {
  ImageReader reader = image_reader(tree, data_section(tree));
  const bool walked = for_each_field(tree, [&](const Field& field) {
    if (field.node->type != ParcelType::PARCEL_TYPE_ARY) return skip_field(tree, field, reader);
    parcel_array_rec& record = array_of(field.node);
    // The count is read through a copy, since skip_array reads the same four bytes again from
    // `reader`.
    ImageReader count = reader;
    if (!count.u32(record.count)) return false;
    record.cursor = count.position;
    return skip_array(tree, field.node, reader);
  });
  // parcel_sanity has already walked these bytes with the same tree, so a failure here means the
  // two walks disagree.
  if (!walked) root_data(tree).hooks.fatal("internal error in unpackA0\n");
  return walked;
}

// Requires `root.image` to be set. On failure the image stays attached, and the caller must clear
// the tree.
int attach_checked(parcel_node* tree, int source_flags, const char* file, int excess_ok) {
  parcel_root_data& root = root_data(tree);
  if (const int code = parcel_sanity(tree, excess_ok); code != 0) {
    report_check(root.hooks, code, file);
    return code;
  }
  // Of the old flags only the two that parcel_sanity has just derived from the image survive.
  root.flags =
      (root.flags & (PARCEL_XENDIAN | PARCEL_OLD_STRING_FMT)) | source_flags | PARCEL_RDONLY;
  return unpackA0(tree) ? 0 : -1;
}

int load_file(parcel_node* tree, const char* name, int excess_ok) {
  parcel_root_data& root = root_data(tree);
  if (mmap_file(root.hooks, name, &root.image) != 0) {
    root.hooks.oops("parcel_load failed for file %s\n", name);
    root.image = parcel_image{-1, nullptr, 0};
    return -1;
  }
  // Until the check passes the mapping is released like that of a loaded file.
  root.flags = PARCEL_FILE | PARCEL_RDONLY;
  if (attach_checked(tree, PARCEL_FILE, name, excess_ok) != 0) {
    parcel_free_keep_map(tree);
    return -1;
  }
  return 0;
}

int load_memory(parcel_node* tree, const void* address, std::size_t size, int mode) {
  parcel_root_data& root = root_data(tree);
  // A null address is a buffer of nothing.
  root.image =
      parcel_image{-1, static_cast<const unsigned char*>(address), address != nullptr ? size : 0};
  if (attach_checked(tree, PARCEL_MEM, nullptr, mode & PARCEL_EXCESS_OK) != 0) {
    parcel_free_keep_map(tree);
    return -1;
  }
  // The tree adopts the buffer only once it is accepted.
  if ((mode & PARCEL_UFREE) != 0) root.flags |= PARCEL_UFREE;
  return 0;
}

int load_descriptor(parcel_node* tree, int descriptor) {
  const parcel_hooks& hooks = root_data(tree).hooks;
  void* block = nullptr;
  std::size_t length = 0;
  if (gather_fd_blocking(hooks, descriptor, &block, &length) <= 0) return -1;
  // PARCEL_UFREE is set only on success, so after a refusal the gathered block still belongs to
  // this function and is released here. No excess flag is passed: the block must be exactly one
  // image.
  if (load_memory(tree, block, length, PARCEL_MEM | PARCEL_UFREE) != 0) {
    release(hooks, block);
    return -1;
  }
  return 0;
}

}  // namespace

// If several source bits are set, PARCEL_FILE wins over PARCEL_MEM, and that over PARCEL_FD.
int parcel_load_va(parcel_node* tree, int mode, std::span<const ParcelArgument> list) {
  const parcel_hooks& hooks = is_root(tree) ? root_data(tree).hooks : parcel_hook();
  if ((mode & (PARCEL_FILE | PARCEL_MEM | PARCEL_FD)) == 0) {
    hooks.oops("unsupported parcel_load mode %d\n", mode);
    return -1;
  }
  if (!is_root(tree)) {
    hooks.oops("error: parcel_load to non-root node\n");
    return -1;
  }
  ArgumentCursor arguments{list};
  const char* name = nullptr;
  const void* address = nullptr;
  std::int64_t size = 0;
  std::int64_t descriptor = -1;
  if ((mode & PARCEL_FILE) != 0) {
    name = arguments.text();
    arguments.failed = arguments.failed || name == nullptr;
  } else if ((mode & PARCEL_MEM) != 0) {
    address = arguments.address();
    size = arguments.number();
    arguments.failed = arguments.failed || size < 0;
  } else {
    descriptor = arguments.number();
    // The upper bound keeps the later cast to int from changing the value.
    arguments.failed = arguments.failed || descriptor < 0 || descriptor > 0x7FFFFFFF;
  }
  if (arguments.failed) {
    hooks.oops("parcel_load: wrong arguments for mode %d\n", mode);
    return -1;
  }
  parcel_root_data& root = root_data(tree);
  // Earlier contents, packed or loaded, are dropped only after the arguments have passed, so a
  // call with wrong arguments leaves the tree as it was.
  if ((root.flags & (PARCEL_WRONLY | PARCEL_RDONLY)) != 0) parcel_free_keep_map(tree);
  if ((mode & PARCEL_FILE) != 0) return load_file(tree, name, mode & PARCEL_EXCESS_OK);
  if ((mode & PARCEL_MEM) != 0)
    return load_memory(tree, address, static_cast<std::size_t>(size), mode);
  return load_descriptor(tree, static_cast<int>(descriptor));
}

}  // namespace velkor

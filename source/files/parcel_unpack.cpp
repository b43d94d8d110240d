// parcel_unpack: the loaded image's values written into the caller's variables.
//
// A pass reads the image twice: first it copies every text and binary block
// into new blocks, then it writes all variables. A failed allocation in the
// first reading releases what it made and writes nothing.

#include <cstring>

#include "files/parcel_detail.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

enum class Stop { none, outside, fatal };

std::size_t count_blocks(parcel_node* node) {
  std::size_t blocks = 0;
  for_each_field(node, [&](const Field& field) {
    if (field.node->type == ParcelType::PARCEL_TYPE_STR) blocks += field.node->num;
    if (field.node->type == ParcelType::PARCEL_TYPE_BIN) ++blocks;
    return true;
  });
  return blocks;
}

void* copy_block(const parcel_hooks& hooks, const unsigned char* bytes, std::uint64_t size,
                 bool terminated) {
  auto* block = static_cast<unsigned char*>(
      allocate(hooks, static_cast<std::size_t>(size) + (terminated ? 1 : 0)));
  if (block != nullptr && size != 0) std::memcpy(block, bytes, static_cast<std::size_t>(size));
  return block;
}

// The blocks of one pass, one slot for each text and binary field in the
// order of the walk. Both readings walk the same fields, so the slots never
// run out; a walk that found more would stop rather than write past them.
struct StagedBlocks {
  void** slots;
  std::size_t count;
  std::size_t next = 0;
  bool put(void* block) {
    if (next >= count) return false;
    slots[next++] = block;
    return true;
  }
  void* take() { return next < count ? slots[next++] : nullptr; }
};

// First reading: every text and binary block of the pass, copied into `blocks`.
Stop stage_blocks(parcel_node* tree, parcel_node* target, ImageReader reader, StagedBlocks blocks) {
  const parcel_hooks& hooks = root_data(tree).hooks;
  Stop stop = Stop::none;
  for_each_field(target, [&](const Field& field) {
    parcel_node* node = field.node;
    if (node->type == ParcelType::PARCEL_TYPE_STR) {
      for (std::int32_t k = 0; k < node->num; ++k) {
        StoredString text{};
        if (!read_string(reader, text)) return (stop = Stop::outside), false;
        void* block = text.null ? nullptr : copy_block(hooks, text.characters, text.length, true);
        if (!blocks.put(block)) return (stop = Stop::outside), false;
        if (!text.null && block == nullptr) return (stop = Stop::fatal), false;
      }
      return true;
    }
    if (node->type == ParcelType::PARCEL_TYPE_BIN) {
      const unsigned char* bytes = nullptr;
      std::uint32_t size = 0;
      if (!read_binary(reader, bytes, size)) return (stop = Stop::outside), false;
      void* block = size == 0 ? nullptr : copy_block(hooks, bytes, size, false);
      if (!blocks.put(block)) return (stop = Stop::outside), false;
      if (size != 0 && block == nullptr) return (stop = Stop::fatal), false;
      return true;
    }
    if (!skip_field(tree, field, reader)) return (stop = Stop::outside), false;
    return true;
  });
  return stop;
}

// Second reading: the variables receive the values and the staged blocks.
ImageReader commit(parcel_node* tree, parcel_node* target, ImageReader reader,
                   StagedBlocks blocks) {
  for_each_field(target, [&](const Field& field) {
    parcel_node* node = field.node;
    if (is_scalar(node->type)) {
      const std::size_t element = type_info(node->type).size;
      const std::size_t size = element * node->num;
      if (!reader.has(size)) return false;
      std::memcpy(field.address, reader.position, size);
      if (reader.reversed && element > 1) {
        for (std::size_t at = 0; at < size; at += element)
          reverse_bytes(field.address + at, element);
      }
      return reader.skip(size);
    }
    switch (node->type) {
      case ParcelType::PARCEL_TYPE_STR:
        for (std::int32_t k = 0; k < node->num; ++k) {
          StoredString text{};
          read_string(reader, text);
          set_text_slot(field.address + k * sizeof(char*), static_cast<char*>(blocks.take()));
        }
        return true;
      case ParcelType::PARCEL_TYPE_BIN: {
        const unsigned char* bytes = nullptr;
        parcel_bin block{nullptr, 0};
        read_binary(reader, bytes, block.sz);
        block.addr = blocks.take();
        std::memcpy(field.address, &block, sizeof block);
        return true;
      }
      default: {
        // A nested group is read element by element through its own index.
        parcel_array_rec& record = array_of(node);
        ImageReader count = reader;
        count.u32(record.count);
        record.cursor = count.position;
        return skip_array(tree, node, reader);
      }
    }
  });
  return reader;
}

void release_blocks(const parcel_hooks& hooks, void** blocks, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) release(hooks, blocks[k]);
  release(hooks, blocks);
}

// A packed tree becomes a loaded one through its own image.
bool reload(parcel_node* tree) {
  void* image = nullptr;
  std::size_t size = 0;
  if (parcel_dump(tree, PARCEL_MEM, &image, &size) != 0) return false;
  if (parcel_load(tree, PARCEL_MEM | PARCEL_UFREE, image, size) != 0) {
    release(root_data(tree).hooks, image);
    return false;
  }
  return true;
}

}  // namespace

int parcel_unpack(parcel_node* tree, int index) {
  parcel_node* target = indexed_target(tree, index, "parcel_unpack");
  if (target == nullptr) return -1;
  parcel_root_data& root = root_data(tree);
  const parcel_hooks& hooks = root.hooks;
  if ((root.flags & PARCEL_WRONLY) != 0 && !reload(tree)) return -1;
  if ((root.flags & PARCEL_RDONLY) == 0) {
    hooks.oops("error: parcel_unpack called for a parcel without an image\n");
    return -1;
  }
  int result = 1;
  const unsigned char* start = data_section(tree);
  if (target != tree) {
    const parcel_array_rec& record = array_of(target);
    if (record.count == 0) return 0;
    if (record.cursor == nullptr) {
      hooks.fatal("must unpack parent of node before node itself\n");
      return -1;
    }
    result = record.count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(record.count);
    start = record.cursor;
  }
  const ImageReader reader = image_reader(tree, start);
  const std::size_t count = count_blocks(target);
  void** blocks = nullptr;
  if (count != 0) {
    blocks = static_cast<void**>(allocate(hooks, count * sizeof(void*)));
    if (blocks == nullptr) return -1;
  }
  if (const Stop stop = stage_blocks(tree, target, reader, {blocks, count}); stop != Stop::none) {
    if (stop == Stop::outside) hooks.fatal("internal error in unpack\n");
    release_blocks(hooks, blocks, count);
    return -1;
  }
  const ImageReader after = commit(tree, target, reader, {blocks, count});
  release(hooks, blocks);
  if (target != tree) {
    parcel_array_rec& record = array_of(target);
    --record.count;
    record.cursor = after.position;
  }
  return result;
}

}  // namespace velkor

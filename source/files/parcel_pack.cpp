// parcel_pack: the variables' current values copied into the tree.
//
// A pass first copies everything into a fresh element (texts and binary blocks
// included) and only then commits it, so that a failed allocation leaves the
// tree exactly as it was.

#include <cstring>

#include "files/parcel_detail.hpp"

namespace velkor {

using namespace parcel_detail;

namespace parcel_detail {

// Copies the caller's variables into the tree, either as the root's single set of values or as one
// more element of an A node. parcel_pack resolves the index, where 0 is the root and A nodes count
// from 1, and lets fill_element build the element. commit_root then moves the values into the node
// buffers, replacing those of the last pass, while commit_element appends the element to the
// node's list. The functions step through the element with the same field order and slot sizes, so
// a change to one layout must be made in all of them.
parcel_node* array_at(parcel_node* tree, int index) {
  if (index < 1) return nullptr;
  parcel_array_index* entry = root_data(tree).arrays;
  for (int k = 1; entry != nullptr && k < index; ++k) entry = entry->next;
  return entry != nullptr ? entry->node : nullptr;
}

// Reports a bad index or a node that is not a root; in the latter case only the process-wide hooks
// are at hand.
parcel_node* indexed_target(parcel_node* tree, int index, const char* operation) {
  parcel_node* target = !is_root(tree) ? nullptr : index == 0 ? tree : array_at(tree, index);
  if (target == nullptr)
    (is_root(tree) ? root_data(tree).hooks : parcel_hook())
        .oops("invalid index %d to %s\n", index, operation);
  return target;
}

}  // namespace parcel_detail

namespace {

bool copy_texts(const parcel_hooks& hooks, const Field& field, unsigned char* bytes,
                std::uint64_t& image_bytes) {
  for (std::int32_t k = 0; k < field.node->num; ++k) {
    const char* text = text_slot(field.address + k * sizeof(char*));
    image_bytes += 4;
    // The slot is null already, as the element was zeroed. A null text counts just its 4-byte
    // prefix, while "abc" counts 4 + 3 = 7.
    if (text == nullptr) continue;
    const std::size_t length = std::strlen(text);
    if (length >= size_limit) {
      hooks.oops("parcel_pack: string too long\n");
      return false;
    }
    auto* copy = static_cast<char*>(allocate(hooks, length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, length + 1);
    // Stored at once, so that a failure on a later text still releases this copy with the element.
    set_text_slot(bytes + k * sizeof(char*), copy);
    image_bytes += length;
  }
  return true;
}

bool copy_binary(const parcel_hooks& hooks, const Field& field, unsigned char* bytes,
                 std::uint64_t& image_bytes) {
  parcel_bin source{};
  std::memcpy(&source, field.address, sizeof source);
  // An empty block may come without an address; a block with a size may not.
  if (source.sz != 0 && source.addr == nullptr) {
    hooks.oops("parcel_pack: binary block of %u bytes without an address\n", source.sz);
    return false;
  }
  auto* copy = static_cast<parcel_bin*>(allocate(hooks, sizeof(parcel_bin)));
  if (copy == nullptr) return false;
  // The slot is filled before the contents are allocated, so the cleanup in parcel_pack finds the
  // record if that allocation fails.
  set_pointer_slot(bytes, copy);
  if (source.sz != 0) {
    copy->addr = allocate(hooks, source.sz);
    if (copy->addr == nullptr) return false;
    std::memcpy(copy->addr, source.addr, source.sz);
    copy->sz = source.sz;
  }
  image_bytes += 4 + std::uint64_t{source.sz};
  return true;
}

// Copies the target's values into an element laid out in image order.
bool fill_element(parcel_node* tree, parcel_node* target, unsigned char* bytes,
                  std::uint64_t& image_bytes) {
  // `bytes` and `image_bytes` advance differently: a text takes one pointer in the element but a
  // prefix and its characters in the image. Nested A nodes add nothing to `image_bytes` here;
  // commit_element counts them.
  const parcel_hooks& hooks = root_data(tree).hooks;
  return for_each_field(target, [&](const Field& field) {
    parcel_node* node = field.node;
    if (is_scalar(node->type)) {
      const std::size_t size = std::size_t{type_info(node->type).size} * node->num;
      std::memcpy(bytes, field.address, size);
      bytes += size;
      image_bytes += size;
      return true;
    }
    switch (node->type) {
      case ParcelType::PARCEL_TYPE_STR:
        if (!copy_texts(hooks, field, bytes, image_bytes)) return false;
        bytes += sizeof(char*) * node->num;
        return true;
      case ParcelType::PARCEL_TYPE_BIN:
        if (!copy_binary(hooks, field, bytes, image_bytes)) return false;
        bytes += PointerSlotSize;
        return true;
      case ParcelType::PARCEL_TYPE_ARY:
        // At the root an A node is packed through its own index; inside an
        // element it takes its packed elements along, and gets a fresh record.
        if (target != tree) {
          auto* fresh = static_cast<parcel_array_rec*>(allocate(hooks, sizeof(parcel_array_rec)));
          if (fresh == nullptr) return false;
          // This record replaces the node's own at commit, so it must know the element size for
          // later passes.
          fresh->elem_size = array_of(node).elem_size;
          set_pointer_slot(bytes, fresh);
        }
        bytes += PointerSlotSize;
        return true;
      default:
        return unsupported_type(hooks);
    }
  });
}

// A scalar field's values move from the element into its node buffer;
// returns where the element's next field starts.
unsigned char* copy_to_buffer(const Field& field, unsigned char* bytes) {
  // `field.first()` is the index in the node buffer where this repetition starts; with a size of 4
  // and an index of 6 the copy begins at byte 24.
  const std::size_t size = std::size_t{type_info(field.node->type).size} * field.node->num;
  std::memcpy(static_cast<unsigned char*>(field.node->data) +
                  field.first() * type_info(field.node->type).size,
              bytes, size);
  return bytes + size;
}

// The root's values move from the element into the node buffers.
void commit_root(const parcel_hooks& hooks, parcel_node* tree, unsigned char* bytes) {
  for_each_field(tree, [&](const Field& field) {
    parcel_node* node = field.node;
    if (is_scalar(node->type)) {
      bytes = copy_to_buffer(field, bytes);
    } else if (node->type == ParcelType::PARCEL_TYPE_STR) {
      auto** texts = static_cast<char**>(node->data) + field.first();
      for (std::int32_t k = 0; k < node->num; ++k) {
        // The old text is released and the new pointer taken over without a copy. From here the
        // node buffer owns it.
        release(hooks, texts[k]);
        texts[k] = const_cast<char*>(text_slot(bytes + k * sizeof(char*)));
      }
      bytes += sizeof(char*) * node->num;
    } else {
      if (node->type == ParcelType::PARCEL_TYPE_BIN) {
        free_binary(hooks, static_cast<parcel_bin*>(node->data));
        node->data = pointer_slot<parcel_bin>(bytes);
      }
      // An A node's slot is passed over and its packed elements stay as they are.
      bytes += PointerSlotSize;
    }
    return true;
  });
}

// The element joins the A node's record; nested A nodes hand their elements over.
void commit_element(parcel_node* target, parcel_element* element, std::uint64_t image_bytes) {
  // Nothing is allocated from here on, so the commit cannot stop half-way.
  unsigned char* bytes = element_bytes(element);
  for_each_field(target, [&](const Field& field) {
    parcel_node* node = field.node;
    if (is_scalar(node->type)) {
      // The node buffer also gets the scalars, while texts and binary blocks stay in the element
      // alone.
      bytes = copy_to_buffer(field, bytes);
    } else if (node->type == ParcelType::PARCEL_TYPE_STR) {
      bytes += sizeof(char*) * node->num;
    } else {
      if (node->type == ParcelType::PARCEL_TYPE_ARY) {
        auto* fresh = pointer_slot<parcel_array_rec>(bytes);
        // The two records change places: the element takes the one with the packed elements, and
        // the node goes on with the empty one. After three inner passes and one outer, the outer
        // element holds all three and the next inner pass starts from none.
        set_pointer_slot(bytes, &array_of(node));
        node->data = fresh;
        // The nested array takes a 4-byte count and its elements' bytes: three elements of 4 bytes
        // add 16. The node's sum then restarts at zero along with its new record.
        image_bytes += 4 + node->ser_osz;
        node->ser_osz = 0;
      }
      bytes += PointerSlotSize;
    }
    return true;
  });
  parcel_array_rec& record = array_of(target);
  if (record.last != nullptr) {
    record.last->next = element;
  } else {
    record.first = element;
  }
  record.last = element;
  ++record.count;
  target->ser_osz += image_bytes;
}

}  // namespace

int parcel_pack(parcel_node* tree, int index) {
  parcel_node* target = indexed_target(tree, index, "parcel_pack");
  if (target == nullptr) return -1;
  parcel_root_data& root = root_data(tree);
  const parcel_hooks& hooks = root.hooks;
  // A loaded tree is cleared before it is packed. This comes before the count is tested, because
  // loading sets the counts of root-level arrays from the image.
  if ((root.flags & PARCEL_RDONLY) != 0) parcel_free_keep_map(tree);
  // The count has 32 bits in the record and in the image, so one more element would wrap it to 0.
  if (target != tree && array_of(target).count == 0xFFFFFFFFu) {
    hooks.oops("parcel_pack: array %d is full\n", index);
    return -1;
  }
  const std::size_t size = target == tree ? root.elem_size : array_of(target).elem_size;
  // Header and values share one zeroed block. Slots not yet filled are therefore null, which lets
  // the cleanup below walk a partly filled element.
  auto* element = static_cast<parcel_element*>(allocate(hooks, sizeof(parcel_element) + size));
  if (element == nullptr) return -1;
  std::uint64_t image_bytes = 0;
  if (!fill_element(tree, target, element_bytes(element), image_bytes)) {
    release_element_contents(hooks, target, element_bytes(element));
    release(hooks, element);
    return -1;
  }
  if (target == tree) {
    commit_root(hooks, tree, element_bytes(element));
    // Only the block itself goes: the texts and binary blocks it pointed to now belong to the
    // root's nodes.
    release(hooks, element);
  } else {
    commit_element(target, element, image_bytes);
  }
  // Marks the tree as holding packed data, which makes a later parcel_load clear it first.
  root.flags |= PARCEL_WRONLY;
  return 0;
}

}  // namespace velkor

// Releasing a tree, or returning it to the mapped state.

#include "files/parcel_detail.hpp"
#include "platform/file_mapping.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

// Bytes of one field visit inside an element.
std::size_t slot_bytes(const parcel_node* node) {
  // These types occupy a single pointer in the element, whatever num says. For the rest the width
  // is the value size times num, so a 4-byte type with num 3 takes 12 bytes.
  if (node->type == ParcelType::PARCEL_TYPE_BIN || node->type == ParcelType::PARCEL_TYPE_ARY)
    return sizeof(void*);
  return std::size_t{type_info(node->type).size} * static_cast<std::size_t>(node->num);
}

// Only a loaded file mapping or a memory image marked PARCEL_UFREE is released. A memory image
// without that flag remains the caller's, and a packed tree has nothing to give back here.
void release_image(parcel_node* tree) {
  parcel_root_data& root = root_data(tree);
  parcel_image& image = root.image;
  void* text = const_cast<unsigned char*>(image.text);
  if ((root.flags & PARCEL_FILE) != 0 && (root.flags & PARCEL_RDONLY) != 0) {
    if (const int error = unmap_file(text, image.text_sz); error != 0)
      root.hooks.oops("Failed to munmap: %s\n", describe_error(error).text);
    close_file(image.fd);
  } else if ((root.flags & PARCEL_MEM) != 0 && (root.flags & PARCEL_UFREE) != 0) {
    release(root.hooks, text);
  }
  // Resetting the fields keeps the root from pointing at memory that has just been given up.
  image = parcel_image{-1, nullptr, 0};
}

// Drops the packed texts and binary copies of a pass and empties its A records.
void release_packed(const parcel_hooks& hooks, parcel_node* parent) {
  for_each_field(parent, [&](const Field& field) {
    parcel_node* node = field.node;
    if (node->type == ParcelType::PARCEL_TYPE_STR && node->data != nullptr) {
      auto** texts = static_cast<char**>(node->data) + field.first();
      for (std::int32_t k = 0; k < node->num; ++k) {
        release(hooks, texts[k]);
        // The slot array stays for the next pass, so its pointers are cleared to keep them from
        // being released twice.
        texts[k] = nullptr;
      }
    } else if (node->type == ParcelType::PARCEL_TYPE_BIN) {
      free_binary(hooks, static_cast<parcel_bin*>(node->data));
      // For a binary field the data pointer is the block itself, so it is cleared here. Otherwise
      // release_nodes would release it again.
      node->data = nullptr;
    } else if (node->type == ParcelType::PARCEL_TYPE_ARY && node->data != nullptr) {
      // The recursion drops values still held by the child nodes, while clear_array drops those
      // already stored in elements. Both are needed, as they are separate allocations.
      release_packed(hooks, node);
      clear_array(hooks, node, array_of(node));
      node->ser_osz = 0;
    }
    return true;
  });
}

// Frees depth first, so a node goes only after its own children. The values that node data points
// to must already have been dropped by release_packed.
void release_nodes(const parcel_hooks& hooks, parcel_node* parent) {
  parcel_node* child = parent->children;
  while (child != nullptr) {
    parcel_node* next = child->next;
    release_nodes(hooks, child);
    release(hooks, child->data);
    release(hooks, child);
    child = next;
  }
  parent->children = nullptr;
}

}  // namespace

namespace parcel_detail {

// The payload and the record describing it are separate blocks, and the payload goes first because
// its address is in the record.
void free_binary(const parcel_hooks& hooks, parcel_bin* binary) {
  if (binary == nullptr) return;
  release(hooks, binary->addr);
  release(hooks, binary);
}

// Follows the same slot layout as write_element and releases what the slots point to, but not the
// element itself. Scalars own nothing and are only stepped over.
void release_element_contents(const parcel_hooks& hooks, parcel_node* node, unsigned char* bytes) {
  for_each_field(node, [&](const Field& field) {
    const parcel_node* child = field.node;
    if (child->type == ParcelType::PARCEL_TYPE_STR) {
      for (std::int32_t k = 0; k < child->num; ++k) {
        release(hooks, const_cast<char*>(text_slot(bytes + k * sizeof(char*))));
      }
    } else if (child->type == ParcelType::PARCEL_TYPE_BIN) {
      free_binary(hooks, pointer_slot<parcel_bin>(bytes));
    } else if (child->type == ParcelType::PARCEL_TYPE_ARY) {
      // Nested arrays come back here through parcel_free_atyp and clear_array, one round for each
      // nesting level.
      parcel_free_atyp(hooks, field.node, pointer_slot<parcel_array_rec>(bytes));
    }
    bytes += slot_bytes(child);
    return true;
  });
}

// Empties the record but leaves it allocated, so a node's own record can be used again.
// parcel_free_atyp is the variant that also releases the record.
void clear_array(const parcel_hooks& hooks, parcel_node* node, parcel_array_rec& record) {
  parcel_element* element = record.first;
  while (element != nullptr) {
    parcel_element* next = element->next;
    release_element_contents(hooks, node, element_bytes(element));
    release(hooks, element);
    element = next;
  }
  record.count = 0;
  record.first = record.last = nullptr;
  // The cursor may refer to an element just released, so it is cleared with the list ends.
  record.cursor = nullptr;
}

void parcel_free_atyp(const parcel_hooks& hooks, parcel_node* node, parcel_array_rec* record) {
  if (record == nullptr) return;
  clear_array(hooks, node, *record);
  release(hooks, record);
}

}  // namespace parcel_detail

void parcel_free(parcel_node* tree) {
  if (!is_root(tree)) return;
  // The hooks are copied, not referenced, because they are still needed for the last releases,
  // when the root data holding the original is gone.
  const parcel_hooks hooks = root_data(tree).hooks;
  // The order matters: the image release reads the root's flags, and the packed values are found
  // through the nodes, so both come before the nodes are freed.
  release_image(tree);
  release_packed(hooks, tree);
  release_nodes(hooks, tree);
  parcel_root_data& root = root_data(tree);
  parcel_array_index* entry = root.arrays;
  while (entry != nullptr) {
    parcel_array_index* next = entry->next;
    release(hooks, entry);
    entry = next;
  }
  release(hooks, root.fmt);
  release(hooks, root.pound_counts);
  release(hooks, tree->data);
  release(hooks, tree);
}

// The nodes, the format and the root data survive, so the tree can be used again. With its flags
// at 0 it counts as neither loaded nor packed.
void parcel_free_keep_map(parcel_node* tree) {
  if (!is_root(tree)) return;
  release_image(tree);
  release_packed(root_data(tree).hooks, tree);
  root_data(tree).flags = 0;
}

}  // namespace velkor

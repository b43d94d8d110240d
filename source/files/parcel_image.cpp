// The acceptance check of an image and the walk over its data section.

#include <cstring>

#include "files/parcel_detail.hpp"

namespace velkor {

using namespace parcel_detail;

namespace parcel_detail {

// Decides whether an image fits a mapped tree and measures its data by stepping over it, without
// unpacking a value. parcel_sanity checks the head, format and counts in turn and records the byte
// order and string format in the root's flags. Through parcel_serlen it then walks the data,
// guided by the tree's nodes. skip_field and skip_array call each other to follow nested A nodes
// and pass one ImageReader along. That reader is built from the root's image and flags, so both
// must be set before a walk starts.
ImageReader image_reader(parcel_node* tree, const unsigned char* data) {
  const parcel_root_data& root = root_data(tree);
  return ImageReader{data, root.image.text + root.image.text_sz, (root.flags & PARCEL_XENDIAN) != 0,
                     (root.flags & PARCEL_OLD_STRING_FMT) != 0};
}

const unsigned char* data_section(parcel_node* tree) {
  // The root's size accumulator is exactly the head, the format with its NUL and the counts.
  return root_data(tree).image.text + tree->ser_osz;
}

// The newer string format stores the length plus one, which leaves prefix 0 free for a null
// string: "abc" has prefix 4, the empty string 1. The old format stores the plain length, so its
// prefix 0 is an empty string and null cannot occur.
bool read_string(ImageReader& reader, StoredString& text) {
  std::uint32_t prefix = 0;
  if (!reader.u32(prefix)) return false;
  if (reader.old_strings) {
    text = StoredString{false, reader.position, prefix};
  } else {
    text = StoredString{prefix == 0, reader.position, prefix == 0 ? 0u : prefix - 1u};
  }
  return reader.skip(text.length);
}

bool read_binary(ImageReader& reader, const unsigned char*& bytes, std::uint32_t& size) {
  if (!reader.u32(size)) return false;
  bytes = reader.position;
  return reader.skip(size);
}

bool skip_field(parcel_node* tree, const Field& field, ImageReader& reader) {
  parcel_node* node = field.node;
  if (is_scalar(node->type)) {
    // The product is taken in 64 bits because a large `num` times the type's size can exceed 32
    // bits.
    return reader.skip(std::uint64_t{type_info(node->type).size} *
                       static_cast<std::uint64_t>(node->num));
  }
  switch (node->type) {
    case ParcelType::PARCEL_TYPE_STR:
      for (std::int32_t k = 0; k < node->num; ++k) {
        StoredString text{};
        if (!read_string(reader, text)) return false;
      }
      return true;
    case ParcelType::PARCEL_TYPE_BIN: {
      const unsigned char* bytes = nullptr;
      std::uint32_t size = 0;
      return read_binary(reader, bytes, size);
    }
    case ParcelType::PARCEL_TYPE_ARY:
      return skip_array(tree, node, reader);
    default:
      return unsupported_type(root_data(tree).hooks);
  }
}

bool skip_array(parcel_node* tree, parcel_node* node, ImageReader& reader) {
  std::uint32_t count = 0;
  if (!reader.u32(count)) return false;
  // Every element takes at least one byte, so a count larger than the rest of
  // the image fails within that many steps.
  for (std::uint32_t element = 0; element < count; ++element) {
    const bool inside =
        for_each_field(node, [&](const Field& field) { return skip_field(tree, field, reader); });
    if (!inside) return false;
  }
  return true;
}

}  // namespace parcel_detail

// Accepts the root, measured from its first field, or an A node, measured from its element count.
// `data` may equal the end of the image, which is right for a tree without data. On failure
// `length_out` is left unwritten.
int parcel_serlen(parcel_node* tree, parcel_node* node, const unsigned char* data,
                  std::uint64_t* length_out) {
  if (!is_root(tree) || node == nullptr || length_out == nullptr) return -1;
  const parcel_image& image = root_data(tree).image;
  if (image.text == nullptr || data < image.text || data > image.text + image.text_sz) return -1;
  ImageReader reader = image_reader(tree, data);
  bool inside = false;
  if (node == tree) {
    inside =
        for_each_field(tree, [&](const Field& field) { return skip_field(tree, field, reader); });
  } else if (node->type == ParcelType::PARCEL_TYPE_ARY) {
    inside = skip_array(tree, node, reader);
  } else {
    root_data(tree).hooks.fatal("internal error in parcel_serlen\n");
    return -1;
  }
  if (!inside) return -1;
  *length_out = static_cast<std::uint64_t>(reader.position - data);
  return 0;
}

int parcel_sanity(parcel_node* tree, int excess_ok) {
  if (!is_root(tree)) return -1;
  parcel_root_data& root = root_data(tree);
  const unsigned char* text = root.image.text;
  const std::size_t size = root.image.text_sz;
  if (text == nullptr || size < head_size + 1) return -1;
  if (std::memcmp(text, magic, sizeof magic) != 0) return -2;
  const unsigned char flags = text[head_flags_at];
  const bool reversed = differs_from_machine((flags & PARCEL_FL_BIGENDIAN) != 0);
  // A tree can be loaded more than once, so the marks of an earlier image go first. The walk
  // further down reads these flags through image_reader.
  root.flags &= ~(PARCEL_XENDIAN | PARCEL_OLD_STRING_FMT);
  if (reversed) root.flags |= PARCEL_XENDIAN;
  if ((flags & ~(PARCEL_FL_BIGENDIAN | PARCEL_FL_NULLSTRINGS)) != 0) return -11;
  if ((flags & PARCEL_FL_NULLSTRINGS) == 0) root.flags |= PARCEL_OLD_STRING_FMT;
  if (excess_ok == 0 && load_u32(text + head_length_at, reversed) != size) return -3;

  static constexpr char language[] = "AS($)BiucsfIUjv#";
  std::size_t at = head_size;
  std::uint64_t pounds = 0;
  for (;; ++at) {
    if (at >= size) return -5;
    const char character = static_cast<char>(text[at]);
    if (character == '\0') break;
    if (std::strchr(language, character) == nullptr) return -4;
    if (character == '#') ++pounds;
  }
  // The scan above has found a NUL inside the image, which keeps this comparison within bounds.
  // Equal formats also have equally many "#", so indexing `pound_counts` by `pounds` below stays
  // inside the root's array.
  if (std::strcmp(reinterpret_cast<const char*>(text + head_size), root.fmt) != 0) return -6;
  const std::uint64_t counts = at + 1;
  if (counts + 4 * pounds > size) return -10;
  for (std::uint64_t k = 0; k < pounds; ++k) {
    const std::uint32_t count = load_u32(text + counts + 4 * k, reversed);
    if (count != static_cast<std::uint32_t>(root.pound_counts[k])) return -7;
  }
  const std::uint64_t data = counts + 4 * pounds;
  std::uint64_t length = 0;
  if (parcel_serlen(tree, tree, text + data, &length) != 0) return -8;
  const std::uint64_t total = data + length;
  // Without `excess_ok` the walk must end exactly at the last byte; with it, bytes may follow the
  // data.
  if (excess_ok == 0 ? total != size : total > size) return -9;
  return 0;
}

}  // namespace velkor

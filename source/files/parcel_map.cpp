// parcel_map: the format language parsed into a tree bound to the caller's variables.

#include <cstring>

#include "files/parcel_detail.hpp"

namespace velkor {

using namespace parcel_detail;

namespace {

// Turns a format string into a tree of nodes in one pass from left to right, taking the caller's
// arguments as the items need them. make_root builds the root, parse hands item after item to a
// handler, and the handlers share a Parser that holds the open groups and the kind of the previous
// item. A step ends as ok, as refused when format or arguments do not fit, which parcel_map_va
// reports, or as fatal, which has been reported through the hooks already. Nodes are linked in as
// they are made, so parcel_map_va can release an unfinished tree from its root.
enum class Step { ok, refused, fatal };

// What the previous item was, to decide what a "#" run or a ")" applies to.
enum class Previous { start, value, pound_run, structure_close, group_close, open_paren, other };

// Counts are stored in 32-bit signed fields, so neither one count nor the product of a "#" run may
// pass this value. It also bounds the offsets within a structure.
constexpr std::int64_t largest_count = 0x7FFFFFFF;

struct Parser {
  const parcel_hooks& hooks;
  ArgumentCursor arguments;
  parcel_node* root = nullptr;
  // The node that receives new children: the root or the innermost open A node. A structure does
  // not change it.
  parcel_node* parent = nullptr;
  // Set by "A", "S" and "$", cleared by "("; in between, other items are refused.
  bool paren_expected = false;
  int depth = 0;
  int structure_depth = 0;  // 0: no structure open; else the depth at which it closes, plus one
  int dollar_groups = 0;
  unsigned char* structure_address = nullptr;
  // Position of the next field in the open structure, counted from 1.
  int ordinal = 0;
  parcel_node* first_field = nullptr;
  // The field with the largest type size so far; its alignment decides the padding at the
  // structure's end.
  parcel_node* widest = nullptr;
  // Stride and first field outlive the structure's ")" because a "#" directly after it still needs
  // them.
  std::size_t closed_stride = 0;
  parcel_node* closed_first_field = nullptr;
  Previous previous = Previous::start;

  bool structure_open() const { return structure_depth != 0; }
};

Step overflow(Parser& parser) {
  parser.hooks.fatal("format sizes overflow\n");
  return Step::fatal;
}

// The first child's `prev` points to the last child, while the last child's `next` stays null.
// Appending therefore needs no walk, and other functions here find the newest child as
// `parent->children->prev`.
void append_child(parcel_node* parent, parcel_node* node) {
  if (parent->children == nullptr) {
    parent->children = node;
    node->prev = node;
    return;
  }
  parcel_node* last = parent->children->prev;
  last->next = node;
  node->prev = last;
  parent->children->prev = node;
}

// The links and `data` start out null because allocate zeroes the block.
parcel_node* parcel_node_new(const parcel_hooks& hooks, parcel_node* parent) {
  auto* node = static_cast<parcel_node*>(allocate(hooks, sizeof(parcel_node)));
  if (node == nullptr) return nullptr;
  node->num = 1;
  node->parent = parent;
  return node;
}

// The bytes of one element of the parent's pass: an A node's element or the root's.
std::size_t& element_size_of(parcel_node* parent) {
  return parent->type == ParcelType::PARCEL_TYPE_ARY ? array_of(parent).elem_size
                                                     : root_data(parent).elem_size;
}

Step grow_element(Parser& parser, parcel_node* parent, std::uint64_t bytes) {
  std::size_t& size = element_size_of(parent);
  // Subtracting from the limit avoids a sum that could wrap; `size` never exceeds the limit, so
  // the difference cannot go below zero.
  if (bytes > size_limit - size) return overflow(parser);
  size += static_cast<std::size_t>(bytes);
  return Step::ok;
}

// The address of the next field of the open structure: after the previous
// field, raised to the alignment of its own type. False when the structure
// passes 2 GiB.
bool parcel_field_addr(parcel_node* parent, ParcelType type, unsigned char* structure, int ordinal,
                       unsigned char*& address) {
  if (ordinal == 1) {
    address = structure;
    return true;
  }
  // The newest child is the previous field: "$" groups make no nodes of their own, and the node
  // for a repeated structure is added only after its ")".
  const parcel_node* previous = parent->children->prev;
  auto offset = static_cast<std::uint64_t>(static_cast<unsigned char*>(previous->addr) - structure);
  offset +=
      std::uint64_t{type_info(previous->type).size} * static_cast<std::uint64_t>(previous->num);
  const std::uint64_t alignment = type_info(type).alignment;
  // Rounds up to a multiple of the alignment: offset 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8,
  // while 8 stays 8.
  offset = (offset + alignment - 1) / alignment * alignment;
  if (offset > static_cast<std::uint64_t>(largest_count)) return false;
  address = structure + offset;
  return true;
}

// The node joins the tree before its buffers exist, so that a later failure releases it along with
// the rest.
parcel_node* new_child(Parser& parser, ParcelType type) {
  parcel_node* node = parcel_node_new(parser.hooks, parser.parent);
  if (node == nullptr) return nullptr;
  node->type = type;
  append_child(parser.parent, node);
  return node;
}

// Outside a structure each value takes an address from the arguments. Inside one it takes none, as
// its address follows from the structure's base and the fields before it.
Step value(Parser& parser, ParcelType type) {
  if (parser.paren_expected) return Step::refused;
  unsigned char* address = nullptr;
  if (parser.structure_open()) {
    if (!parcel_field_addr(parser.parent, type, parser.structure_address, parser.ordinal, address))
      return overflow(parser);
  } else {
    address = static_cast<unsigned char*>(parser.arguments.address());
    if (parser.arguments.failed) return Step::refused;
  }
  parcel_node* node = new_child(parser, type);
  if (node == nullptr) return Step::fatal;
  node->addr = address;
  const std::uint32_t size = type_info(type).size;
  // Room for one element; a "#" run that follows replaces this buffer with a larger one.
  node->data = allocate(parser.hooks, size);
  if (node->data == nullptr) return Step::fatal;
  if (parser.structure_open()) {
    if (parser.ordinal == 1) {
      parser.first_field = parser.widest = node;
    } else if (size > type_info(parser.widest->type).size) {
      parser.widest = node;
    }
    ++parser.ordinal;
  }
  parser.previous = Previous::value;
  return grow_element(parser, parser.parent, size);
}

// A node buffer of `count` elements, zeroed, in place of the old one.
Step resize_buffer(Parser& parser, parcel_node* node, std::uint64_t count) {
  // For a structure's field `count` is already multiplied by the field's own count. The 64-bit
  // product still cannot wrap: parcel_field_addr keeps the field under 2 GiB, and the repetitions
  // stay below 2^31.
  const std::uint64_t bytes = std::uint64_t{type_info(node->type).size} * count;
  if (bytes > size_limit) return overflow(parser);
  // The new buffer is obtained before the old one goes, so a failed allocation leaves the node
  // with a valid buffer.
  void* buffer = allocate(parser.hooks, static_cast<std::size_t>(bytes));
  if (buffer == nullptr) return Step::fatal;
  release(parser.hooks, node->data);
  node->data = buffer;
  return Step::ok;
}

// Counts go up only once the larger buffers exist: a tree released half-way
// must never claim more elements than its buffers hold.
Step repeat_value(Parser& parser, parcel_node* node, std::uint64_t count) {
  if (const Step step = resize_buffer(parser, node, count); step != Step::ok) return step;
  node->num = static_cast<std::int32_t>(count);
  // value has counted one element already, so only the others are added: for size 4 and count 10,
  // 36 bytes join the first 4.
  return grow_element(parser, parser.parent, (count - 1) * type_info(node->type).size);
}

// Enlarges the buffers of the fields of the structure just closed, then appends a node that holds
// the repetition. A field's `num` stays the count within one structure: a field of 3 in a
// structure repeated 5 times keeps 3 and gets a buffer of 15. The loop may run to the end of the
// sibling list because these fields are the newest children.
Step repeat_structure(Parser& parser, std::uint64_t count) {
  for (parcel_node* field = parser.closed_first_field; field != nullptr; field = field->next) {
    const auto own = static_cast<std::uint64_t>(field->num);
    if (const Step step = resize_buffer(parser, field, count * own); step != Step::ok) return step;
    const std::uint64_t extra = std::uint64_t{type_info(field->type).size} * (count - 1) * own;
    if (const Step step = grow_element(parser, parser.parent, extra); step != Step::ok) return step;
  }
  auto* repeat = static_cast<parcel_repeat_rec*>(allocate(parser.hooks, sizeof(parcel_repeat_rec)));
  if (repeat == nullptr) return Step::fatal;
  repeat->stride = parser.closed_stride;
  repeat->first_field = parser.closed_first_field;
  parcel_node* pound = new_child(parser, ParcelType::PARCEL_TYPE_POUND);
  // The record is not attached to a node yet, so the tree's release would not reach it.
  if (pound == nullptr) {
    release(parser.hooks, repeat);
    return Step::fatal;
  }
  pound->data = repeat;
  pound->num = static_cast<std::int32_t>(count);
  return Step::ok;
}

// Keeps the counts in format order, one for each "#", as parcel_sanity compares them with the
// image. The 4 bytes added to `ser_osz` are the count's place there.
Step record_count(Parser& parser, std::int32_t count) {
  parcel_root_data& root = root_data(parser.root);
  const auto grown = static_cast<std::size_t>(root.num_pound_counts) + 1;
  void* counts = reallocate(parser.hooks, root.pound_counts, grown * sizeof(std::int32_t));
  // On failure the root still holds its old array, which is released with the tree.
  if (counts == nullptr) return Step::fatal;
  root.pound_counts = static_cast<std::int32_t*>(counts);
  root.pound_counts[root.num_pound_counts++] = count;
  parser.root->ser_osz += 4;
  return Step::ok;
}

// A run of "#" starting at format[at]; `at` ends on its last "#".
Step pound_run(Parser& parser, const char* format, std::size_t& at) {
  parcel_node* target = nullptr;
  // A run may follow a value or a closed structure directly. After anything else, such as the ")"
  // of an A node, it is refused.
  if (parser.previous == Previous::value) {
    target = parser.parent->children->prev;
  } else if (parser.previous != Previous::structure_close) {
    return Step::refused;
  }
  std::uint64_t product = 1;
  int run = 0;
  for (; format[at] == '#'; ++at) {
    if (++run > 10) {
      parser.hooks.fatal("contiguous # exceeds hardcoded limit\n");
      return Step::fatal;
    }
    const std::int64_t count = parser.arguments.number();
    if (parser.arguments.failed) return Step::refused;
    if (count < 1) {
      // The count is clamped before the cast so that a huge negative number still prints as a
      // negative int.
      parser.hooks.fatal("non-positive iteration count %d\n",
                         static_cast<int>(count < -largest_count ? -largest_count : count));
      return Step::fatal;
    }
    if (count > largest_count) return overflow(parser);
    product *= static_cast<std::uint64_t>(count);
    // Checked after each factor: both sides are below 2^31, so the 64-bit product cannot wrap.
    // Counts 10 and 20 give 200 elements; 50000 and 50000 give 2500000000 and are refused.
    if (product > static_cast<std::uint64_t>(largest_count)) return overflow(parser);
    if (const Step step = record_count(parser, static_cast<std::int32_t>(count)); step != Step::ok)
      return step;
  }
  // The loop has stopped one past the run, and parse steps forward again after this item.
  --at;
  parser.previous = Previous::pound_run;
  return target != nullptr ? repeat_value(parser, target, product)
                           : repeat_structure(parser, product);
}

Step binary(Parser& parser) {
  if (parser.paren_expected || parser.structure_open()) return Step::refused;
  void* address = parser.arguments.address();
  if (parser.arguments.failed) return Step::refused;
  parcel_node* node = new_child(parser, ParcelType::PARCEL_TYPE_BIN);
  if (node == nullptr) return Step::fatal;
  // The address of the caller's parcel_bin, which parcel_pack reads anew at each pass. The node's
  // `data` stays null until then.
  node->addr = address;
  parser.previous = Previous::other;
  return grow_element(parser, parser.parent, PointerSlotSize);
}

Step array(Parser& parser) {
  if (parser.paren_expected || parser.structure_open()) return Step::refused;
  parcel_node* node = new_child(parser, ParcelType::PARCEL_TYPE_ARY);
  if (node == nullptr) return Step::fatal;
  node->data = allocate(parser.hooks, sizeof(parcel_array_rec));
  if (node->data == nullptr) return Step::fatal;
  auto* entry =
      static_cast<parcel_array_index*>(allocate(parser.hooks, sizeof(parcel_array_index)));
  if (entry == nullptr) return Step::fatal;
  entry->node = node;
  // Added at the tail, so arrays are numbered from 1 in the order of their "A" in the format: in
  // "A(iA(s))A(c)" the nested one is 2 and the last is 3.
  parcel_array_index** end = &root_data(parser.root).arrays;
  while (*end != nullptr) end = &(*end)->next;
  *end = entry;
  // The slot belongs to the enclosing element, so it must be counted before `parent` moves to the
  // new node.
  if (const Step step = grow_element(parser, parser.parent, PointerSlotSize); step != Step::ok)
    return step;
  parser.parent = node;
  parser.paren_expected = true;
  parser.previous = Previous::other;
  return Step::ok;
}

// Makes no node: the fields become children of the current parent, with addresses computed from
// the one argument taken here.
Step structure(Parser& parser) {
  if (parser.paren_expected || parser.structure_open()) return Step::refused;
  parser.structure_address = static_cast<unsigned char*>(parser.arguments.address());
  if (parser.arguments.failed) return Step::refused;
  parser.paren_expected = true;
  parser.ordinal = 1;
  // Recorded before "(" raises `depth`. At depth 0 this stores 1; the matching ")" brings `depth`
  // back to 0, which equals 1 - 1.
  parser.structure_depth = parser.depth + 1;
  parser.first_field = parser.widest = nullptr;
  parser.previous = Previous::other;
  return Step::ok;
}

Step close_group(Parser& parser) {
  // An empty group is refused, so a structure that closes has at least one field and `widest` is
  // set.
  if (parser.paren_expected || parser.previous == Previous::open_paren) return Step::refused;
  if (--parser.depth < 0) return Step::refused;
  // "$" groups are closed first: within a structure "A" and "S" are refused, so while one is open
  // the next ")" must be its own.
  if (parser.dollar_groups > 0) {
    --parser.dollar_groups;
    parser.previous = Previous::group_close;
    return Step::ok;
  }
  if (parser.structure_open() && parser.structure_depth - 1 == parser.depth) {
    unsigned char* end = nullptr;
    // Asks where another field of the widest type would go, which is the distance to the next
    // structure in an array. Fields that end at offset 9 with an alignment of 8 give a stride of
    // 16.
    if (!parcel_field_addr(parser.parent, parser.widest->type, parser.structure_address,
                           parser.ordinal, end))
      return overflow(parser);
    parser.closed_stride = static_cast<std::size_t>(end - parser.structure_address);
    parser.closed_first_field = parser.first_field;
    parser.structure_depth = 0;
    parser.previous = Previous::structure_close;
    return Step::ok;
  }
  if (parser.parent->type != ParcelType::PARCEL_TYPE_ARY) return Step::refused;
  parser.parent = parser.parent->parent;
  parser.previous = Previous::group_close;
  return Step::ok;
}

// PARCEL_TYPE_ROOT serves as the answer for a character that names no value, and parse_item tests
// for it.
ParcelType value_type(char character) {
  for (std::size_t code = 1; code < type_table.size(); ++code) {
    const auto type = static_cast<ParcelType>(code);
    if (type_table[code].character == character && is_scalar(type)) return type;
  }
  return character == 's' ? ParcelType::PARCEL_TYPE_STR : ParcelType::PARCEL_TYPE_ROOT;
}

Step parse_item(Parser& parser, const char* format, std::size_t& at) {
  const char character = format[at];
  switch (character) {
    case '#':
      return pound_run(parser, format, at);
    case 'B':
      return binary(parser);
    case 'A':
      return array(parser);
    case 'S':
      return structure(parser);
    case '$':
      if (parser.paren_expected || !parser.structure_open()) return Step::refused;
      parser.paren_expected = true;
      ++parser.dollar_groups;
      parser.previous = Previous::other;
      return Step::ok;
    case '(':
      if (!parser.paren_expected) return Step::refused;
      parser.paren_expected = false;
      ++parser.depth;
      parser.previous = Previous::open_paren;
      return Step::ok;
    case ')':
      return close_group(parser);
    default:
      break;
  }
  const ParcelType type = value_type(character);
  if (type == ParcelType::PARCEL_TYPE_ROOT) {
    parser.hooks.oops("unsupported option %c\n", character);
    return Step::refused;
  }
  return value(parser, type);
}

Step parse(Parser& parser, const char* format) {
  for (std::size_t at = 0; format[at] != '\0'; ++at) {
    if (const Step step = parse_item(parser, format, at); step != Step::ok) return step;
  }
  // Catches formats that end inside a group or right after "A" or "S".
  return parser.depth == 0 && !parser.paren_expected ? Step::ok : Step::refused;
}

Step make_root(Parser& parser, std::size_t format_length) {
  if (format_length + 9 > size_limit) return overflow(parser);
  parser.root = parcel_node_new(parser.hooks, nullptr);
  if (parser.root == nullptr) return Step::fatal;
  auto* data = static_cast<parcel_root_data*>(allocate(parser.hooks, sizeof(parcel_root_data)));
  if (data == nullptr) {
    // Without its data the root cannot carry the hooks, so the node is released here and the
    // pointer cleared before parcel_map_va passes it on to parcel_free.
    release(parser.hooks, parser.root);
    parser.root = nullptr;
    return Step::fatal;
  }
  // The zeroed block would otherwise name descriptor 0, which is a real one.
  data->image.fd = -1;
  data->hooks = parser.hooks;
  parser.root->type = ParcelType::PARCEL_TYPE_ROOT;
  parser.root->data = data;
  parser.root->ser_osz = format_length + 9;
  parser.parent = parser.root;
  return Step::ok;
}

}  // namespace

// Returns a tree that the caller owns, or null after a report.
parcel_node* parcel_map_va(const char* format, std::span<const ParcelArgument> arguments) {
  const parcel_hooks& hooks = parcel_hook();
  if (format == nullptr) {
    hooks.oops("failed to parse %s\n", "(null)");
    return nullptr;
  }
  Parser parser{hooks, ArgumentCursor{arguments}};
  const std::size_t length = std::strlen(format);
  Step step = make_root(parser, length);
  if (step == Step::ok) step = parse(parser, format);
  if (step == Step::ok) {
    auto* copy = static_cast<char*>(allocate(hooks, length + 1));
    if (copy == nullptr) {
      step = Step::fatal;
    } else {
      std::memcpy(copy, format, length + 1);
      // The tree keeps its own copy, so the caller's string may go away; parcel_sanity compares it
      // with the format in an image.
      root_data(parser.root).fmt = copy;
    }
  }
  if (step == Step::ok) return parser.root;
  if (step == Step::refused) hooks.oops("failed to parse %s\n", format);
  parcel_free(parser.root);
  return nullptr;
}

}  // namespace velkor

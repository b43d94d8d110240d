// libFuzzer target of parcel. The first byte of an input picks what to drive,
// the second may refuse one allocation, and the rest is the material:
//   0  the bytes as an image, loaded into a fixed tree and unpacked;
//   1  a fixed tree's own image, with bytes of the input written over it;
//   2  the bytes gathered from memory in portions, each image loaded;
//   3  the bytes gathered from a pipe, blocking or not, each image loaded;
//   4  a format taken from the input, mapped over a scratch area, packed
//      (and perhaps unpacked at once), dumped, loaded and unpacked, then its
//      image damaged and loaded again.
// Every block is tracked, so what parcel leaves behind is only what it gave
// the caller, and a dumped image that its own tree refuses is a fault.

#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/parcel.hpp"
#include "files/parcel_detail.hpp"

namespace {

using namespace velkor;

// Blocks carry a header that links them, so that leftovers can be released.
struct Header {
  Header* next;
  Header* prev;
  std::size_t size;
  std::size_t pad;
};
Header blocks = {&blocks, &blocks, 0, 0};
long countdown = -1;  // refuse the allocation at which this reaches 0
bool refused = false;

bool refuse() {
  if (countdown < 0) return false;
  if (countdown-- == 0) {
    refused = true;
    return true;
  }
  return false;
}

// Maps may legitimately ask for gigabytes; here such a request is refused,
// like any other allocation that fails.
constexpr std::size_t largest_block = std::size_t{1} << 24;

void* tracked_malloc(std::size_t size) {
  if (refuse()) return nullptr;
  if (size > largest_block) {
    refused = true;
    return nullptr;
  }
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  header->next = blocks.next;
  header->prev = &blocks;
  blocks.next->prev = header;
  blocks.next = header;
  return header + 1;
}

void tracked_free(void* block) {
  if (block == nullptr) return;
  Header* header = static_cast<Header*>(block) - 1;
  header->prev->next = header->next;
  header->next->prev = header->prev;
  std::free(header);
}

void* tracked_realloc(void* block, std::size_t size) {
  if (block == nullptr) return tracked_malloc(size);
  if (refuse()) return nullptr;
  if (size > largest_block) {
    refused = true;
    return nullptr;
  }
  void* grown = tracked_malloc(size);
  if (grown == nullptr) return nullptr;
  const std::size_t old = (static_cast<Header*>(block) - 1)->size;
  std::memcpy(grown, block, old < size ? old : size);
  tracked_free(block);
  return grown;
}

void release_all() {
  while (blocks.next != &blocks) tracked_free(blocks.next + 1);
}

int quiet(const char* format, ...) __attribute__((format(printf, 1, 2)));
int quiet(const char* format, ...) {
  // Formatted all the same, so that every message's arguments are exercised.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return 0;
}

void quiet_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void quiet_fatal(const char* format, ...) {
  char text[100];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
}

const parcel_hooks hooks = {quiet,        tracked_malloc, tracked_realloc,
                            tracked_free, quiet_fatal,    1 << 20};

void fault() { __builtin_trap(); }

// Every element of every A group, and the root, read until nothing is left.
void unpack_all(parcel_node* tree) {
  if (parcel_unpack(tree, 0) < 0) return;
  for (int index = 1; index < 64; ++index) {
    if (parcel_detail::array_at(tree, index) == nullptr) break;
    for (int guard = 0; guard < 100000; ++guard) {
      if (parcel_unpack(tree, index) <= 0) break;
      // Nested groups are ready once their outer element is read.
      for (int inner = index + 1; inner < 64 && parcel_detail::array_at(tree, inner) != nullptr;
           ++inner) {
        for (int step = 0; step < 1000 && parcel_unpack(tree, inner) > 0; ++step) {
        }
      }
    }
  }
}

// The fixed trees: what the units use, and every kind of group.
struct Fixed {
  int i[16] = {};
  unsigned u[4] = {};
  double f[64] = {};
  std::uint64_t U = 0;
  std::int16_t j[4] = {};
  char c[8] = {};
  char first[8] = "first";
  char* s[4] = {first, nullptr, first, nullptr};
  unsigned char bytes[5] = {1, 2, 3, 4, 5};
  parcel_bin block{bytes, 5};
  struct {
    std::int16_t j;
    double f;
  } pairs[3] = {};
  struct {
    char c;
    double f;
    int i;
    std::int16_t j;
  } mixed[2] = {};
  double duser[5] = {};
  int iuser[11] = {};

  parcel_node* map(int which) {
    switch (which % 5) {
      case 0:
        return parcel_map("is#", i, s, 2);
      case 1:
        return parcel_map("ifif#f#f#f#f#f#f#f#f#f#s#fiiiiiiiiiiiUfiS(fffff)S(iiiiiiiiiii)Bf#", i, f,
                          i, f, 2, f, 2, f, 3, f, 2, f, 2, f, 4, f, 3, f, 2, f, 1, f, 1, s, 1, f, i,
                          i, i, i, i, i, i, i, i, i, i, &U, f, i, duser, iuser, &block, f, 4);
      case 2:
        return parcel_map("iA(usBS(jf)#)f", i, u, s, &block, pairs, 3, f);
      case 3:
        return parcel_map("A(A(is)c)c#B", i, s, c, c, 3, &block);
      default:
        return parcel_map("S(c$(fi)j)#v#IA(s#)", mixed, 2, j, 2, &U, s, 2);
    }
  }
  void pack(parcel_node* tree, const std::uint8_t* plan, std::size_t size) {
    // The plan decides the order of element packs; values come from the plan too.
    for (std::size_t k = 0; k < size && k < 32; ++k) {
      i[0] = plan[k];
      f[0] = plan[k] * 0.5;
      s[1] = (plan[k] & 1) != 0 ? first : nullptr;
      parcel_pack(tree, plan[k] % 4);
    }
    parcel_pack(tree, 0);
  }
};

void load_into_fixed(int which, const std::uint8_t* image, std::size_t size, int mode) {
  Fixed fixed;
  parcel_node* tree = fixed.map(which);
  if (tree == nullptr) return;
  if (parcel_load(tree, PARCEL_MEM | mode, image, size) == 0) unpack_all(tree);
  parcel_free(tree);
}

void raw_image(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  load_into_fixed(data[0], data + 1, size - 1, (data[0] & 0x80) != 0 ? PARCEL_EXCESS_OK : 0);
}

void damaged_image(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  Fixed fixed;
  parcel_node* tree = fixed.map(data[0]);
  if (tree == nullptr) return;
  const std::size_t plan = data[1] % 8;
  fixed.pack(tree, data + 2, plan < size - 2 ? plan : size - 2);
  void* image = nullptr;
  std::size_t length = 0;
  if (parcel_dump(tree, PARCEL_MEM, &image, &length) != 0) {
    parcel_free(tree);
    return;
  }
  parcel_free(tree);
  // The rest of the input: pairs of (offset, byte) written over the image,
  // and a final byte that may cut it.
  auto* bytes = static_cast<std::uint8_t*>(image);
  std::size_t at = 2 + plan;
  for (; at + 1 < size; at += 2) bytes[(data[at] * 7u + data[at + 1]) % length] ^= data[at + 1];
  std::size_t kept = length;
  if (at < size && data[at] < length) kept = data[at];
  load_into_fixed(data[0], bytes, kept, (data[1] & 0x80) != 0 ? PARCEL_EXCESS_OK : 0);
  tracked_free(image);
}

int load_gathered(const void* image, std::size_t length, void* which) {
  load_into_fixed(*static_cast<int*>(which), static_cast<const std::uint8_t*>(image), length, 0);
  return length % 97 == 0 ? -1 : 0;  // now and then the callback stops the stream
}

void memory_gather(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  int which = data[0];
  const std::size_t step = 1 + data[1];
  parcel_partial* partial = nullptr;
  for (std::size_t at = 2; at < size; at += step) {
    const std::size_t portion = step < size - at ? step : size - at;
    if (parcel_mem_gather(data + at, portion, &partial, load_gathered, &which) != 1) break;
  }
  parcel_partial_free(&partial);
}

void pipe_gather(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 60000) return;  // a pipe holds this much without a reader
  int ends[2];
  if (pipe(ends) != 0) return;
  if (write(ends[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) fault();
  int which = data[0];
  if ((data[0] & 0x80) != 0) {
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    parcel_partial* partial = nullptr;
    parcel_fd_gather(ends[0], &partial, load_gathered, &which);  // runs dry: 1
    close(ends[1]);
    parcel_fd_gather(ends[0], &partial, load_gathered, &which);  // the end: 0
    parcel_partial_free(&partial);
  } else {
    close(ends[1]);
    for (int k = 0; k < 1000; ++k) {
      Fixed fixed;
      parcel_node* tree = fixed.map(which);
      if (tree == nullptr) break;
      const int loaded = parcel_load(tree, PARCEL_FD, ends[0]);
      if (loaded == 0) unpack_all(tree);
      parcel_free(tree);
      if (loaded != 0) break;
    }
  }
  close(ends[0]);
}

alignas(16) unsigned char scratch[1 << 16];

// The furthest byte of the scratch area that any node of the pass may touch.
bool fits_scratch(parcel_node* parent) {
  bool fits = true;
  parcel_detail::for_each_field(parent, [&](const parcel_detail::Field& field) {
    const parcel_node* node = field.node;
    if (node->type == ParcelType::PARCEL_TYPE_ARY) {
      fits = fits_scratch(field.node);
      return fits;
    }
    std::size_t size = sizeof(parcel_bin);
    if (node->type != ParcelType::PARCEL_TYPE_BIN)
      size = std::size_t{parcel_detail::type_info(node->type).size} * node->num;
    const auto start = reinterpret_cast<std::uintptr_t>(field.address);
    const auto base = reinterpret_cast<std::uintptr_t>(scratch);
    fits = start >= base && start - base + size <= sizeof scratch;
    return fits;
  });
  return fits;
}

void format_round_trip(const std::uint8_t* data, std::size_t size) {
  char format[48];
  std::size_t length = 0;
  while (length < size && length + 1 < sizeof format && data[length] != '\n') {
    format[length] = static_cast<char>(data[length]);
    ++length;
  }
  format[length] = '\0';
  const std::uint8_t* rest = data + length + (length < size ? 1 : 0);
  const std::size_t rest_size = size - static_cast<std::size_t>(rest - data);
  // Arguments in the format's order: an address for each value outside a
  // structure and each "S" and "B", a count (1 to 4) for each "#".
  ParcelArgument arguments[48];
  std::size_t count = 0;
  int structure = 0;
  std::size_t next = 0;
  for (std::size_t k = 0; k < length && count < 48; ++k) {
    const char character = format[k];
    if (character == '#') {
      // Mostly small counts; now and then none, or one too large to multiply.
      const int choice = next < rest_size ? rest[next++] : 0;
      const int value = choice == 255 ? 0x10000 : choice == 254 ? 0 : 1 + choice % 4;
      arguments[count++] = parcel_argument(value);
    } else if (character == 'S') {
      arguments[count++] = parcel_argument(static_cast<void*>(scratch));
      structure = 1;
    } else if (character == ')' && structure == 1) {
      structure = 0;  // good enough: a wrong guess only makes the map refuse
    } else if (std::strchr("iucjvIUfsB", character) != nullptr && structure == 0) {
      arguments[count++] = parcel_argument(static_cast<void*>(scratch));
    }
  }
  std::memset(scratch, 0, sizeof scratch);
  parcel_node* tree = parcel_map_va(format, std::span<const ParcelArgument>(arguments, count));
  if (tree == nullptr) return;
  if (!fits_scratch(tree)) {
    parcel_free(tree);
    return;
  }
  for (std::size_t k = next; k < rest_size && k < next + 16; ++k) parcel_pack(tree, rest[k] % 4);
  parcel_pack(tree, 0);
  if (next < rest_size && (rest[next] & 0x80) != 0) {
    // Unpacking a packed tree goes through its own image, and leaves it loaded.
    unpack_all(tree);
    parcel_pack(tree, 0);
  }
  void* image = nullptr;
  std::size_t image_size = 0;
  std::size_t measured = 0;
  if (parcel_dump(tree, PARCEL_GETSIZE, &measured) == 0 &&
      parcel_dump(tree, PARCEL_MEM, &image, &image_size) == 0) {
    if (!refused && measured != image_size) fault();
    // A tree must accept its own image.
    if (parcel_load(tree, PARCEL_MEM, image, image_size) != 0 && !refused) fault();
    unpack_all(tree);
    // Then the same image, damaged by the rest of the input.
    auto* bytes = static_cast<std::uint8_t*>(image);
    for (std::size_t k = next + 16; k + 1 < rest_size; k += 2)
      bytes[rest[k] % image_size] = rest[k + 1];
    if (parcel_load(tree, PARCEL_MEM | PARCEL_EXCESS_OK, image, image_size) == 0) unpack_all(tree);
    parcel_free(tree);
    tracked_free(image);
    return;
  }
  parcel_free(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  parcel_set_hooks(&hooks);
  refused = false;
  countdown = data[1] == 0 ? -1 : data[1] - 1;
  const std::uint8_t* rest = data + 2;
  const std::size_t rest_size = size - 2;
  switch (data[0] % 5) {
    case 0:
      raw_image(rest, rest_size);
      break;
    case 1:
      damaged_image(rest, rest_size);
      break;
    case 2:
      memory_gather(rest, rest_size);
      break;
    case 3:
      pipe_gather(rest, rest_size);
      break;
    default:
      format_round_trip(rest, rest_size);
      break;
  }
  countdown = -1;
  // Left over: only the texts and binary blocks that unpacking gave the caller.
  release_all();
  return 0;
}

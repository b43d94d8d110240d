#pragma once
// What the parcel tests share: a hook table that records messages and counts
// (or refuses) allocations, and an image encoder of the test's own, written
// from the byte layout, so that expected images never come from parcel itself.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "files/parcel.hpp"
#include "support/system.hpp"

namespace parcel_test {

using namespace velkor;

inline std::mutex message_lock;
inline std::string messages;
inline std::atomic<long> live_blocks{0};
inline std::atomic<long> allocations_left{-1};  // -1: never refuse

inline int record_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline int record_message(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::lock_guard guard(message_lock);
  messages += text;
  return 0;
}

inline bool refuse_now() {
  long left = allocations_left.load();
  while (left >= 0) {
    if (allocations_left.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

inline void* counted_malloc(std::size_t size) {
  if (refuse_now()) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) ++live_blocks;
  return block;
}

inline void* counted_realloc(void* block, std::size_t size) {
  if (refuse_now()) return nullptr;
  void* grown = std::realloc(block, size);
  if (grown != nullptr && block == nullptr) ++live_blocks;
  return grown;
}

inline void counted_free(void* block) {
  if (block != nullptr) --live_blocks;
  std::free(block);
}

inline parcel_hooks recording_hooks = {record_message, counted_malloc, counted_realloc,
                                       counted_free,   parcel_fatal,   0};

// Installs the recording table for one test and clears what it records.
struct RecordingHooks {
  explicit RecordingHooks(std::int32_t gather_max = 0) {
    recording_hooks.gather_max = gather_max;
    parcel_set_hooks(&recording_hooks);
    clear();
    allocations_left = -1;
  }
  ~RecordingHooks() {
    allocations_left = -1;
    parcel_set_hooks(nullptr);
  }
  static void clear() {
    std::lock_guard guard(message_lock);
    messages.clear();
  }
  static std::string text() {
    std::lock_guard guard(message_lock);
    return messages;
  }
};

using Bytes = std::vector<std::uint8_t>;

// An image built by hand: head, format, counts, then values in either byte order.
struct ImageBuilder {
  Bytes bytes;
  bool big_endian = false;

  ImageBuilder(const std::string& format, std::vector<std::uint32_t> counts, bool big = false,
               std::uint8_t flags = 0xFF)
      : big_endian(big) {
    if (flags == 0xFF) {
      flags = static_cast<std::uint8_t>((big ? 1 : 0) |
                                        (format.find('s') != std::string::npos ? 2 : 0));
    }
    bytes = {0x74, 0x70, 0x6C, flags, 0, 0, 0, 0};
    for (char c : format) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
    for (std::uint32_t count : counts) u32(count);
  }
  ImageBuilder& raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
  template <class T>
  ImageBuilder& value(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    // The tests run on a little-endian machine; big-endian values are reversed.
    if (big_endian) {
      for (std::size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    }
    return raw(b, sizeof(T));
  }
  ImageBuilder& u32(std::uint32_t v) { return value(v); }
  // A string in the length-plus-one form (null for nullptr).
  ImageBuilder& text(const char* s) {
    if (s == nullptr) return u32(0);
    u32(static_cast<std::uint32_t>(std::strlen(s) + 1));
    return raw(s, std::strlen(s));
  }
  // A string in the older form: its length, then its characters.
  ImageBuilder& old_text(const char* s) {
    u32(static_cast<std::uint32_t>(std::strlen(s)));
    return raw(s, std::strlen(s));
  }
  // Sets the total length to the bytes so far, and returns them.
  Bytes finish() {
    Bytes out = bytes;
    std::uint32_t total = static_cast<std::uint32_t>(out.size());
    std::uint8_t b[4];
    std::memcpy(b, &total, 4);
    if (big_endian) {
      std::swap(b[0], b[3]);
      std::swap(b[1], b[2]);
    }
    std::memcpy(out.data() + 4, b, 4);
    return out;
  }
};

// The image of a packed tree, dumped into a new buffer.
inline Bytes dump_bytes(parcel_node* tree) {
  void* image = nullptr;
  std::size_t size = 0;
  if (parcel_dump(tree, PARCEL_MEM, &image, &size) != 0) return {};
  Bytes out(static_cast<const std::uint8_t*>(image),
            static_cast<const std::uint8_t*>(image) + size);
  parcel_hook().free(image);
  return out;
}

// A new empty file in the system's temporary folder; its path.
inline std::string make_temporary_file(const char* stem) {
  std::string path = (std::filesystem::temp_directory_path() / stem).string() + "_XXXXXX";
  const int descriptor = mkstemp(path.data());
  if (descriptor >= 0) close(descriptor);
  return path;
}

inline void release_text(char*& text) {
  parcel_hook().free(text);
  text = nullptr;
}

}  // namespace parcel_test

// The hook table with its defaults, and allocation through it.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/parcel_detail.hpp"

namespace velkor {

namespace {

void* heap_allocate(std::size_t size) { return std::malloc(size); }
void* heap_reallocate(void* block, std::size_t size) { return std::realloc(block, size); }
void heap_release(void* block) { std::free(block); }

constexpr parcel_hooks default_hooks = {parcel_oops,  heap_allocate, heap_reallocate,
                                        heap_release, parcel_fatal,  0};

std::atomic<const parcel_hooks*> current_hooks{&default_hooks};

}  // namespace

int parcel_oops(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The default outlet: a message that cannot reach stderr has no other way.
  (void)std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  return 0;
}

void parcel_fatal(const char* format, ...) {
  // The message is cut to fit; parcel itself then ends the failed operation.
  char message[100];
  va_list arguments;
  va_start(arguments, format);
  (void)std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  parcel_hook().oops("%s", message);
}

const parcel_hooks& parcel_hook() { return *current_hooks.load(std::memory_order_acquire); }

void parcel_set_hooks(const parcel_hooks* table) {
  current_hooks.store(table != nullptr ? table : &default_hooks, std::memory_order_release);
}

namespace parcel_detail {

void* allocate(const parcel_hooks& hooks, std::size_t size) {
  // A zero-byte request still yields a block of its own, so that null means failure.
  void* block = hooks.malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    hooks.fatal("out of memory\n");
    return nullptr;
  }
  std::memset(block, 0, size);
  return block;
}

void* reallocate(const parcel_hooks& hooks, void* block, std::size_t size) {
  void* grown = hooks.realloc(block, size == 0 ? 1 : size);
  if (grown == nullptr) hooks.fatal("out of memory\n");
  return grown;
}

void release(const parcel_hooks& hooks, void* block) {
  if (block != nullptr) hooks.free(block);
}

bool unsupported_type(const parcel_hooks& hooks) {
  hooks.fatal("unsupported format character\n");
  return false;
}

}  // namespace parcel_detail
}  // namespace velkor

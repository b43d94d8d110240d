#pragma once
// The process-wide hook table through which parcel reports, allocates and
// fails. The table is read through an atomic pointer and never changes under
// a reader: a replacement is a new table that the caller keeps alive for as
// long as parcel may use it. Every tree copies the table when it is mapped,
// so a tree allocates and releases through one heap for its whole life.

#include <cstddef>
#include <cstdint>

namespace velkor {

typedef int (*parcel_oops_hook)(const char* format, ...) __attribute__((format(printf, 1, 2)));
typedef void (*parcel_fatal_hook)(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct parcel_hooks {
  parcel_oops_hook oops;  // reports a message; the result is ignored
  void* (*malloc)(std::size_t size);
  void* (*realloc)(void* block, std::size_t size);
  void (*free)(void* block);
  // Reports a fatal condition. parcel ends the operation in progress after it
  // returns; a hook may also leave by its own means, but must not return into
  // a parcel call that it expects to continue.
  parcel_fatal_hook fatal;
  std::int32_t gather_max;  // largest image the gatherers accept; 0 (or less): no limit
};

// Writes the message to standard error; returns 0.
int parcel_oops(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats the message into 100 bytes and passes it to the current `oops`.
void parcel_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The table in force: the defaults (standard error and the C heap) until replaced.
const parcel_hooks& parcel_hook();
// Installs `table` (null: the defaults again). Set up before use, from one thread.
void parcel_set_hooks(const parcel_hooks* table);

}  // namespace velkor

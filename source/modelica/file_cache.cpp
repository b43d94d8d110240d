// The file cache on a uthash table keyed by file name. uthash runs in its
// non-fatal out-of-memory mode: a failed table allocation refuses the one
// entry being added instead of ending the process.
#include "modelica/file_cache.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.hpp"
#include "modelica/utility.hpp"
#include "platform/directories.hpp"
#include "platform/lock.hpp"

namespace velkor {
namespace {
void* fileCacheAllocate(std::size_t size);
struct FileCacheEntry;
void refuseEntry(FileCacheEntry* entry);
}  // namespace
}  // namespace velkor

#define HASH_NONFATAL_OOM 1
#define uthash_nonfatal_oom(entry) refuseEntry(entry)
#define uthash_malloc(size) fileCacheAllocate(size)
#define uthash_free(pointer, size) std::free(pointer)
#include <uthash.h>

namespace velkor {

namespace {

struct FileCacheEntry {
  char* fileName;     // the entry's own copy; the key
  std::FILE* stream;  // null while a caller holds it
  std::int32_t line;  // lines already read from the stream
  bool refused;       // the table had no memory to take the entry
  UT_hash_handle hh;
};

std::atomic<FileCacheAllocator> allocator{nullptr};

void* fileCacheAllocate(std::size_t size) {
  const FileCacheAllocator chosen = allocator.load();
  return chosen ? chosen(size) : std::malloc(size);
}

void refuseEntry(FileCacheEntry* entry) { entry->refused = true; }

// The lock comes into being with the library's static objects and goes with
// them at exit.
Lock cacheLock;
FileCacheEntry* table = nullptr;

unsigned keyLength(const char* name) { return static_cast<unsigned>(std::strlen(name)); }

// Under the lock.
FileCacheEntry* find(const char* name) {
  FileCacheEntry* entry = nullptr;
  HASH_FIND(hh, table, name, keyLength(name), entry);
  return entry;
}

// Reads up to and including the next n line feeds; stops at the end.
void skipLines(std::FILE* stream, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) {
    int c;
    do c = std::getc(stream);
    while (c != '\n' && c != EOF);
    if (c == EOF) return;
  }
}

// Takes the cached stream of `name` out of its entry, positioned after n
// lines; null when there is none (or it could not be rewound).
std::FILE* takeCachedStream(const char* name, std::int32_t n) {
  std::int32_t skip = n;
  std::FILE* stream = nullptr;
  {
    LockHold hold(cacheLock);
    FileCacheEntry* entry = find(name);
    if (!entry || !entry->stream) return nullptr;
    stream = entry->stream;
    entry->stream = nullptr;
    if (n > 0 && n >= entry->line) {
      skip = n - entry->line;
    } else if (std::fseek(stream, 0, SEEK_SET) != 0) {
      FileCloser{}(stream);
      return nullptr;
    }
  }
  skipLines(stream, skip);
  return stream;
}

}  // namespace

OwnedFile OpenFileAtLine(const char* fileName, std::int32_t n) {
  const char* name = NullToEmpty(fileName);
  if (std::FILE* cached = takeCachedStream(name, n)) return OwnedFile(cached);
  OwnedFile stream(OpenFile(name, "rb"));
  if (!stream)
    ModelicaFormatError("Not possible to open file \"%s\" for reading:\n%s\n", name,
                        std::strerror(errno));
  skipLines(stream.get(), n);
  return stream;
}

void CacheOpenFile(OwnedFile stream, const char* fileName, std::int32_t line) {
  if (!fileName) return;  // the stream closes on the way out
  LockHold hold(cacheLock);
  if (FileCacheEntry* entry = find(fileName)) {
    // Two callers held streams of this file: the last one handed back stays.
    if (entry->stream) FileCloser{}(entry->stream);
    entry->stream = stream.release();
    entry->line = line;
    return;
  }
  auto* entry = static_cast<FileCacheEntry*>(fileCacheAllocate(sizeof(FileCacheEntry)));
  if (!entry) return;
  std::memset(entry, 0, sizeof *entry);
  const std::size_t length = std::strlen(fileName);
  entry->fileName = static_cast<char*>(fileCacheAllocate(length + 1));
  if (!entry->fileName) {
    std::free(entry);
    return;
  }
  std::memcpy(entry->fileName, fileName, length + 1);
  entry->stream = stream.get();
  entry->line = line;
  HASH_ADD_KEYPTR(hh, table, entry->fileName, keyLength(entry->fileName), entry);
  if (entry->refused) {
    std::free(entry->fileName);
    std::free(entry);
    return;
  }
  static_cast<void>(stream.release());
}

void CloseCachedFile(const char* fileName) {
  if (!fileName) return;
  LockHold hold(cacheLock);
  FileCacheEntry* entry = find(fileName);
  if (!entry) return;
  if (entry->stream) FileCloser{}(entry->stream);
  // The table frees its own storage with its last entry.
  HASH_DELETE(hh, table, entry);
  std::free(entry->fileName);
  std::free(entry);
}

OwnedFile OpenFileForAppend(const char* fileName) {
  const char* name = NullToEmpty(fileName);
  if (name[0] == '\0') ModelicaError("fileName is an empty string.\nOpening of file is aborted\n");
  CloseCachedFile(name);
  OwnedFile stream(OpenFile(name, "a"));
  if (!stream)
    ModelicaFormatError("Not possible to open file \"%s\" for writing:\n%s\n", name,
                        std::strerror(errno));
  return stream;
}

std::uint32_t HashFileName(const char* text) {
  const char* key = NullToEmpty(text);
  unsigned hash = 0;
  HASH_VALUE(key, keyLength(key), hash);
  return hash;
}

CachedFileState InspectCachedFile(const char* fileName) {
  if (!fileName) return {};
  LockHold hold(cacheLock);
  const FileCacheEntry* entry = find(fileName);
  if (!entry) return {};
  return {true, entry->stream != nullptr, entry->line};
}

void SetFileCacheAllocator(FileCacheAllocator chosen) { allocator.store(chosen); }

}  // namespace velkor

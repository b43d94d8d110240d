// Directory listings for external functions: a small directory-stream
// facility over the system's folder search, and the external functions that
// list and count the entries of a folder ("." and ".." never among them).
//
// The stream operations report by result and errno, as the C library's
// directory functions do; the external functions raise model errors, and
// close their stream on the way out.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/directories.hpp"

namespace velkor {

// One delivered entry; its name lives in the stream.
struct DirEntry {
  std::uint64_t inode = 0;         // always 0
  std::uint16_t recordLength = 0;  // always 0
  std::uint16_t nameLength = 0;
  char* name = nullptr;
};

// The state of one listing. Positions count without bound; a listing ends
// only when the folder has no further entry.
struct DirStream {
  char foundName[DirectoryEntryNameSize];  // the entry the search found last
  DirEntry entry;
  DirectorySearch search;  // no handle while no search is open
  std::int64_t position;   // entries delivered so far; -1 once the listing ended
  char* folder;            // the folder's path, owned by the stream
};

// A stream on the folder, holding its first entry; null with errno EFAULT
// for a null path, ENOTDIR for an empty path or one that is not a folder,
// ENOENT when the path does not exist, ENOMEM without memory, or the
// system's error when the folder cannot be listed.
DirStream* DirOpen(const char* path);
// The next entry, or null: at the end of the listing with errno 0, EFAULT
// for a null stream, EINVAL for a stream whose entry does not point into it,
// or the system's error of a failed listing.
DirEntry* DirRead(DirStream* stream);
// Closes the search and frees the stream: 0, or -1 (errno EFAULT for a null
// stream, else the system's error of the close).
int DirClose(DirStream* stream);
// The next read starts the listing again.
void DirRewind(DirStream* stream);
// The number of entries delivered, -1 after the end (and for a null stream,
// errno EFAULT).
std::int64_t DirTell(DirStream* stream);
// -1 ends the listing; n >= 0 rewinds and reads until n entries are
// delivered or the listing ends; below -1 sets errno EINVAL.
void DirSeek(DirStream* stream, std::int64_t position);

struct DirStreamCloser {
  void operator()(DirStream* stream) const { DirClose(stream); }
};
using OwnedDirStream = std::unique_ptr<DirStream, DirStreamCloser>;

}  // namespace velkor

extern "C" {

// Fills files[0 .. nFiles-1] with the entry names in the order of the
// listing; more or fewer entries than nFiles is a model error.
void ModelicaInternal_readDirectory(const char* directory, int nFiles, const char** files);
int ModelicaInternal_getNumberOfFiles(const char* directory);

}  // extern "C"

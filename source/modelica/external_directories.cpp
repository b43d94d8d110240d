// Directory streams and the listing functions.
#include "modelica/external_directories.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/c_locale.hpp"
#include "modelica/utility.hpp"

namespace velkor {

namespace {

// DirRead does deliver these two names. Both external functions skip them with this test, so that
// a count from getNumberOfFiles fits the nFiles of readDirectory.
bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Starts the search and keeps its first entry; false when the folder has
// none (the listing has then ended) or on failure (errno set).
bool startSearch(DirStream& stream) {
  if (const int error = OpenDirectorySearch(stream.folder, stream.search)) {
    errno = error;
    return false;
  }
  bool found = false;
  const int error = NextDirectoryEntry(stream.search, stream.foundName, found);
  if (error != 0 || !found) {
    CloseDirectorySearch(stream.search);
    // Set after the close, which may change errno. When the folder simply had no entry, error is
    // 0, and that is how callers tell an empty folder from a failure.
    errno = error;
    return false;
  }
  return true;
}

// With position -1, DirRead returns null before it touches the closed search.
void endListing(DirStream& stream) {
  CloseDirectorySearch(stream.search);
  stream.position = -1;
}

// The one entry record and name buffer are reused, so a delivered name lasts only until the stream
// is read again.
DirEntry* deliver(DirStream& stream) {
  ++stream.position;
  stream.entry.name = stream.foundName;
  stream.entry.nameLength = static_cast<std::uint16_t>(std::strlen(stream.foundName));
  return &stream.entry;
}

// std::less orders unrelated pointers consistently, which the built-in < does not promise. A null
// name counts as outside.
bool pointsIntoStream(const DirStream& stream) {
  const std::less<const char*> below;
  const char* name = stream.entry.name;
  return name && !below(name, stream.foundName) &&
         below(name, stream.foundName + sizeof stream.foundName);
}

}  // namespace

DirStream* DirOpen(const char* path) {
  errno = 0;
  if (!path) {
    errno = EFAULT;
    return nullptr;
  }
  if (path[0] == '\0') {
    errno = ENOTDIR;
    return nullptr;
  }
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing) {
    errno = ENOENT;
    return nullptr;
  }
  if (kind != PathKind::Directory) {
    errno = ENOTDIR;
    return nullptr;
  }
  // calloc and malloc match the std::free calls in DirClose. No constructor runs, so the fields
  // start as zero bytes and those that need another value are set below.
  auto* stream = static_cast<DirStream*>(std::calloc(1, sizeof(DirStream)));
  const std::size_t length = std::strlen(path);
  char* folder = static_cast<char*>(std::malloc(length + 1));
  if (!stream || !folder) {
    std::free(stream);
    std::free(folder);
    errno = ENOMEM;
    return nullptr;
  }
  // The stream keeps its own copy of the path, because a read after a rewind opens the folder
  // again, when the caller's string may be gone.
  std::memcpy(folder, path, length + 1);
  stream->folder = folder;
  stream->entry.name = stream->foundName;
  stream->position = 0;
  if (!startSearch(*stream)) {
    if (errno != 0) {
      // A folder that cannot be listed is a failure, not an empty listing.
      const int error = errno;
      // The close can change errno, so the cause is put back afterwards.
      DirClose(stream);
      errno = error;
      return nullptr;
    }
    // An empty folder still gives a valid stream, whose first read returns null with errno 0.
    stream->position = -1;
  }
  return stream;
}

// Position 0 means that the first entry is still to be delivered, from the buffer or from a
// restarted search; above 0 the search is advanced. errno is cleared on entry so that null with
// errno 0 can only mean the end.
DirEntry* DirRead(DirStream* stream) {
  errno = 0;
  if (!stream) {
    errno = EFAULT;
    return nullptr;
  }
  if (!pointsIntoStream(*stream)) {
    errno = EINVAL;
    return nullptr;
  }
  if (stream->position < 0) return nullptr;
  if (stream->position == 0) {
    // After opening the search holds its first entry; after a rewind it
    // starts again.
    if (!stream->search.handle && !startSearch(*stream)) {
      const int error = errno;
      stream->position = -1;
      errno = error;
      return nullptr;
    }
    return deliver(*stream);
  }
  bool found = false;
  if (const int error = NextDirectoryEntry(stream->search, stream->foundName, found)) {
    // The search stays open and position keeps its count: a failed step does not end the listing.
    errno = error;
    return nullptr;
  }
  if (!found) {
    endListing(*stream);
    // Closing the search may have set errno, which would make a normal end look like a failure.
    errno = 0;
    return nullptr;
  }
  return deliver(*stream);
}

int DirClose(DirStream* stream) {
  if (!stream) {
    errno = EFAULT;
    return -1;
  }
  // This also runs on streams whose search has already been closed, as after a completed listing.
  // The error is kept in a variable because the frees may change errno.
  const int error = CloseDirectorySearch(stream->search);
  std::free(stream->folder);
  std::free(stream);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

void DirRewind(DirStream* stream) {
  if (!stream) {
    errno = EFAULT;
    return;
  }
  // DirRead starts a new search only if the handle is null, so the rewind relies on the close
  // clearing it.
  CloseDirectorySearch(stream->search);
  stream->position = 0;
}

std::int64_t DirTell(DirStream* stream) {
  if (!stream) {
    errno = EFAULT;
    return -1;
  }
  return stream->position;
}

void DirSeek(DirStream* stream, std::int64_t position) {
  if (!stream) {
    errno = EFAULT;
    return;
  }
  if (position < -1) {
    errno = EINVAL;
    return;
  }
  if (position == -1) {
    endListing(*stream);
    return;
  }
  DirRewind(stream);
  // Seeking to 3 reads three entries, and the next read delivers the fourth. Past the end,
  // position becomes -1, which is still below the goal, so it is the null result that stops the
  // loop.
  while (stream->position < position && DirRead(stream)) {
  }
}

}  // namespace velkor

using namespace velkor;

extern "C" {

void ModelicaInternal_readDirectory(const char* directory, int nFiles, const char** files) {
  const char* name = NullToEmpty(directory);
  // Owned, so that the stream is closed when a model error unwinds out of this function.
  OwnedDirStream stream(DirOpen(directory));
  if (!stream)
    ModelicaFormatError("1: Not possible to get file names of \"%s\":\n%s", name,
                        std::strerror(errno));
  int stored = 0;
  errno = 0;
  while (const DirEntry* entry = DirRead(stream.get())) {
    if (isDotEntry(entry->name)) continue;
    // Tested before storing, so files is not written beyond nFiles entries.
    if (stored >= nFiles)
      ModelicaFormatError(
          "Not possible to get file names of \"%s\":\nMore files in this directory as reported "
          "by nFiles (= %i)",
          name, nFiles);
    // This variant returns null instead of raising the error itself, so the message can name the
    // directory. A copy is needed because the next read overwrites the entry's name.
    char* copy = ModelicaAllocateStringWithErrorReturn(entry->nameLength);
    if (!copy) {
      if (errno != 0)
        ModelicaFormatError("Not possible to get file names of \"%s\":\n%s", name,
                            std::strerror(errno));
      ModelicaFormatError("Not possible to get file names of \"%s\":\nNot enough storage", name);
    }
    std::memcpy(copy, entry->name, entry->nameLength + 1u);
    files[stored++] = copy;
  }
  // Still the errno of the DirRead that ended the loop, so a listing that broke off is reported as
  // such and not as too few files.
  if (errno != 0)
    ModelicaFormatError("Not possible to get file names of \"%s\":\n%s", name,
                        std::strerror(errno));
  if (stored == nFiles) {
    // Released first, so the owner does not close the stream a second time.
    if (DirClose(stream.release()) != 0)
      ModelicaFormatError("Not possible to get file names of \"%s\":\n%s", name,
                          std::strerror(errno));
    return;
  }
  ModelicaFormatError(
      "Not possible to get file names of \"%s\":\nLess files (= %d) found as defined by "
      "argument nNames (= %d)",
      name, stored, nFiles);
}

int ModelicaInternal_getNumberOfFiles(const char* directory) {
  const char* name = NullToEmpty(directory);
  OwnedDirStream stream(DirOpen(directory));
  if (!stream)
    ModelicaFormatError("Not possible to get number of files in \"%s\":\n%s", name,
                        std::strerror(errno));
  int count = 0;
  errno = 0;
  while (const DirEntry* entry = DirRead(stream.get()))
    if (!isDotEntry(entry->name)) ++count;
  // Saved before the close, which may overwrite it; a failed read is reported in preference to a
  // failed close.
  int error = errno;
  if (DirClose(stream.release()) != 0 && error == 0) error = errno;
  if (error != 0)
    ModelicaFormatError("Not possible to get number of files in \"%s\":\n%s", name,
                        std::strerror(error));
  return count;
}

}  // extern "C"

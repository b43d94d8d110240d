// The file cache of line reading: per file name, the open reading stream and
// the number of lines already read from it, so that reading line n + 1 after
// line n continues where the last read stopped instead of starting over.
//
// One process-wide table shared by all threads and instances, guarded by one
// lock, with no size limit and no eviction: an entry lives until its file is
// closed, read past its end, or opened for appending. A stream belongs to the
// cache while it is stored there and to its caller between OpenFileAtLine
// and CacheOpenFile (or the caller's own close). Opening failures are model
// errors, raised after the lock is released; lack of memory only means that
// a stream is not kept (it is closed), and never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace velkor {

// A stream that is closed when its owner goes, unwinding included. The
// close reports nothing: the cache's streams only read, and a writer that
// must know whether its text arrived closes the stream itself.
struct FileCloser {
  void operator()(std::FILE* stream) const { (void)std::fclose(stream); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// A reading stream of the file positioned after n lines (or at its end): the
// cached stream when there is one (continuing from where it stands when n is
// at least its line count, else from the start), otherwise the file opened
// anew in text mode. A file that cannot be opened is the model error "Not
// possible to open file \"<name>\" for reading:\n<reason>\n".
OwnedFile OpenFileAtLine(const char* fileName, std::int32_t n);

// Hands a stream positioned after `line` lines back to the cache. A stream
// the entry already holds is closed: the last one handed back stays. With a
// null name, or without memory for a new entry, the stream is closed.
void CacheOpenFile(OwnedFile stream, const char* fileName, std::int32_t line);

// Removes the file's entry and closes its stream; an unknown name is ignored.
void CloseCachedFile(const char* fileName);

// A stream appending to the file in text mode, never cached; a cached reading
// stream of the file is closed first. An empty name is the model error
// "fileName is an empty string.\nOpening of file is aborted\n", a file that
// cannot be opened "Not possible to open file \"<name>\" for writing:\n<reason>\n".
OwnedFile OpenFileForAppend(const char* fileName);

// The table's hash of the text's bytes without the terminator.
std::uint32_t HashFileName(const char* text);

// What the cache holds for a file: whether it has an entry, whether that
// holds a stream, and its line count.
struct CachedFileState {
  bool present = false;
  bool holdsStream = false;
  std::int32_t line = 0;
};
CachedFileState InspectCachedFile(const char* fileName);

// Where the cache takes its memory (entries, name copies, the table); null
// restores the C heap. For tests of exhausted memory.
using FileCacheAllocator = void* (*)(std::size_t size);
void SetFileCacheAllocator(FileCacheAllocator allocator);

}  // namespace velkor

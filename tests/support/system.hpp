// The system services that tests use to arrange their cases: temporary
// folders, the environment, descriptors and pipes, file-size limits, guard
// pages and the program's own path. Where a service does not exist on the
// system, its function says so by its result, and the test skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// True when the tests run on Windows.
bool OnWindows();

// The system's name of a German locale, whose numbers have a decimal comma.
const char* CommaLocaleName();

// A new, empty folder under the system's folder for temporary files, whose
// name begins with `stem`; the path, or an empty text when it could not be
// made.
std::string NewTemporaryFolder(const std::string& stem);

// The environment of the process.
bool SetVariable(const char* name, const char* value);
void UnsetVariable(const char* name);

int ProcessId();

// True when `descriptor` is open in this process.
bool DescriptorIsOpen(int descriptor);

// A pipe of two descriptors, reading end first; false when none was made.
bool MakePipe(int (&ends)[2]);
// Makes reads from `descriptor` return at once when nothing is there;
// false where descriptors have no such mode.
bool MakeNonBlocking(int descriptor);

// While the object lives, a write to a pipe whose reader is gone fails
// with EPIPE instead of ending the process with a signal.
class QuietBrokenPipes {
 public:
  QuietBrokenPipes();
  ~QuietBrokenPipes();
  QuietBrokenPipes(const QuietBrokenPipes&) = delete;
  QuietBrokenPipes& operator=(const QuietBrokenPipes&) = delete;

 private:
  void* savedHandler_ = nullptr;
};

// Limits the size of the files this process writes to `bytes` (a write
// beyond fails instead of raising a signal) until the object is destroyed;
// `active` is false where the system has no such limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active = false;

 private:
  std::uint64_t saved_[2] = {};
  void* savedHandler_ = nullptr;
};

// Two pages of memory of which the second cannot be touched: a read or
// write past the end of the first one faults. Null when they could not be
// had.
struct GuardedPages {
  unsigned char* first = nullptr;
  std::size_t page = 0;
};
GuardedPages MapGuardedPages();
void UnmapGuardedPages(GuardedPages pages);

// The full path of the running program.
std::string ProgramPath();

// A second process: this program started afresh to run only the test named
// `test` (suite, a dot and name), with the path `handover` handed to it.
// Its exit code once it has ended; -1 when it could not be started.
int RunSecondProcess(const std::string& test, const std::string& handover);
// The same with a copy of this program at `program` (a UTF-8 path).
int RunProgramCopy(const std::string& program, const std::string& test,
                   const std::string& handover);
// In a second process, the path handed to it; empty in the first one.
std::string HandedOver();

// The path of the device that discards what is written to it.
std::string NullDevice();

// The error number of a write to a pipe whose reader is gone.
int BrokenPipeError();

// What the process holds, from the system's own records: resident memory,
// open descriptors (handles on Windows), mapped regions (loaded images on
// Windows), thread-storage keys in use (indices on Windows; counted as
// those still to be had, so that the limit need not be known), and the
// blocks in use on the heaps and their bytes (on Windows every heap of the
// process, walked; elsewhere the C library's bytes alone). A count the
// system does not keep is -1.
struct ProcessFootprint {
  long residentKiB = -1;
  long descriptors = -1;
  long mappings = -1;
  long freeThreadKeys = -1;
  long heapBlocks = -1;
  long heapBytes = -1;
};
ProcessFootprint MeasureProcess();

// While the object lives, the process holds every thread-storage key
// (index on Windows) that was still to be had; `held` counts them.
class AllThreadKeysHeld {
 public:
  AllThreadKeysHeld();
  ~AllThreadKeysHeld();
  AllThreadKeysHeld(const AllThreadKeysHeld&) = delete;
  AllThreadKeysHeld& operator=(const AllThreadKeysHeld&) = delete;
  long held = 0;

 private:
  std::vector<unsigned long> keys_;
};

// The exit code of a command from the result of std::system; -1 when the
// command did not end by exiting.
int ExitCodeOf(int systemResult);

// True when a file's permission bits refuse this process what they deny
// (not for the superuser, and not where files have no such bits).
bool PermissionsBind();

// The folder the system searches for libraries before its usual places, as
// the process set it (Windows: SetDllDirectory): false where the system has
// none; an empty text sets, and stands for, none.
bool SetLibrarySearchFolder(const std::string& folder);
std::string LibrarySearchFolder();

// True when the shared library `path` is loaded in this process.
bool LibraryIsLoaded(const std::string& path);

// While the object lives, every calloc called from the code of the loaded
// library that holds `addressInLibrary` returns null; the rest of the
// process is not affected. `active` is false when it could not be arranged
// (under a sanitizer, whose allocator is its own).
class LibraryHeapFailure {
 public:
  explicit LibraryHeapFailure(void* addressInLibrary);
  ~LibraryHeapFailure();
  LibraryHeapFailure(const LibraryHeapFailure&) = delete;
  LibraryHeapFailure& operator=(const LibraryHeapFailure&) = delete;
  bool active = false;

 private:
  void* library_ = nullptr;
  void** entry_ = nullptr;
  void* saved_ = nullptr;
};

}  // namespace testsupport

namespace testsupport {

// Counts the calls of malloc, calloc and realloc made by this program and
// by the loaded library that holds `addressInLibrary` (the program owns the
// process's allocator for this) while counting is on; StartHeapCount starts
// from zero, SetHeapCounting returns whether it was on. False from
// CountHeapCalls when they cannot be counted. Not in a program that makes a
// library's heap fail.
bool CountHeapCalls(void* addressInLibrary);
void StartHeapCount();
void StopHeapCount();
bool SetHeapCounting(bool on);
long HeapCalls();

}  // namespace testsupport

namespace testsupport {

// Flushes of mapped file views made by this program's own code: counted,
// and made to fail with an input/output error while `FailFlushes(true)`
// holds. While `FailFileFlushes(true)` holds, the call that waits for a
// file's written data to reach its storage fails with an input/output error
// instead (on Windows FlushFileBuffers, not counted; where one call flushes
// and waits, as msync does, that call). False from InterceptFlushes when
// they cannot be intercepted.
bool InterceptFlushes();
void FailFlushes(bool fail);
void FailFileFlushes(bool fail);
int FlushCount();
void ResetFlushCount();

}  // namespace testsupport

// The tests' system services on POSIX.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/system.hpp"

namespace testsupport {

bool OnWindows() { return false; }

std::string NewTemporaryFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in `pattern` itself, which then holds the name of the
  // folder made.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool SetVariable(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

void UnsetVariable(const char* name) { unsetenv(name); }

int ProcessId() { return static_cast<int>(getpid()); }

bool DescriptorIsOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

bool MakePipe(int (&ends)[2]) { return pipe(ends) == 0; }

namespace {
constexpr const char* HandoverVariable = "VELKOR_TEST_HANDOVER";
}  // namespace

int RunSecondProcess(const std::string& test, const std::string& handover) {
  return RunProgramCopy(ProgramPath(), test, handover);
}

// The handover goes only into the child's environment; this process's own stays unchanged.
// `environment` and `arguments` hold bare pointers, so the strings behind them must live until
// posix_spawn returns. The call blocks until the child has ended.
int RunProgramCopy(const std::string& program, const std::string& test,
                   const std::string& handover) {
  std::string filter = "--gtest_filter=" + test;
  std::string variable = std::string(HandoverVariable) + "=" + handover;
  // The environment of this process with the handover added.
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(variable.data());
  environment.push_back(nullptr);
  char* arguments[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
    return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return ExitCodeOf(status);
}

std::string HandedOver() {
  const char* path = std::getenv(HandoverVariable);
  return path ? path : "";
}

ProcessFootprint MeasureProcess() {
  ProcessFootprint f;
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  // The first two numbers are total and resident size in pages: 250 resident pages of 4096 bytes
  // give 250 * 4 = 1000 KiB.
  if (statm >> pages >> resident) f.residentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
  std::error_code error;
  long descriptors = 0;
  // The count includes the descriptor the iterator itself holds on this folder and the one of
  // `statm`, which is still open.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++descriptors;
  if (!error) f.descriptors = descriptors;
  std::ifstream maps("/proc/self/maps");
  if (maps) {
    long lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    f.mappings = lines;
  }
  // Every key still to be had, taken and given back at once.
  std::vector<pthread_key_t> keys;
  // Keys are kept until creation fails. Deleting each at once would free it for the next round,
  // and the loop would not end.
  for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;) keys.push_back(key);
  for (pthread_key_t key : keys) pthread_key_delete(key);
  f.freeThreadKeys = static_cast<long>(keys.size());
#ifdef __GLIBC__
  // The C library counts bytes in use, not blocks.
  const struct mallinfo2 heap = mallinfo2();
  // Large blocks that are mapped on their own are counted only in `hblkhd`, so both numbers are
  // needed. `heapBlocks` stays -1.
  f.heapBytes = static_cast<long>(heap.uordblks + heap.hblkhd);
#endif
  return f;
}

AllThreadKeysHeld::AllThreadKeysHeld() {
  for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;) keys_.push_back(key);
  held = static_cast<long>(keys_.size());
}

AllThreadKeysHeld::~AllThreadKeysHeld() {
  for (unsigned long key : keys_) pthread_key_delete(static_cast<pthread_key_t>(key));
}

bool SetLibrarySearchFolder(const std::string&) { return false; }
std::string LibrarySearchFolder() { return {}; }

std::string NullDevice() { return "/dev/null"; }

int BrokenPipeError() { return EPIPE; }

const char* CommaLocaleName() { return "de_DE.UTF-8"; }

int ExitCodeOf(int systemResult) {
  // Also decodes the status from waitpid, which has the same form. On Linux an exit with 3 arrives
  // as 768 and gives 3; a child ended by a signal gives -1.
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

bool PermissionsBind() { return geteuid() != 0; }

bool MakeNonBlocking(int descriptor) { return fcntl(descriptor, F_SETFL, O_NONBLOCK) == 0; }

// The handler belongs to the whole process, so nested objects must be destroyed in reverse order
// for the first handler to come back.
QuietBrokenPipes::QuietBrokenPipes()
    : savedHandler_(reinterpret_cast<void*>(std::signal(SIGPIPE, SIG_IGN))) {}

QuietBrokenPipes::~QuietBrokenPipes() {
  std::signal(SIGPIPE, reinterpret_cast<void (*)(int)>(savedHandler_));
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit kept{};
  if (getrlimit(RLIMIT_FSIZE, &kept) != 0) return;
  saved_[0] = kept.rlim_cur;
  saved_[1] = kept.rlim_max;
  rlimit limited = kept;
  // Only the soft limit is lowered. A process without privileges could not raise the hard limit
  // again afterwards.
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  // Ignored before the limit takes effect, so that no write in between can raise the signal.
  savedHandler_ = reinterpret_cast<void*>(std::signal(SIGXFSZ, SIG_IGN));
  active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  // When the limit could not be read, `saved_` is still zero, and restoring it would ask for a
  // limit of zero bytes.
  if (!active) return;
  rlimit kept{};
  kept.rlim_cur = static_cast<rlim_t>(saved_[0]);
  kept.rlim_max = static_cast<rlim_t>(saved_[1]);
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(savedHandler_));
}

GuardedPages MapGuardedPages() {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // One mapping for both pages keeps them adjacent. With pages of 4096 bytes, `first[4095]` can be
  // used and `first[4096]` faults.
  void* memory =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return {};
  auto* first = static_cast<unsigned char*>(memory);
  if (mprotect(first + page, page, PROT_NONE) != 0) {
    munmap(memory, 2 * page);
    return {};
  }
  return GuardedPages{first, page};
}

void UnmapGuardedPages(GuardedPages pages) {
  // The length covers the guard page too, as it is part of the same mapping. The empty result of a
  // failed MapGuardedPages is accepted.
  if (pages.first) munmap(pages.first, 2 * pages.page);
}

std::string ProgramPath() {
  char full[PATH_MAX];
  return realpath("/proc/self/exe", full) ? full : "";
}

bool LibraryIsLoaded(const std::string& path) {
  // RTLD_NOLOAD finds the library without loading it, but a handle it returns adds a reference.
  // Unless that is closed, the library would stay loaded after its users let it go.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace testsupport

// The tests' system services on Windows.
#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <windows.h>
// After windows.h, which the others need first.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <psapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/system.hpp"

namespace testsupport {

namespace {
constexpr unsigned PipeBuffer = 1 << 16;
constexpr int FolderTries = 100;
constexpr std::uintptr_t HandleStep = 4;
constexpr std::uintptr_t HandleLimit = 1 << 16;
constexpr DWORD HeapListSize = 256;
}  // namespace

bool OnWindows() { return true; }

std::string NewTemporaryFolder(const std::string& stem) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  for (int attempt = 0; attempt < FolderTries; ++attempt) {
    unsigned random = 0;
    if (rand_s(&random) != 0) return {};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random);
    const std::filesystem::path folder = base / (stem + suffix);
    if (std::filesystem::create_directory(folder, error)) return folder.string();
  }
  return {};
}

bool SetVariable(const char* name, const char* value) {
  return _putenv((std::string(name) + "=" + value).c_str()) == 0;
}

void UnsetVariable(const char* name) { _putenv((std::string(name) + "=").c_str()); }

int ProcessId() { return _getpid(); }

bool DescriptorIsOpen(int descriptor) { return _get_osfhandle(descriptor) != -1; }

namespace {
constexpr const char* HandoverVariable = "VELKOR_TEST_HANDOVER";
}  // namespace

int RunSecondProcess(const std::string& test, const std::string& handover) {
  return RunProgramCopy(ProgramPath(), test, handover);
}

namespace {
std::wstring wide(const std::string& utf8) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), units);
  text.pop_back();
  return text;
}
}  // namespace

int RunProgramCopy(const std::string& program, const std::string& test,
                   const std::string& handover) {
  const std::wstring path = wide(program);
  if (path.empty() || !SetVariable(HandoverVariable, handover.c_str())) return -1;
  // The arguments are joined into one command line: the path is quoted.
  const std::wstring quoted = L"\"" + path + L"\"";
  const std::wstring filter = wide("--gtest_filter=" + test);
  const intptr_t status = _wspawnl(_P_WAIT, path.c_str(), quoted.c_str(), filter.c_str(), nullptr);
  UnsetVariable(HandoverVariable);
  return status == -1 ? -1 : static_cast<int>(status);
}

std::string HandedOver() {
  const char* path = std::getenv(HandoverVariable);
  return path && *path ? path : "";
}

namespace {

// The busy blocks of every heap of the process: the C library's, the
// system's and any a library made. Each heap is locked while it is walked.
void countHeapBlocks(ProcessFootprint& f) {
  HANDLE heaps[HeapListSize];
  const DWORD count = GetProcessHeaps(HeapListSize, heaps);
  if (count == 0 || count > HeapListSize) return;
  long blocks = 0, bytes = 0;
  for (DWORD k = 0; k < count; ++k) {
    if (!HeapLock(heaps[k])) return;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[k], &entry)) {
      if (!(entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)) continue;
      ++blocks;
      bytes += static_cast<long>(entry.cbData);
    }
    const bool walked = GetLastError() == ERROR_NO_MORE_ITEMS;
    HeapUnlock(heaps[k]);
    if (!walked) return;
  }
  f.heapBlocks = blocks;
  f.heapBytes = bytes;
}

}  // namespace

ProcessFootprint MeasureProcess() {
  ProcessFootprint f;
  PROCESS_MEMORY_COUNTERS memory{};
  if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    f.residentKiB = static_cast<long>(memory.WorkingSetSize / 1024);
  // Handles are multiples of four below the table's size, and each open one
  // answers a question about itself (the system's own count is not kept
  // everywhere).
  long handles = 0;
  for (std::uintptr_t value = HandleStep; value < HandleLimit; value += HandleStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++handles;
  }
  f.descriptors = handles;
  // Each loaded image is one allocation of its own kind; count their bases.
  long images = 0;
  const unsigned char* address = nullptr;
  const void* lastBase = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.Type == MEM_IMAGE && region.AllocationBase != lastBase) {
      ++images;
      lastBase = region.AllocationBase;
    }
    address = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
  }
  f.mappings = images;
  // Every index still to be had, taken and given back at once.
  std::vector<DWORD> indices;
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) indices.push_back(index);
  for (DWORD index : indices) TlsFree(index);
  f.freeThreadKeys = static_cast<long>(indices.size());
  countHeapBlocks(f);
  return f;
}

AllThreadKeysHeld::AllThreadKeysHeld() {
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) keys_.push_back(index);
  held = static_cast<long>(keys_.size());
}

AllThreadKeysHeld::~AllThreadKeysHeld() {
  for (unsigned long index : keys_) TlsFree(static_cast<DWORD>(index));
}

bool SetLibrarySearchFolder(const std::string& folder) {
  return SetDllDirectoryW(folder.empty() ? nullptr : wide(folder).c_str()) != 0;
}

std::string LibrarySearchFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetDllDirectoryW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return {};
  char text[4 * MAX_PATH + 1] = {};
  WideCharToMultiByte(CP_UTF8, 0, folder, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

std::string NullDevice() { return "NUL"; }

const char* CommaLocaleName() { return "German_Germany.1252"; }

// The C library has no error number of its own for a pipe that is being
// closed, and reports an invalid argument.
int BrokenPipeError() { return EINVAL; }

// The command interpreter hands the command's exit code back as it is.
int ExitCodeOf(int systemResult) { return systemResult; }

// A file without permissions is only marked read-only: it can still be read.
bool PermissionsBind() { return false; }

bool MakePipe(int (&ends)[2]) { return _pipe(ends, PipeBuffer, _O_BINARY) == 0; }

bool MakeNonBlocking(int) { return false; }

// A broken pipe raises no signal here.
QuietBrokenPipes::QuietBrokenPipes() {}
QuietBrokenPipes::~QuietBrokenPipes() {}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}
FileSizeLimit::~FileSizeLimit() {}

GuardedPages MapGuardedPages() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  void* memory = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!memory) return {};
  auto* first = static_cast<unsigned char*>(memory);
  DWORD previous = 0;
  if (!VirtualProtect(first + page, page, PAGE_NOACCESS, &previous)) {
    VirtualFree(memory, 0, MEM_RELEASE);
    return {};
  }
  return GuardedPages{first, page};
}

void UnmapGuardedPages(GuardedPages pages) {
  if (pages.first) VirtualFree(pages.first, 0, MEM_RELEASE);
}

std::string ProgramPath() {
  char full[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, full, MAX_PATH);
  return length > 0 && length < MAX_PATH ? full : "";
}

bool LibraryIsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

}  // namespace testsupport

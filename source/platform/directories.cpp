// The parts of files, directories and the environment that are the same on
// every system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/directories.hpp"
#include "platform/directories_shared.hpp"

namespace velkor {

Lock& EnvironmentLock() {
  static Lock lock;
  return lock;
}

bool AppendText(char* buffer, std::size_t size, std::size_t& at, const char* text, std::size_t n) {
  if (at + n + 1 > size) return false;
  std::memcpy(buffer + at, text, n);
  at += n;
  buffer[at] = '\0';
  return true;
}

char* RetriedPathForm(const char* path) {
  if (!path) return nullptr;
  const std::size_t length = std::strlen(path);
  const bool separator = std::strpbrk(path, "/\\") != nullptr;
  const char* colon = std::strchr(path, ':');
  const bool drive = !separator && length > 0 && colon == path + length - 1;
  if (!drive && !(separator && length >= 2 && IsSeparator(path[length - 1]))) return nullptr;
  char* changed = static_cast<char*>(std::malloc(length + 2));
  if (!changed) return nullptr;
  std::memcpy(changed, path, length + 1);
  if (drive) {
    changed[length] = '\\';
    changed[length + 1] = '\0';
  } else {
    changed[length - 1] = '\0';
  }
  return changed;
}

char* CopyEnvironmentVariable(const char* name, std::size_t& size) {
  size = 0;
  if (!name) return nullptr;
  LockHold hold(EnvironmentLock());
  const char* value = std::getenv(name);
  if (!value) return nullptr;
  const std::size_t length = std::strlen(value) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (!copy) return nullptr;
  std::memcpy(copy, value, length);
  size = length;
  return copy;
}

}  // namespace velkor

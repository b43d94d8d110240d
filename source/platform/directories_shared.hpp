// What the common directories file (directories.cpp) gives the two system
// files: the lock under which the runtime's own reads and changes of the
// environment take turns, the error number of a failed C library call, the
// separators of a path and bounded appending to one.
#pragma once

#include <cerrno>
#include <cstddef>

#include "platform/lock.hpp"

namespace velkor {

// getenv may not run while the environment changes.
Lock& EnvironmentLock();

// Either slash, as a path written for Windows may use both.
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// 0 for a call that returned 0, else the error number the call left.
inline int ErrorOf(int result) { return result == 0 ? 0 : errno; }

// Appends `text` (n characters) at `at` when it fits, keeping room for the
// terminator; false (and nothing written) when it does not.
bool AppendText(char* buffer, std::size_t size, std::size_t& at, const char* text, std::size_t n);

}  // namespace velkor

// Windows only: the entries of a loaded image's import table, through which
// its code calls the system's DLLs, so that a test can put a function of its
// own in place of one of them.
#pragma once

namespace testsupport {

// The address of the entry of `image` (a module handle) for `function` of
// the DLL `library`; null when the image imports no such function.
void** ImportEntry(void* image, const char* library, const char* function);

// Writes `value` into an entry; false when the entry cannot be written.
bool ReplaceImportEntry(void** entry, void* value);

}  // namespace testsupport

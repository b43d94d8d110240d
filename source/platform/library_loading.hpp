// Loading shared libraries at run time, and the path and text conversions
// that the loader of a model's external libraries needs. Paths are UTF-8.
#pragma once

namespace velkor {

// The file name ending of a shared library on this system.
#ifdef _WIN32
inline constexpr const char* SharedLibrarySuffix = ".dll";
#else
inline constexpr const char* SharedLibrarySuffix = ".so";
#endif

// Loads the library `path`; null when it cannot be loaded. With a search
// folder (not null, not empty) a relative path is looked for in that folder
// first and then where the system looks by itself; on systems that allow it,
// the libraries it depends on are looked for there too. No message is made.
void* LoadSharedLibrary(const char* path, const char* searchFolder);
// The address of `symbol` in a loaded library; null when it has none.
void* SharedLibrarySymbol(void* library, const char* symbol);
// Unloads a library loaded by LoadSharedLibrary; null is ignored.
void FreeSharedLibrary(void* library);

// Cuts the last component of a path in place, with the separator ('/' or
// '\') before it, so that a file's path becomes its folder: "a/b/c.so" gives
// "a/b", "/c.so" gives "/", "C:\c.dll" gives "C:\", and a bare name gives "".
void RemoveLastComponent(char* path);

// A zero-terminated UTF-16 copy of a UTF-8 text on the C heap (released with
// std::free); null when memory is exhausted. Sequences of one to three bytes
// are read; a byte with the top bit set that does not lead a two-byte
// sequence is read as the lead of a three-byte one. A sequence cut by the
// end of the text ends the conversion: nothing beyond the terminator is read.
char16_t* utf8ToUtf16(const char* text);

}  // namespace velkor

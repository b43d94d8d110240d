// The library's start and end on POSIX systems: a constructor and a
// destructor of the shared object. The loader offers a library no way to
// refuse its load, so the attach handler's result is not used.
#include "platform/library_entry.hpp"

namespace {

[[gnu::constructor]] void attachLibrary() { (void)velkor::LibraryAttached(); }

[[gnu::destructor]] void detachLibrary() { velkor::LibraryDetached(); }

}  // namespace

// The library's own start and end, as the system's loader reports them to a
// shared library. The library that is loaded (a unit) defines the two
// handlers; its system's entry file, compiled into that library, calls them.
//
// LibraryAttached runs once when the library is loaded, after its static
// objects are made and before any of its functions is called; false makes
// the load fail where the system lets a library refuse (Windows: the host's
// LoadLibrary returns null, and nothing of the library stays). Elsewhere the
// load goes on, and the handler's work is done again on first use.
//
// LibraryDetached runs once when the library is unloaded (also after a
// refused attach): on Windows before the destructors of its static objects
// run, so that everything it releases is still there.
#pragma once

namespace velkor {

bool LibraryAttached();
void LibraryDetached();

}  // namespace velkor

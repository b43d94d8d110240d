// The full path of the unit's own library file, found from an address
// inside it, whatever file name the library was loaded under.
#pragma once

namespace velkor {

// A process-wide buffer (set once; later calls return the same text); an
// empty text when the system cannot tell.
const char* modulePath();

}  // namespace velkor

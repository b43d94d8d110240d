// The one counting hook that this program's counted allocation functions
// call, in whichever file of the system they are defined.
#pragma once

namespace testsupport {

// Counts one call while counting is on.
void CountHeapCall();

}  // namespace testsupport

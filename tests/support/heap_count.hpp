// POSIX only: the one counting hook that this program's allocation
// functions call, in whichever file they are defined.
#pragma once

namespace testsupport {

// Counts one call while counting is on.
void CountHeapCall();

}  // namespace testsupport

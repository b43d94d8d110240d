// The processor time used by this process, in milliseconds (1000 ticks per
// second). The reading never wraps and never decreases; it is -1 when the
// system has no processor clock.
#pragma once

namespace velkor {

double cpuClock();

}  // namespace velkor

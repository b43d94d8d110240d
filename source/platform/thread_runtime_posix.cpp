// On POSIX systems the thread layer is the system's own library, shared by
// every loaded library and kept by the process: there is nothing to hand
// back at unload.
#include "platform/thread_runtime.hpp"

namespace velkor {

void ReleaseThreadRuntime() {}

}  // namespace velkor

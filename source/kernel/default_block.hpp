// The lock that serialises every use of the shared default block (the plain
// `dsblock_` entry and the accessors called without a block).
#pragma once

#include "platform/lock.hpp"

namespace velkor {

Lock& defaultInstanceLock();

}  // namespace velkor

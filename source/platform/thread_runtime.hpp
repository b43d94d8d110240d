// What the compiler's runtime keeps of its own for threads, handed back
// when the library is unloaded.
//
// A runtime linked into the library keeps a record for every thread that
// used its thread layer (through a thread-safe static, an exception or a
// once-only call) and one thread-storage index for the library, and
// releases a record only when its thread ends. The thread that unloads the
// library lives on, so without this call each load would leave that
// thread's record (two system handles) and the index behind, and a process
// runs out of indices after about a thousand loads.
#pragma once

namespace velkor {

// Releases the calling thread's runtime record and the runtime's
// thread-storage index. To be called last when the library is unloaded:
// no code of the runtime's thread layer may run in the library afterwards.
// Does nothing where the runtime is the system's own and keeps nothing per
// library.
void ReleaseThreadRuntime();

}  // namespace velkor

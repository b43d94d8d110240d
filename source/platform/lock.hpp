// A mutual-exclusion lock for process-wide state, and a guard that holds it
// for a scope. Not recursive: a thread that holds the lock must not take it
// again. The lock is usable from construction to destruction.
//
// On Windows the lock is a slim lock, whose initial state is all zeros and
// which needs no deletion: a lock at namespace or function scope is then
// constant-initialised, ready before any code of the library runs, and never
// destroyed, so that the library's detach may still take it after the
// static objects' destructors have run, and no static lock needs a
// thread-safe initialisation of its own.
#pragma once

#include <atomic>
#include <cstddef>

namespace velkor {

class Lock {
 public:
#ifdef _WIN32
  constexpr Lock() = default;
  ~Lock() = default;
#else
  Lock();
  ~Lock();
#endif
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void acquire();
  void release();

 private:
#ifdef _WIN32
  alignas(void*) unsigned char storage_[sizeof(void*)] = {};  // the system's slim lock
#else
  alignas(16) unsigned char storage_[64];  // the system's lock object
#endif
};

class LockHold {
 public:
  explicit LockHold(Lock& lock) : lock_(lock) { lock_.acquire(); }
  ~LockHold() { lock_.release(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  Lock& lock_;
};

// Work done once, by whichever thread asks first; the others wait for it.
// In place of a guarded function-local static, whose guard on Windows goes
// through the compiler's threads runtime: that keeps a record per thread, a
// lock object and a thread-storage index which the unload of a library does
// not give back. `make` must not run the same Once again; should it throw,
// the next call tries once more. On Windows a Once is constant-initialised.
class Once {
 public:
  template <typename Make>
  void run(Make&& make) {
    if (done_.load(std::memory_order_acquire)) return;
    LockHold hold(lock_);
    if (done_.load(std::memory_order_relaxed)) return;
    make();
    done_.store(true, std::memory_order_release);
  }

 private:
  Lock lock_;
  std::atomic<bool> done_{false};
};

}  // namespace velkor

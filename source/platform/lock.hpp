// A mutual-exclusion lock for process-wide state, and a guard that holds it
// for a scope. Not recursive: a thread that holds the lock must not take it
// again. The lock is usable from construction to destruction.
#pragma once

#include <cstddef>

namespace velkor {

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void acquire();
  void release();

 private:
  alignas(16) unsigned char storage_[64];  // the system's lock object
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

}  // namespace velkor

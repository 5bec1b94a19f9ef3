// The lock file from the test's side: letting go of a lock this process
// took, holding one for a scope, and another node that holds it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "lord/lock_file.h"
#include "platform/file_system.h"

namespace tusk::test_support {

// The kernel's clock, for the lock's waits in tests where real processes
// race for a lock in real time (and where no lock is contended at all).
platform::Clock& KernelClock();

// Removes the lock file of `data_file` if it exists, as this process's
// release of a lock it took (LockFile) and did not keep.
void UnlockFile(platform::FileSystem& fs, std::string_view data_file);

// Holds the lock for its lifetime, so the lock goes on every way out.
class FileLock {
 public:
  FileLock(platform::FileSystem& fs, std::string_view data_file, const lord::LockWatch& watch);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  lord::HeldLock held_;
};

// Waits until the process `pid` waits at the lock file `lock`: it has
// mapped the lock's wake-up file (a holder of this program's will wake it),
// or it sleeps out its steps in the kernel (any other holder). False when
// `timeout` passes first.
bool WaitUntilAtTheLock(pid_t pid, const std::string& lock,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// Another node holding the lock file `lock` as long as it likes: an empty
// lock, as LORD's are, whose time stamp changes every 50 ms, so it is never
// free and never the same file long enough to be taken for stale.
class OtherNodeLock {
 public:
  explicit OtherNodeLock(std::string lock);
  ~OtherNodeLock();
  OtherNodeLock(const OtherNodeLock&) = delete;
  OtherNodeLock& operator=(const OtherNodeLock&) = delete;

  // Lets go: stops and removes the lock. Once only; the destructor calls it.
  void Release();

 private:
  std::string lock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tusk::test_support

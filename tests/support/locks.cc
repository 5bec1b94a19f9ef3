/*
 * Lets tests take and release lock files, see when another process is waiting at one, and play a
 * foreign node that holds one. `FileLock` and `UnlockFile` both release through
 * `lord::UnlockIfMine`; `OtherNodeLock` bypasses the lock code and keeps a plain file fresh from
 * its own thread.
 */
#include "support/locks.h"

#include <sys/syscall.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>

#include "lord/lock_wakeup.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "support/lord_fixture.h"

namespace tusk::test_support {

platform::Clock& KernelClock() {
  static platform::RealClock clock;
  return clock;
}

void UnlockFile(platform::FileSystem& fs, std::string_view data_file) {
  const std::string path = platform::FindOnDisk(fs, lord::LockFileName(data_file));
  // The identity is read from the file as it stands now, so whatever lock is found there is
  // treated as this process's.
  const std::optional<lord::LockIdentity> there = platform::IdentityOf(fs, path);
  if (there) lord::UnlockIfMine(lord::HeldLock{path, *there, &fs});
}

FileLock::FileLock(platform::FileSystem& fs, std::string_view data_file,
                   const lord::LockWatch& watch)
    : held_(lord::LockFile(fs, data_file, watch)) {}

FileLock::~FileLock() { lord::UnlockIfMine(held_); }

bool WaitUntilAtTheLock(pid_t pid, const std::string& lock, std::chrono::milliseconds timeout) {
  // Mapped under its own name, or under the draft it was made as (then
  // renamed): "<name>.<pid>.new (deleted)".
  const std::string wakeup = " " + lord::WakeupFileName(lock);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string maps_path = "/proc/" + std::to_string(pid) + "/maps";
  for (;;) {
    std::ifstream maps(maps_path);
    std::string line;
    // An empty wake-up name would leave only the space, which nearly any line holds, so the map is
    // then not searched.
    while (wakeup.size() > 1 && std::getline(maps, line)) {
      const size_t at = line.find(wakeup);
      const size_t after = at + wakeup.size();
      if (at != std::string::npos && (after == line.size() || line[after] == '.')) return true;
    }
    // With no holder of this program's to wake it, a waiter sleeps its
    // steps without the wake-up file: asleep in the kernel, before the
    // first screen.
    std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    // For a process that is not blocked the file says "running" instead of a number; the
    // extraction fails and the loop goes on.
    if (syscall_file >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

OtherNodeLock::OtherNodeLock(std::string lock) : lock_(std::move(lock)) {
  // The file must exist before the thread starts, since utime stamps files but does not create
  // them.
  WriteFile(lock_, "");
  thread_ = std::thread([this] {
    while (!stop_) {
      utime(lock_.c_str(), nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

OtherNodeLock::~OtherNodeLock() { Release(); }

void OtherNodeLock::Release() {
  stop_ = true;
  // The thread checks `stop_` between its sleeps, so joining can take about 50 ms.
  if (thread_.joinable()) thread_.join();
  std::remove(lock_.c_str());
}

}  // namespace tusk::test_support

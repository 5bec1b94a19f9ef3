// A wake-up for the nodes of this program that wait for one lock file: a
// few words in a small file of shared memory, named after the lock's
// directory (its device and inode) and the lock's name. A holder bumps a
// sequence in it as it lets go and wakes one waiter asleep on it, so the
// next in line looks at once instead of after its step.
//
// A hint only: the lock file alone decides who holds the lock. A waiter
// still looks by name, at a slower pace while the holder is one that will
// wake it (in case the wake-up is lost) and at the lock's usual steps for
// any other holder (LORD, another program, a node that cannot share the
// file). A file that cannot be made or is not fit to trust (another
// user's, writable by all) leaves the waiter to its steps as without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "lord/lock_file.h"

namespace tusk::lord {

struct SharedWords;

// What the wake-up is made with. `directory` holds the shared files;
// `slow_step` is the longest a waiter sleeps while a wake-up is due.
struct WakeupSettings {
  std::string directory = "/dev/shm";
  std::chrono::milliseconds slow_step{10};
};

// For tests: other settings for the waits to come.
void SetWakeupSettings(const WakeupSettings& settings);
const WakeupSettings& CurrentWakeupSettings();

// The shared file for the lock at `lock_path`; empty when its directory
// cannot be told.
std::string WakeupFileName(const std::string& lock_path);

// One process's wait for the lock at `lock_path`, made before its first
// try, so that a release after that try is never slept through. The
// shared file stays mapped from here until the lock's release (or the end
// of a wait that did not take it).
class LockWait {
 public:
  explicit LockWait(const std::string& lock_path);
  // Left by an exception (a caller who hung up, the give-up), this process
  // may have been woken for a lock it will not take: it wakes another, and
  // removes the shared file when none sleeps.
  ~LockWait();
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Sleeps until a holder lets go, or for `step` when the lock that
  // stands (`held`) has a holder that will not wake this process, or for
  // up to the slow step when it has one that will.
  void Sleep(std::chrono::microseconds step, const std::optional<LockIdentity>& held);
  // Whether the holder of the lock `held` will wake this waiter: one of
  // this program that shares the file.
  bool WakeupDue(const std::optional<LockIdentity>& held) const;

 private:
  const std::string lock_path_;
  const int exceptions_;       // uncaught when the wait began
  SharedWords* words_ = nullptr;  // null without a wake-up
  uint32_t seen_ = 0;          // the sequence before the last look
  std::minstd_rand jitter_;
};

// Called with each lock this process makes: its holder will wake, so
// keeps the shared file mapped until WakeNextWaiter.
void ArmWakeup(const std::string& lock_path, const LockIdentity& made) noexcept;
// Called after a release: wakes the next waiter and, with nobody asleep,
// removes the shared file. Needs no memory.
void WakeNextWaiter(const std::string& lock_path) noexcept;
// The last resort's: every wake-up this process has, as WakeNextWaiter.
void WakeAllNextWaiters() noexcept;

}  // namespace tusk::lord

// A wake-up for the nodes of this program that wait for one lock file: a
// word in a small file of shared memory, named after the lock's directory
// (its device and inode) and the lock's name, that exists only while a
// node sleeps on it. A holder looks for it as it lets go, bumps a sequence
// in it and wakes one waiter asleep on it, so the next in line looks at
// once instead of after its step.
//
// A hint only: the lock file alone decides who holds the lock. A waiter
// still looks by name, at a slower pace while the holder is one that will
// wake it (in case the wake-up is lost) and at the lock's usual steps for
// any other holder (LORD, another program, a node of another host). A
// file that cannot be made or is not fit to trust (another user's,
// writable by all, a link, one with a second name) leaves the waiter to
// its steps as without it.
#pragma once

#include <sys/stat.h>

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

// One process's wait for the lock at `lock_path`. A node alone never
// sleeps and so never makes the shared file: the first waiter that has to
// sleep on a holder that will wake it makes it, and a holder looks at it
// by name as it lets go. Between a release and the making the waiter looks
// at the lock once more, so no release is slept through.
class LockWait {
 public:
  // Looks at the lock on `fs` and sleeps on `clock`, which outlive it.
  LockWait(platform::FileSystem& fs, const std::string& lock_path, platform::Clock& clock);
  // Left by an exception (a caller who hung up, the give-up), this process
  // may have been woken for a lock it will not take: it wakes another, and
  // removes the shared file when none sleeps.
  ~LockWait();
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Sleeps until a holder lets go, or for `step` when the lock that
  // stands at `lock_path` (`held`) has a holder that will not wake this
  // process, or for up to the slow step when it has one that will.
  void Sleep(const std::string& lock_path, std::chrono::microseconds step,
             const std::optional<LockIdentity>& held);
  // Whether the holder of the lock `held` will wake this waiter: a process
  // of this program on this host, as the lock's line says, and a shared
  // file fit to trust (made here when there is none).
  bool WakeupDue(const std::optional<LockIdentity>& held);

 private:
  bool HolderWillWake(const LockIdentity& held) const;
  bool Mapped();

  platform::FileSystem& fs_;
  platform::Clock& clock_;
  std::string lock_path_;
  const int exceptions_;                // uncaught when the wait began
  std::optional<LockIdentity> judged_;  // the lock whose holder was read
  bool holder_wakes_ = false;           // what its line said
  std::string file_;                    // the shared file, once sought
  struct stat dir_ {};                  // the lock's directory
  SharedWords* words_ = nullptr;        // mapped while this waiter counts on it
  dev_t device_ = 0;                    // which file that is
  ino_t inode_ = 0;
  bool fresh_ = false;  // mapped in this sleep
  uint32_t seen_ = 0;   // the sequence before the last look
  std::minstd_rand jitter_;
};

// Called with each lock this process makes: finds the shared file's name,
// so that the release needs no memory.
void ArmWakeup(const std::string& lock_path, const LockIdentity& made);
// Called after a release: wakes the next waiter, if one sleeps on the
// shared file, and with nobody asleep removes it. Needs no memory.
void WakeNextWaiter(const std::string& lock_path) noexcept;
// The last resort's: every lock this process holds, as WakeNextWaiter.
void WakeAllNextWaiters() noexcept;

}  // namespace tusk::lord

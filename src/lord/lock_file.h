// LORD's lock-file convention: the lock of data file D is D with its last
// character replaced by "X", a file whose existence is the lock. LORD's own
// locks are empty; this program's name their holder, so that a waiter can
// tell a holder that is alive but slow from the leftover of one that died.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace tusk::lord {

// How a node waits for a lock that another node holds: on `clock` (its
// steps, its stale time and its give-up), calling `look` between the short
// waits, so the waiting node keeps watching its caller; `look` ends the run
// by throwing (a caller who hung up). An empty `look` does nothing.
struct LockWatch {
  platform::Clock& clock;
  std::function<void()> look = {};

  void operator()() const {
    if (look) look();
  }
};

// How long a node waits for a lock before it gives up.
inline constexpr std::chrono::milliseconds kLockGiveUp{10000};

// A lock that could be neither taken nor removed within the give-up time: a
// directory by the lock's name, or a lock file this process may not delete.
// Run-time error 5 on the lock file.
struct LockStuck : platform::IoError {
  explicit LockStuck(std::string lock_path);
};

// What tells one lock file from the next: its == (platform::FileIdentity)
// sees a lock removed and made anew, whose size (the holder's line, or 0)
// and time stamp differ, but not one moved aside and put back. The lock
// file as it stands now is platform::IdentityOf: the entry itself, not what
// a link points to (a dangling link is a lock).
using LockIdentity = platform::FileIdentity;

// Who holds a lock this program made, as its lock file says: a process of
// a host. The start time tells a process from a later one that got its pid.
struct LockHolder {
  pid_t pid = 0;
  unsigned long long started = 0;  // field 22 of /proc/<pid>/stat
  std::string host;

  bool operator==(const LockHolder&) const = default;
};

// The holder's line as the lock file carries it: "tuskden <pid> <start>
// <host>" and a newline.
std::string HolderText(const LockHolder& holder);
// The holder a lock file's bytes name; nullopt for any other bytes (LORD's
// empty lock, another program's, a line cut short).
std::optional<LockHolder> ParseHolder(std::string_view bytes);
// The process `pid` of this host as it runs now; nullopt when there is none
// (or only a zombie). A stopped process runs.
std::optional<LockHolder> RunningProcess(platform::FileSystem& fs, pid_t pid);
// This process; nullopt when /proc or the host name cannot tell.
std::optional<LockHolder> ThisProcess(platform::FileSystem& fs);
// Whether the holder is another process of this host that is running (a
// stopped one counts): then its lock is held, whatever its age. One of
// another host, one that is gone, and this process itself (which takes one
// lock at a time, so a lock naming it while it waits is a leftover of its
// own) are not.
bool HolderAlive(platform::FileSystem& fs, const LockHolder& holder);

// A lock this process made: where, and which file, so that it can tell
// whether another node has since taken it for stale and made its own.
struct HeldLock {
  std::string path;                    // the lock file as found on disk
  LockIdentity identity;               // the file this process created
  platform::FileSystem* fs = nullptr;  // where it was made
};

// "player.dat" -> "player.daX".
std::string LockFileName(std::string_view data_file);

// Takes the lock: creates the lock file atomically (create-if-absent), under
// the spelling a lock already stands under (PLAYER.DAX), else the program's
// own, and writes this process's HolderText into it. While another node
// holds it, waits in steps of 0.25 to 1 ms, or until a holder of this
// program wakes it as it lets go (LockWait), calling `watch` at each. A lock
// whose holder is alive (HolderAlive) is waited for however old it is. Any
// other lock that stays the same file (LockIdentity) for about 450 ms is
// taken for the leftover of a node that died and broken: swapped at once
// for a lock of this process, so that of several nodes breaking it only one
// has it; the count starts again whenever the lock file is a new one.
// Throws IoError when the lock cannot be created for another reason than a
// lock being there (5 access denied, 101 disk full, 3 no directory), and
// LockStuck after `give_up`. Returns the lock file it made.
HeldLock LockFile(platform::FileSystem& fs, std::string_view data_file, const LockWatch& watch,
                  std::chrono::milliseconds give_up = kLockGiveUp);

// Whether the lock file is still the one this process made.
bool StillMine(const HeldLock& lock);

// Removes the lock file only while it is still the one this process made:
// a lock another node took over is theirs. Returns whether it was ours.
// Either way the file this process made names nobody after it, so should it
// stand again (put back by a node that moved it aside by mistake) it is an
// ordinary stale lock, not one of a live holder. Needs no memory and never
// throws, so destructors release with it.
bool UnlockIfMine(const HeldLock& lock) noexcept;

// The last resort of the entry (an exception that nothing else caught):
// removes every lock file this process took and has not removed, each only
// while it is still the file this process created, so a lock another node
// has taken since is left alone. Never throws.
void ReleaseHeldLocks() noexcept;
// How many locks this process holds, for tests.
size_t HeldLockCount();

}  // namespace tusk::lord

// Taking the lock and letting it go: the create, the wait between tries,
// and the list of the locks this process holds.
#include "lord/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "lord/lock_parts.h"
#include "lord/lock_wakeup.h"
#include "platform/file_identity.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

using lock_parts::BreakStale;
using lock_parts::EmptyLock;
using lock_parts::OwnHolderText;
using lock_parts::StillStale;
using lock_parts::WriteHolder;

using std::chrono::microseconds;

// Without word from the directory a waiter looks again after a short first
// step, then longer ones, so a lock that goes at once is had at once and a
// long queue of waiters does not poll the directory without pause. The
// jitter keeps nodes that started together from polling in step.
constexpr microseconds kFirstStep{250};
constexpr microseconds kLongestStep{1000};
// How old a reading of the lock's directory may be before a try that finds
// no lock reads it again: the stale time, since a lock of an unexpected
// spelling that stood no longer than that was a short hold.
constexpr auto kRescanAfter = std::chrono::milliseconds(450);
// A lock that stays the same file this long is the leftover of a node that
// died (LORD's convention: about nine waits of 50 ms).
constexpr auto kStaleAfter = std::chrono::milliseconds(450);

enum class CreateResult { kCreated, kTaken };

// O_EXCL makes the test and the create one step, so two nodes that both saw
// no lock cannot both take it. Any failure but "it exists" means no lock can
// be had here at all, and nothing may be written without one.
// The identity is taken from the descriptor just made, after the holder's
// line, so it is ours even if another node replaced the entry at once. A
// waiter that found the lock still empty and took it for stale has broken it
// meanwhile: then it is not ours. The descriptor stays open while the lock
// is held (`*fd`).
CreateResult CreateLock(platform::FileSystem& fs, const std::string& path,
                        const std::string& lock_name, LockIdentity* made, int* fd) {
  OwnHolderText(fs);  // what may need memory, before there is a lock to leave
  for (;;) {
    *fd = fs.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (*fd >= 0) {
      const std::optional<LockIdentity> identity = WriteHolder(fs, *fd);
      if (!identity) {
        fs.Close(*fd);
        fs.Unlink(path.c_str());
        throw platform::IoError(platform::kDiskReadError, lock_name);
      }
      *made = *identity;
      if (platform::IdentityOf(fs, path) != *made) {
        EmptyLock(fs, *fd);  // should it stand again, it names nobody
        fs.Close(*fd);
        return CreateResult::kTaken;
      }
      return CreateResult::kCreated;
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST) return CreateResult::kTaken;
    if (errno == ENOSPC || errno == EDQUOT) {
      throw platform::IoError(platform::kDiskWriteError, lock_name);
    }
    throw platform::IoError(platform::OpenErrorNumber(fs, path, errno), lock_name);
  }
}

// The locks this process holds, so the entry can remove them on a way out
// that no destructor saw, each with the descriptor of the file made. One
// process, one thread: a plain list. Paths are made absolute, as the current
// directory may change.
struct Held {
  HeldLock lock;  // its fs the file system it was made on
  int fd;
};

std::vector<Held>& HeldLocks() {
  static std::vector<Held> held;
  return held;
}

std::string Absolute(const std::string& path) {
  return path.starts_with('/') ? path : platform::CurrentDirectory() + "/" + path;
}

// Called with the lock just made. A lock the list cannot take (no memory
// for its path) is removed at once: one that no way out would remove must
// not be kept.
HeldLock Remember(platform::FileSystem& fs, const std::string& path, const LockIdentity& made,
                  int fd) {
  try {
    HeldLock lock{path, made, &fs};
    HeldLocks().push_back({{Absolute(path), made, &fs}, fd});
    ArmWakeup(path, made);
    return lock;
  } catch (...) {
    EmptyLock(fs, fd);
    fs.Close(fd);
    fs.Unlink(path.c_str());
    throw;
  }
}

// By the file made rather than by its path, so a release (a destructor's
// among them) needs no memory. Each is emptied first, so that wherever it
// is now it names nobody, then its descriptor closed; one that has no name
// left anywhere (the release removed it) can never stand again, and is
// closed as it is, which spares the file system a change of the file.
void ForgetMade(const LockIdentity& made) noexcept {
  std::erase_if(HeldLocks(), [&](const Held& held) {
    if (!(held.lock.identity == made)) return false;
    struct stat st;
    if (held.lock.fs->FStat(held.fd, &st) != 0 || st.st_nlink != 0) {
      EmptyLock(*held.lock.fs, held.fd);
    }
    held.lock.fs->Close(held.fd);
    return true;
  });
}

microseconds NextStep(microseconds step, std::minstd_rand& jitter) {
  std::uniform_int_distribution<long> spread(step.count() / 2, step.count());
  return microseconds(spread(jitter));
}

microseconds Longer(microseconds step) { return std::min(step * 2, kLongestStep); }

// Where the lock stands and under which spelling. Each try looks, with one
// lstat each, for the spelling last found on disk, the program's own, and
// the whole name in capitals and in small letters (LORD's own files are
// often PLAYER.DAX). Any other spelling is found only by reading the whole
// directory, which with 200 nodes' files in it takes longer than a hold of
// the lock and keeps the holder from removing it; so the directory is read
// when the lock is first sought, and after that only while none of these
// spellings stands and the last reading is older than kRescanAfter.
class LockSpellings {
 public:
  // What this process knows about the lock named `lock_name`. One process,
  // one thread: a plain list.
  static LockSpellings& Of(const std::string& lock_name) {
    static std::vector<std::unique_ptr<LockSpellings>> known;
    for (const auto& k : known) {
      if (k->lock_name_ == lock_name) return *k;
    }
    known.push_back(std::unique_ptr<LockSpellings>(new LockSpellings(lock_name)));
    return *known.back();
  }

  // The lock file standing now, its identity in `*standing`, or the path to
  // create when none does (`*standing` nullopt). One lstat per spelling,
  // the one found standing the last.
  std::string Find(platform::FileSystem& fs, platform::Clock& clock,
                   std::optional<LockIdentity>* standing) {
    if (scanned_) {
      for (const std::string& s : spellings_) {
        *standing = platform::IdentityOf(fs, s);
        if (*standing) return s;
      }
      if (clock.Now() - *scanned_ < kRescanAfter) return own_;
    }
    const std::string found = Scan(fs, clock);
    *standing = platform::IdentityOf(fs, found);
    return found;
  }

 private:
  explicit LockSpellings(std::string lock_name) : lock_name_(std::move(lock_name)) {}

  std::string Scan(platform::FileSystem& fs, platform::Clock& clock) {
    const std::string found = platform::FindOnDisk(fs, lock_name_);
    const size_t name_at = found.rfind('/') + 1;  // 0 when there is none
    const std::string base =
        platform::DosToLinux(lock_name_).substr(platform::DosToLinux(lock_name_).rfind('/') + 1);
    own_ = found.substr(0, name_at) + base;
    std::string upper = own_, lower = own_;
    for (size_t i = name_at; i < own_.size(); ++i) {
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(own_[i])));
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(own_[i])));
    }
    spellings_.clear();
    for (const std::string& s : {found, own_, upper, lower}) {
      if (std::find(spellings_.begin(), spellings_.end(), s) == spellings_.end()) {
        spellings_.push_back(s);
      }
    }
    scanned_ = clock.Now();
    return found;
  }

  std::string lock_name_;               // as the program names it
  std::string own_;                     // that name in its directory as found on disk
  std::vector<std::string> spellings_;  // looked for at every try
  std::optional<platform::Clock::TimePoint> scanned_;  // when the directory was last read
};

}  // namespace

LockStuck::LockStuck(std::string lock_path)
    : IoError(platform::kFileAccessDenied, std::move(lock_path)) {}

std::string LockFileName(std::string_view data_file) {
  std::string name(data_file);
  if (!name.empty()) name.back() = 'X';
  return name;
}

HeldLock LockFile(platform::FileSystem& fs, std::string_view data_file, const LockWatch& watch,
                  std::chrono::milliseconds give_up) {
  const std::string lock_name = LockFileName(data_file);
  LockSpellings& spellings = LockSpellings::Of(lock_name);
  platform::Clock& clock = watch.clock;
  std::optional<LockIdentity> now_there;  // the lock standing at `path`
  std::string path = spellings.Find(fs, clock, &now_there);
  LockWait wait(fs, path, clock);
  LockIdentity made{};
  int fd = -1;
  const platform::Clock::TimePoint deadline = clock.Now() + give_up;
  std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(clock.Now().time_since_epoch().count()));
  microseconds step = kFirstStep;
  std::optional<LockIdentity> seen;  // the lock file being counted
  platform::Clock::TimePoint seen_since;
  for (;;) {
    // None standing, the create; one that lost counts the winner's lock,
    // and none found then was gone since our create: try again at once.
    while (!now_there) {
      if (CreateLock(fs, path, lock_name, &made, &fd) == CreateResult::kCreated) {
        return Remember(fs, path, made, fd);
      }
      path = spellings.Find(fs, clock, &now_there);
    }
    const platform::Clock::TimePoint now = clock.Now();
    if (now_there != seen) {
      seen = now_there;
      seen_since = now;
    } else if (now - seen_since >= kStaleAfter) {
      // Whatever comes of it, the next judgement is one stale time away:
      // a live holder's lock is looked at again then, one that could not
      // be removed is tried again then. Never a directory: that is not a
      // lock file anyone made.
      seen_since = now;
      if (!now_there->IsDirectory() && StillStale(fs, path, *seen) &&
          BreakStale(fs, path, *seen, &made, &fd)) {
        return Remember(fs, path, made, fd);
      }
    }
    if (clock.Now() >= deadline) throw LockStuck(lock_name);
    watch();
    wait.Sleep(path, NextStep(step, jitter), seen);
    step = Longer(step);
    // Each spelling looked at once: another may stand while this one is gone.
    path = spellings.Find(fs, clock, &now_there);
  }
}

bool StillMine(const HeldLock& lock) {
  return lock.fs != nullptr && platform::IdentityOf(*lock.fs, lock.path) == lock.identity;
}

bool UnlockIfMine(const HeldLock& lock) noexcept {
  const bool mine = StillMine(lock);
  if (mine) lock.fs->Unlink(lock.path.c_str());
  WakeNextWaiter(lock.path);
  ForgetMade(lock.identity);
  return mine;
}

void ReleaseHeldLocks() noexcept {
  for (const Held& held : HeldLocks()) {
    if (StillMine(held.lock)) held.lock.fs->Unlink(held.lock.path.c_str());
    EmptyLock(*held.lock.fs, held.fd);
    held.lock.fs->Close(held.fd);
  }
  HeldLocks().clear();
  WakeAllNextWaiters();
}

size_t HeldLockCount() { return HeldLocks().size(); }

}  // namespace tusk::lord

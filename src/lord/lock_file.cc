#include "lord/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace tusk::lord {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Short steps, so a queue of nodes moves on as soon as each lock goes; the
// jitter keeps nodes that started together from polling in step.
constexpr microseconds kStepMin{2000};
constexpr microseconds kStepMax{5000};
// A lock that stays the same file this long is the leftover of a node that
// died (LORD's convention: about nine waits of 50 ms).
constexpr auto kStaleAfter = std::chrono::milliseconds(450);

LockIdentity IdentityOfStat(const struct stat& st) {
  return LockIdentity{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

enum class CreateResult { kCreated, kTaken };

// O_EXCL makes the test and the create one step, so two nodes that both saw
// no lock cannot both take it. Any failure but "it exists" means no lock can
// be had here at all, and nothing may be written without one.
// The identity is taken from the descriptor just made, so it is ours even
// if another node replaced the entry at once.
CreateResult CreateLock(const std::string& path, const std::string& lock_name,
                        LockIdentity* made) {
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      struct stat st;
      const bool known = fstat(fd, &st) == 0;
      close(fd);
      if (!known) {
        unlink(path.c_str());
        throw platform::IoError(platform::kDiskReadError, lock_name);
      }
      *made = IdentityOfStat(st);
      return CreateResult::kCreated;
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST) return CreateResult::kTaken;
    if (errno == ENOSPC || errno == EDQUOT) {
      throw platform::IoError(platform::kDiskWriteError, lock_name);
    }
    throw platform::IoError(platform::OpenErrorNumber(path, errno), lock_name);
  }
}

// The locks this process holds, so the entry can remove them on a way out
// that no destructor saw. One process, one thread: a plain list. Paths are
// made absolute, as the current directory may change.
std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

std::string Absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).string();
}

void Remember(const HeldLock& lock) { HeldLocks().push_back({Absolute(lock.path), lock.identity}); }

void Forget(const std::string& path) {
  const std::string absolute = Absolute(path);
  std::erase_if(HeldLocks(), [&](const HeldLock& lock) { return lock.path == absolute; });
}

microseconds NextStep(std::minstd_rand& jitter) {
  std::uniform_int_distribution<long> step(kStepMin.count(), kStepMax.count());
  return microseconds(step(jitter));
}

}  // namespace

bool LockIdentity::operator==(const LockIdentity& o) const {
  return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
         changed.tv_nsec == o.changed.tv_nsec;
}

std::optional<LockIdentity> IdentityOf(const std::string& path, bool* is_directory) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (is_directory != nullptr) *is_directory = S_ISDIR(st.st_mode);
  return IdentityOfStat(st);
}

LockStuck::LockStuck(std::string lock_path)
    : IoError(platform::kFileAccessDenied, std::move(lock_path)) {}

std::string LockFileName(std::string_view data_file) {
  std::string name(data_file);
  if (!name.empty()) name.back() = 'X';
  return name;
}

HeldLock LockFile(std::string_view data_file, const LockWatch& watch,
              std::chrono::milliseconds give_up) {
  const std::string lock_name = LockFileName(data_file);
  const Clock::time_point deadline = Clock::now() + give_up;
  std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  std::optional<LockIdentity> seen;  // the lock file being counted
  Clock::time_point seen_since;
  for (;;) {
    // Found afresh each time: the holder may spell it PLAYER.DAX.
    const std::string path = platform::FindOnDisk(lock_name);
    LockIdentity made{};
    if (CreateLock(path, lock_name, &made) == CreateResult::kCreated) {
      Remember({path, made});
      return {path, made};
    }

    bool is_directory = false;
    const std::optional<LockIdentity> now_there = IdentityOf(path, &is_directory);
    const Clock::time_point now = Clock::now();
    if (!now_there) continue;  // gone since our create: try again at once
    if (now_there != seen) {
      seen = now_there;
      seen_since = now;
    } else if (now - seen_since >= kStaleAfter) {
      // Never a directory: that is not a lock file anyone made.
      if (!is_directory && unlink(path.c_str()) == 0) continue;
      seen_since = now;  // could not remove it: count again before retrying
    }
    if (now >= deadline) throw LockStuck(lock_name);
    if (watch) watch();
    std::this_thread::sleep_for(NextStep(jitter));
  }
}

void UnlockFile(std::string_view data_file) {
  const std::string lock_name = LockFileName(data_file);
  Forget(platform::FindOnDisk(lock_name));
  Forget(lock_name);
  platform::DeleteFileIfExists(lock_name);
}

bool StillMine(const HeldLock& lock) { return IdentityOf(lock.path) == lock.identity; }

bool UnlockIfMine(const HeldLock& lock) {
  Forget(lock.path);
  if (!StillMine(lock)) return false;
  unlink(lock.path.c_str());
  return true;
}

void ReleaseHeldLocks() noexcept {
  for (const HeldLock& lock : HeldLocks()) {
    if (StillMine(lock)) unlink(lock.path.c_str());
  }
  HeldLocks().clear();
}

size_t HeldLockCount() { return HeldLocks().size(); }

FileLock::FileLock(std::string_view data_file, const LockWatch& watch)
    : held_(LockFile(data_file, watch)) {}

FileLock::~FileLock() { UnlockIfMine(held_); }

}  // namespace tusk::lord

#include "lord/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "lord/lock_wakeup.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

using Clock = std::chrono::steady_clock;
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

LockIdentity IdentityOfStat(const struct stat& st) {
  return LockIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

constexpr std::string_view kHolderTag = "tuskden ";
// More than any holder's line: a longer lock is not one of ours.
constexpr size_t kHolderTextMax = 320;

// A decimal number and the blank after it, taken off the front of `text`.
template <typename Number>
bool TakeNumber(std::string_view& text, Number* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
      *end != ' ') {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// The line this process writes into its locks; empty when it cannot tell
// who it is (then its locks are empty, as LORD's are). Looked up once per
// process: a forked child is another process.
const std::string& OwnHolderText(platform::FileSystem& fs) {
  static pid_t for_pid = 0;
  static std::string text;
  if (for_pid != getpid()) {
    for_pid = getpid();
    const std::optional<LockHolder> me = ThisProcess(fs);
    text = me ? HolderText(*me) : "";
  }
  return text;
}

// A lock file as it stands: which file, and whom it names. Both from one
// open file, so that they belong together.
struct LockContents {
  LockIdentity identity;
  std::optional<LockHolder> holder;
};

std::optional<LockContents> ReadLock(platform::FileSystem& fs, const std::string& path) {
  struct stat st;
  if (fs.LStat(path.c_str(), &st) != 0) return std::nullopt;
  LockContents lock{IdentityOfStat(st), std::nullopt};
  if (!S_ISREG(st.st_mode)) return lock;  // a link, a pipe: names nobody
  const int fd = fs.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return lock;  // unreadable: names nobody this node can see
  char bytes[kHolderTextMax + 1];
  ssize_t n = 0;
  if (fs.FStat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    lock.identity = IdentityOfStat(st);
    // Whole, however the reads come: a line cut short names nobody.
    while (static_cast<size_t>(n) < sizeof bytes) {
      const ssize_t got = fs.Read(fd, bytes + n, sizeof bytes - static_cast<size_t>(n));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      n += got;
    }
  }
  fs.Close(fd);
  if (n > 0) lock.holder = ParseHolder(std::string_view(bytes, static_cast<size_t>(n)));
  return lock;
}

// Whether the lock at `path` is still the file judged and still names no
// live holder: only such a lock may be broken.
bool StillStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged) {
  const std::optional<LockContents> lock = ReadLock(fs, path);
  return lock && lock->identity == judged && !(lock->holder && HolderAlive(fs, *lock->holder));
}

// Writes the holder's line into a lock just made, and takes the file's
// identity after it; nullopt when the file cannot be told. A line that
// cannot be written (a full disk) leaves an empty lock or one cut short,
// which names nobody but is still a lock, as LORD's are.
std::optional<LockIdentity> WriteHolder(platform::FileSystem& fs, int fd) {
  std::string_view text = OwnHolderText(fs);
  while (!text.empty()) {
    const ssize_t n = fs.Write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<size_t>(n));
  }
  struct stat st;
  if (fs.FStat(fd, &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

// Empties a lock file this process made, wherever it stands by now, so that
// it names nobody. A failure leaves it as it was: nothing better to do.
void EmptyLock(platform::FileSystem& fs, int fd) {
  if (fs.FTruncate(fd, 0) != 0) return;
}

// Puts a lock moved aside back under `path` unless a lock stands there now:
// never over a newer one.
void PutBackIfAbsent(platform::FileSystem& fs, const std::string& aside, const std::string& path) {
  if (fs.Link(aside.c_str(), path.c_str()) != 0) return;
}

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
      if (IdentityOf(fs, path) != *made) {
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

bool NoExchangeHere(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Breaks the stale lock `judged` at `path`. Only one of several nodes that
// do so at once may end up with the lock, and a lock made meanwhile by a
// live node must stand: so a complete lock of this process is made under a
// name of its own and swapped with the lock in one step. What came out is
// then the file judged, still naming no live holder, and goes; or it is a
// newer lock, and the two are swapped back (the newer one never stood
// absent, so no third node took the lock meanwhile). True, with the lock's
// identity and open descriptor, when this process holds the lock now.
// Where the file system cannot swap (NFS), the lock is moved aside instead,
// and a newer one moved by mistake goes back only if no lock stands yet; in
// that short while another node may take the lock, and the newer one's
// holder then finds its own lost (StillMine).
bool BreakStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged,
                LockIdentity* made, int* fd) {
  const std::string aside = path + "." + std::to_string(getpid()) + ".stale";
  OwnHolderText(fs);  // what may need memory, before there is a file to leave
  fs.Unlink(aside.c_str());  // left by a process of this pid that died
  *fd = fs.Open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (*fd < 0) return false;
  const std::optional<LockIdentity> identity = WriteHolder(fs, *fd);
  if (!identity) {
    fs.Close(*fd);
    fs.Unlink(aside.c_str());
    return false;
  }
  *made = *identity;
  if (fs.RenameExchange(aside.c_str(), path.c_str()) == 0) {
    if (StillStale(fs, aside, judged)) {
      fs.Unlink(aside.c_str());
      return true;
    }
    // A newer lock: back in its place, ours out.
    if (fs.RenameExchange(aside.c_str(), path.c_str()) != 0) {
      PutBackIfAbsent(fs, aside, path);  // ours was removed meanwhile
    }
    fs.Unlink(aside.c_str());
    fs.Close(*fd);
    return false;
  }
  const int err = errno;
  fs.Unlink(aside.c_str());
  fs.Close(*fd);
  if (!NoExchangeHere(err)) return false;  // gone meanwhile, or not ours to remove
  if (fs.Rename(path.c_str(), aside.c_str()) != 0) return false;
  if (!StillStale(fs, aside, judged)) PutBackIfAbsent(fs, aside, path);
  fs.Unlink(aside.c_str());
  return false;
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
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).string();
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

// Lets go of the lock files made at `path`: each is emptied first, so that
// wherever it is now it names nobody, then its descriptor closed.
void Forget(const std::string& path) {
  const std::string absolute = Absolute(path);
  std::erase_if(HeldLocks(), [&](const Held& held) {
    if (held.lock.path != absolute) return false;
    EmptyLock(*held.lock.fs, held.fd);
    held.lock.fs->Close(held.fd);
    return true;
  });
}

// By the file made rather than by its path, so a release (a destructor's
// among them) needs no memory. Each is emptied first, as in Forget.
void ForgetMade(const LockIdentity& made) noexcept {
  std::erase_if(HeldLocks(), [&](const Held& held) {
    if (!(held.lock.identity == made)) return false;
    EmptyLock(*held.lock.fs, held.fd);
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

  // The lock file standing now, or the path to create when none does.
  std::string Find(platform::FileSystem& fs) {
    if (scanned_) {
      for (const std::string& s : spellings_) {
        if (IdentityOf(fs, s)) return s;
      }
      if (Clock::now() - *scanned_ < kRescanAfter) return own_;
    }
    return Scan(fs);
  }

 private:
  explicit LockSpellings(std::string lock_name) : lock_name_(std::move(lock_name)) {}

  std::string Scan(platform::FileSystem& fs) {
    const std::string found = platform::FindOnDisk(fs, lock_name_);
    const size_t name_at = found.rfind('/') + 1;  // 0 when there is none
    const std::string base = platform::DosToLinux(lock_name_).substr(
        platform::DosToLinux(lock_name_).rfind('/') + 1);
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
    scanned_ = Clock::now();
    return found;
  }

  std::string lock_name_;               // as the program names it
  std::string own_;                     // that name in its directory as found on disk
  std::vector<std::string> spellings_;  // looked for at every try
  std::optional<Clock::time_point> scanned_;  // when the directory was last read
};

}  // namespace

bool LockIdentity::operator==(const LockIdentity& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

std::optional<LockIdentity> IdentityOf(platform::FileSystem& fs, const std::string& path,
                                       bool* is_directory) {
  struct stat st;
  if (fs.LStat(path.c_str(), &st) != 0) return std::nullopt;
  if (is_directory != nullptr) *is_directory = S_ISDIR(st.st_mode);
  return IdentityOfStat(st);
}

std::string HolderText(const LockHolder& holder) {
  return std::string(kHolderTag) + std::to_string(holder.pid) + " " +
         std::to_string(holder.started) + " " + holder.host + "\n";
}

std::optional<LockHolder> ParseHolder(std::string_view bytes) {
  if (bytes.substr(0, kHolderTag.size()) != kHolderTag) return std::nullopt;
  bytes.remove_prefix(kHolderTag.size());
  LockHolder holder;
  if (!TakeNumber(bytes, &holder.pid) || holder.pid <= 0 ||
      !TakeNumber(bytes, &holder.started)) {
    return std::nullopt;
  }
  if (bytes.size() < 2 || bytes.back() != '\n') return std::nullopt;
  holder.host = std::string(bytes.substr(0, bytes.size() - 1));
  if (holder.host.find_first_of(" \n") != std::string::npos) return std::nullopt;
  return holder;
}

std::optional<LockHolder> RunningProcess(platform::FileSystem& fs, pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = fs.Open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char line[1024];
  size_t n = 0;
  while (n < sizeof line - 1) {
    const ssize_t got = fs.Read(fd, line + n, sizeof line - 1 - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  fs.Close(fd);
  line[n] = '\0';
  // pid (command) state ppid ... : the command may hold blanks and
  // brackets, so the fields are counted from its last bracket.
  const char* at = std::strrchr(line, ')');
  if (at == nullptr) return std::nullopt;
  LockHolder holder{pid, 0, HostName()};
  char state = 0;
  if (std::sscanf(at + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s "
                           "%*s %*s %llu",
                  &state, &holder.started) != 2) {
    return std::nullopt;
  }
  if (state == 'Z' || state == 'X' || state == 'x' || holder.host.empty()) return std::nullopt;
  return holder;
}

std::optional<LockHolder> ThisProcess(platform::FileSystem& fs) {
  return RunningProcess(fs, getpid());
}

bool HolderAlive(platform::FileSystem& fs, const LockHolder& holder) {
  if (holder.pid == getpid() || holder.host != HostName()) return false;
  const std::optional<LockHolder> now = RunningProcess(fs, holder.pid);
  return now && now->started == holder.started;
}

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
  std::string path = spellings.Find(fs);
  LockWait wait(path);
  LockIdentity made{};
  int fd = -1;
  if (CreateLock(fs, path, lock_name, &made, &fd) == CreateResult::kCreated) {
    return Remember(fs, path, made, fd);
  }

  const Clock::time_point deadline = Clock::now() + give_up;
  std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  microseconds step = kFirstStep;
  std::optional<LockIdentity> seen;  // the lock file being counted
  Clock::time_point seen_since;
  for (;;) {
    bool is_directory = false;
    const std::optional<LockIdentity> now_there = IdentityOf(fs, path, &is_directory);
    const Clock::time_point now = Clock::now();
    if (now_there) {
      if (now_there != seen) {
        seen = now_there;
        seen_since = now;
      } else if (now - seen_since >= kStaleAfter) {
        // Whatever comes of it, the next judgement is one stale time away:
        // a live holder's lock is looked at again then, one that could not
        // be removed is tried again then. Never a directory: that is not a
        // lock file anyone made.
        seen_since = now;
        if (!is_directory && StillStale(fs, path, *seen) &&
            BreakStale(fs, path, *seen, &made, &fd)) {
          return Remember(fs, path, made, fd);
        }
      }
    }
    // Another spelling may stand while this one is gone.
    path = spellings.Find(fs);
    if (!IdentityOf(fs, path)) {
      if (CreateLock(fs, path, lock_name, &made, &fd) == CreateResult::kCreated) {
        return Remember(fs, path, made, fd);
      }
      if (!IdentityOf(fs, path)) continue;  // gone since our create: try again at once
    }
    if (Clock::now() >= deadline) throw LockStuck(lock_name);
    if (watch) watch();
    wait.Sleep(NextStep(step, jitter), seen);
    step = Longer(step);
  }
}

void UnlockFile(platform::FileSystem& fs, std::string_view data_file) {
  const std::string lock_name = LockFileName(data_file);
  Forget(platform::FindOnDisk(fs, lock_name));
  Forget(lock_name);
  platform::DeleteFileIfExists(fs, lock_name);
  WakeNextWaiter(lock_name);
}

bool StillMine(const HeldLock& lock) {
  return lock.fs != nullptr && IdentityOf(*lock.fs, lock.path) == lock.identity;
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

FileLock::FileLock(platform::FileSystem& fs, std::string_view data_file, const LockWatch& watch)
    : held_(LockFile(fs, data_file, watch)) {}

FileLock::~FileLock() { UnlockIfMine(held_); }

}  // namespace tusk::lord

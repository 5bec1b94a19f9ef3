#include "lord/lock_wakeup.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <exception>
#include <vector>

#include "lord/lock_parts.h"
#include "platform/file_identity.h"

namespace tusk::lord {

// The shared file's words. Nothing in them decides who holds a lock.
struct SharedWords {
  uint32_t sequence;  // bumped at each release: the futex word
};

namespace {

using std::chrono::microseconds;

constexpr off_t kSharedSize = 64;
static_assert(sizeof(SharedWords) <= kSharedSize);

WakeupSettings& Settings() {
  static WakeupSettings settings;
  return settings;
}

std::atomic_ref<uint32_t> Sequence(SharedWords* words) {
  return std::atomic_ref<uint32_t>(words->sequence);
}

// Bumps the sequence, so that a waiter about to sleep on the old one does
// not, and wakes one that sleeps. Whether one did (a waiter killed asleep
// sleeps no more).
bool Bump(SharedWords* words) noexcept {
  Sequence(words).fetch_add(1);
  return syscall(SYS_futex, &words->sequence, FUTEX_WAKE, 1, nullptr, nullptr, 0) > 0;
}

size_t BaseAt(const std::string& lock_path) {
  const size_t slash = lock_path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The lock's directory as stat gives it; false when it cannot be told.
bool DirectoryOf(const std::string& lock_path, struct stat* dir) {
  const size_t base_at = BaseAt(lock_path);
  return stat(base_at == 0 ? "." : lock_path.substr(0, base_at).c_str(), dir) == 0;
}

void AppendHex(std::string& to, unsigned long long value) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  while (n > 0) to += digits[--n];
}

std::string FileFor(const struct stat& dir, std::string_view base) {
  std::string name = Settings().directory + "/tuskden-";
  AppendHex(name, static_cast<unsigned long long>(dir.st_dev));
  name += '-';
  AppendHex(name, static_cast<unsigned long long>(dir.st_ino));
  name += '-';
  for (const char c : base) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == '.' || c == '-' ? static_cast<char>(std::tolower(u)) : '_';
  }
  return name;
}

// Whether the shared file open at `fd` may be trusted: of its size, its
// only name the one it was opened by, and writable only by this user, the
// LORD directory's owner and, when it is writable by its group, the
// directory's group. Any other writer could only cost wake-ups, but could
// also cut the file short under the mapping; and a second name would let
// the bumps land in a file that is something else by that name.
bool Fit(int fd, const struct stat& dir, struct stat* st) {
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size != kSharedSize) return false;
  if (st->st_nlink != 1 || (st->st_mode & S_IWOTH) != 0) return false;
  if (st->st_uid != geteuid() && st->st_uid != dir.st_uid) return false;
  return (st->st_mode & S_IWGRP) == 0 || st->st_gid == dir.st_gid;
}

// Makes the shared file whole under a name of this process, with the
// directory's owner and mode (never writable by all), and only then gives
// it its name: no process opens one half made. -1 when it could not be
// made, `*another_first` when another process named its own first.
int Publish(const std::string& file, const struct stat& dir, bool* another_first) {
  const std::string draft = file + "." + std::to_string(getpid()) + ".new";
  unlink(draft.c_str());  // left by a process of this pid that died
  const int fd = open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The directory's owner and group, else this user in the directory's
  // group, else this user's own group, which its members may not write.
  const bool dir_group = fchown(fd, dir.st_uid, dir.st_gid) == 0 ||
                         fchown(fd, static_cast<uid_t>(-1), dir.st_gid) == 0;
  mode_t mode = dir.st_mode & 0666 & ~static_cast<mode_t>(S_IWOTH);
  if (!dir_group) mode &= ~static_cast<mode_t>(S_IWGRP);
  const bool made = ftruncate(fd, kSharedSize) == 0 && fchmod(fd, mode) == 0 &&
                    link(draft.c_str(), file.c_str()) == 0;
  *another_first = !made && errno == EEXIST;
  unlink(draft.c_str());
  if (made) return fd;
  close(fd);
  return -1;
}

int OpenFitOnly(const std::string& file, const struct stat& dir, struct stat* st) noexcept {
  const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (Fit(fd, dir, st)) return fd;
  close(fd);
  errno = EPERM;  // there, but not to be trusted: not to be made anew either
  return -1;
}

// The shared file, made when there is none.
int OpenOrMake(const std::string& file, const struct stat& dir, struct stat* st) {
  for (int tries = 0; tries < 2; ++tries) {
    const int fd = OpenFitOnly(file, dir, st);
    if (fd >= 0) return fd;
    if (errno != ENOENT) return -1;
    bool another_first = false;
    const int made = Publish(file, dir, &another_first);
    if (made >= 0) return fstat(made, st) == 0 ? made : (close(made), -1);
    if (!another_first) return -1;
  }
  return -1;
}

SharedWords* MapOpen(int fd) noexcept {
  void* at = mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return at == MAP_FAILED ? nullptr : static_cast<SharedWords*>(at);
}

// Removes the shared file, if its name still finds the file `st` is: the
// next waiter that has to sleep makes it again.
void RemoveIfStill(const std::string& file, const struct stat& st) noexcept {
  struct stat now;
  if (lstat(file.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
    unlink(file.c_str());
  }
}

// What a holder needs to look at the shared file as it lets go, found when
// it takes the lock so that the release needs no memory. Kept for the
// process's life: the same lock is taken again.
struct Armed {
  std::string directory;  // the lock's path up to its last '/'
  std::string base;       // the lock's name after it, in any case
  std::string file;       // the shared file
  struct stat dir;        // the lock's directory: who may write the file
  bool held;              // a lock of this process stands there now
};

// One process, one thread: a plain list.
std::vector<Armed>& ArmedLocks() {
  static std::vector<Armed> armed;
  return armed;
}

// The spellings of one lock differ in case only (lock_file.cc looks for
// them). Needs no memory.
bool SameLock(const Armed& armed, const std::string& path) noexcept {
  const size_t at = armed.directory.size();
  if (path.size() != at + armed.base.size() || path.compare(0, at, armed.directory) != 0) {
    return false;
  }
  for (size_t i = 0; i < armed.base.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[at + i])) !=
        std::tolower(static_cast<unsigned char>(armed.base[i]))) {
      return false;
    }
  }
  return true;
}

Armed* Find(const std::string& lock_path) noexcept {
  for (Armed& armed : ArmedLocks()) {
    if (SameLock(armed, lock_path)) return &armed;
  }
  return nullptr;
}

// The holder's look: a waiter that sleeps made the file, and is woken; with
// nobody asleep the file goes. No file, no waiter: one failed open.
void WakeFrom(Armed& armed) noexcept {
  if (!armed.held) return;
  armed.held = false;
  struct stat st;
  const int fd = OpenFitOnly(armed.file, armed.dir, &st);
  if (fd < 0) return;
  SharedWords* words = MapOpen(fd);
  if (words == nullptr) return;
  if (!Bump(words)) RemoveIfStill(armed.file, st);
  munmap(words, kSharedSize);
}

// This host's name, looked up once.
const std::string& ThisHost() {
  static const std::string host = lock_parts::HostName();
  return host;
}

}  // namespace

void SetWakeupSettings(const WakeupSettings& settings) {
  Settings() = settings;
  ArmedLocks().clear();  // their files' names follow the directory
}

const WakeupSettings& CurrentWakeupSettings() { return Settings(); }

std::string WakeupFileName(const std::string& lock_path) {
  struct stat dir;
  if (!DirectoryOf(lock_path, &dir)) return "";
  return FileFor(dir, std::string_view(lock_path).substr(BaseAt(lock_path)));
}

LockWait::LockWait(platform::FileSystem& fs, const std::string& lock_path, platform::Clock& clock)
    : fs_(fs),
      clock_(clock),
      lock_path_(lock_path),
      exceptions_(std::uncaught_exceptions()),
      jitter_(static_cast<unsigned>(getpid()) ^
              static_cast<unsigned>(clock.Now().time_since_epoch().count())) {}

LockWait::~LockWait() {
  if (words_ == nullptr) return;
  // Left without the lock: a wake-up this process may have had goes to
  // the next waiter, and with none asleep the file goes. Left with it, the
  // file stays for the release to look at.
  if (std::uncaught_exceptions() > exceptions_ && !Bump(words_)) {
    struct stat st;
    st.st_dev = device_;
    st.st_ino = inode_;
    RemoveIfStill(file_, st);
  }
  munmap(words_, kSharedSize);
}

bool LockWait::Mapped() {
  if (words_ != nullptr) {
    struct stat now;
    if (lstat(file_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) {
      return true;
    }
    // Removed by a release that found nobody asleep: a release to come
    // looks at the file by its name, so this waiter sleeps on a new one.
    munmap(words_, kSharedSize);
    words_ = nullptr;
  }
  if (file_.empty()) {
    if (!DirectoryOf(lock_path_, &dir_)) return false;
    file_ = FileFor(dir_, std::string_view(lock_path_).substr(BaseAt(lock_path_)));
  }
  struct stat st;
  const int fd = OpenOrMake(file_, dir_, &st);
  if (fd < 0) return false;
  words_ = MapOpen(fd);
  if (words_ == nullptr) return false;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  seen_ = Sequence(words_).load();
  fresh_ = true;
  return true;
}

bool LockWait::HolderWillWake(const LockIdentity& held) const {
  if (!held.IsRegular()) return false;  // a link, a pipe, a device: names nobody
  const int fd =
      open(lock_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char bytes[lock_parts::kHolderTextMax + 1];
  ssize_t n = 0;
  if (platform::IdentityOfOpen(fs_, fd) == held) {
    while (static_cast<size_t>(n) < sizeof bytes) {
      const ssize_t got = read(fd, bytes + n, sizeof bytes - static_cast<size_t>(n));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      n += got;
    }
  }
  close(fd);
  const std::optional<LockHolder> holder =
      ParseHolder(std::string_view(bytes, static_cast<size_t>(n)));
  return holder && holder->pid != getpid() && holder->host == ThisHost();
}

bool LockWait::WakeupDue(const std::optional<LockIdentity>& held) {
  if (!held) return false;
  if (judged_ != held) {
    judged_ = held;
    holder_wakes_ = HolderWillWake(*held);
  }
  return holder_wakes_ && Mapped();
}

void LockWait::Sleep(const std::string& lock_path, microseconds step,
                     const std::optional<LockIdentity>& held) {
  if (lock_path != lock_path_) {
    lock_path_ = lock_path;
    judged_.reset();
  }
  fresh_ = false;
  if (WakeupDue(held)) {
    // A release between the last look and the file's making found no
    // file: look once more before counting on the wake-up.
    if (fresh_ && platform::IdentityOf(fs_, lock_path_) != held) return;
    const long slow = microseconds(Settings().slow_step).count();
    step = microseconds(std::uniform_int_distribution<long>(slow / 2, slow)(jitter_));
  }
  const platform::Clock::TimePoint until = clock_.Now() + step;
  if (words_ == nullptr) {
    clock_.SleepUntil(until);
    return;
  }
  // Returns at once when a release came since the last look.
  clock_.WaitOnWord(&words_->sequence, seen_, until);
  seen_ = Sequence(words_).load();
}

void ArmWakeup(const std::string& lock_path, const LockIdentity&) {
  Armed* armed = Find(lock_path);
  if (armed == nullptr) {
    struct stat dir;
    if (!DirectoryOf(lock_path, &dir)) return;
    const size_t base_at = BaseAt(lock_path);
    ArmedLocks().push_back({lock_path.substr(0, base_at), lock_path.substr(base_at),
                            FileFor(dir, std::string_view(lock_path).substr(base_at)), dir, false});
    armed = &ArmedLocks().back();
  }
  armed->held = true;
}

void WakeNextWaiter(const std::string& lock_path) noexcept {
  Armed* armed = Find(lock_path);
  if (armed != nullptr) WakeFrom(*armed);
}

void WakeAllNextWaiters() noexcept {
  for (Armed& armed : ArmedLocks()) WakeFrom(armed);
}

}  // namespace tusk::lord

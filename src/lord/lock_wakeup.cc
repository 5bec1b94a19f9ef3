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
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace tusk::lord {

// The shared file's words. Nothing in them decides who holds a lock.
struct SharedWords {
  uint32_t sequence;  // bumped at each release: the futex word
  uint32_t spare;     // puts `armed` on its 8 bytes
  uint64_t armed;     // the Tag of the lock whose holder will bump it
};

namespace {

using Clock = std::chrono::steady_clock;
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
std::atomic_ref<uint64_t> Armed(SharedWords* words) {
  return std::atomic_ref<uint64_t>(words->armed);
}

// A lock file's identity in one word. A lock made anew gets another,
// whatever inode number it is given; 0 stands for none.
uint64_t Tag(const LockIdentity& id) noexcept {
  uint64_t tag = 14695981039346656037ull;
  for (const uint64_t part : {static_cast<uint64_t>(id.device), static_cast<uint64_t>(id.inode),
                              static_cast<uint64_t>(id.size),
                              static_cast<uint64_t>(id.modified.tv_sec),
                              static_cast<uint64_t>(id.modified.tv_nsec)}) {
    tag = (tag ^ part) * 1099511628211ull;
  }
  return tag | 1;
}

// Bumps the sequence, so that a waiter about to sleep on the old one does
// not, and wakes one that sleeps. Whether one did (a waiter killed asleep
// sleeps no more).
bool Bump(SharedWords* words) noexcept {
  Sequence(words).fetch_add(1);
  return syscall(SYS_futex, &words->sequence, FUTEX_WAKE, 1, nullptr, nullptr, 0) > 0;
}

// A shared file this process has mapped, from the wait before a lock until
// the lock's release.
struct InUse {
  std::string directory;  // the lock's path up to its last '/'
  std::string base;       // the lock's name after it, in any case
  std::string file;       // the shared file
  dev_t device;           // which file that is, so that only it is removed
  ino_t inode;
  SharedWords* words;
  int uses;  // the waits and holds of this process that use it
};

// One process, one thread: a plain list.
std::vector<InUse>& InUses() {
  static std::vector<InUse> in_use;
  return in_use;
}

// The spellings of one lock differ in case only (lock_file.cc looks for
// them). Needs no memory.
bool SameLock(const InUse& in_use, const std::string& path) noexcept {
  const size_t at = in_use.directory.size();
  if (path.size() != at + in_use.base.size() || path.compare(0, at, in_use.directory) != 0) {
    return false;
  }
  for (size_t i = 0; i < in_use.base.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[at + i])) !=
        std::tolower(static_cast<unsigned char>(in_use.base[i]))) {
      return false;
    }
  }
  return true;
}

InUse* Find(const std::string& lock_path) noexcept {
  for (InUse& in_use : InUses()) {
    if (SameLock(in_use, lock_path)) return &in_use;
  }
  return nullptr;
}

// Removes the shared file, if its name still finds the file this process
// mapped: the next wait makes it again. A waiter that opened it just before
// shares it with the holders that did so too; any other holder's lock is
// not armed in it, so that waiter looks at the usual steps.
void RemoveIfStill(const InUse& in_use) noexcept {
  struct stat st;
  if (lstat(in_use.file.c_str(), &st) == 0 && st.st_dev == in_use.device &&
      st.st_ino == in_use.inode) {
    unlink(in_use.file.c_str());
  }
}

void Unmap(InUse& in_use) noexcept { munmap(in_use.words, kSharedSize); }

void Drop(InUse* in_use) noexcept {
  if (--in_use->uses > 0) return;
  Unmap(*in_use);
  std::vector<InUse>& all = InUses();
  all.erase(all.begin() + (in_use - all.data()));
}

// The lock's directory as stat gives it; false when it cannot be told.
bool DirectoryOf(const std::string& lock_path, size_t base_at, struct stat* dir) {
  return stat(base_at == 0 ? "." : lock_path.substr(0, base_at).c_str(), dir) == 0;
}

size_t BaseAt(const std::string& lock_path) {
  const size_t slash = lock_path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string FileFor(const struct stat& dir, std::string_view base) {
  char ids[64];
  std::snprintf(ids, sizeof ids, "%llx-%llx-", static_cast<unsigned long long>(dir.st_dev),
                static_cast<unsigned long long>(dir.st_ino));
  std::string name = Settings().directory + "/tuskden-" + ids;
  for (const char c : base) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == '.' || c == '-' ? static_cast<char>(std::tolower(u)) : '_';
  }
  return name;
}

// Whether the shared file open at `fd` may be trusted: of its size, and
// writable only by this user, the LORD directory's owner and, when it is
// writable by its group, the directory's group. Any other writer could only
// cost wake-ups, but could also cut the file short under the mapping.
bool Fit(int fd, const struct stat& dir) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != kSharedSize) return false;
  if ((st.st_mode & S_IWOTH) != 0) return false;
  if (st.st_uid != geteuid() && st.st_uid != dir.st_uid) return false;
  return (st.st_mode & S_IWGRP) == 0 || st.st_gid == dir.st_gid;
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

int OpenFit(const std::string& file, const struct stat& dir) {
  for (int tries = 0; tries < 2; ++tries) {
    const int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      if (Fit(fd, dir)) return fd;
      close(fd);
      return -1;
    }
    if (errno != ENOENT) return -1;
    bool another_first = false;
    const int made = Publish(file, dir, &another_first);
    if (made >= 0 || !another_first) return made;
  }
  return -1;
}

// The shared file for the lock at `lock_path`, mapped; null when it cannot
// be had.
InUse* Map(const std::string& lock_path) {
  const size_t base_at = BaseAt(lock_path);
  struct stat dir;
  if (!DirectoryOf(lock_path, base_at, &dir)) return nullptr;
  const std::string file = FileFor(dir, std::string_view(lock_path).substr(base_at));
  const int fd = OpenFit(file, dir);
  if (fd < 0) return nullptr;
  struct stat st;
  void* at = MAP_FAILED;
  if (fstat(fd, &st) == 0) at = mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (at == MAP_FAILED) return nullptr;
  InUse in_use{lock_path.substr(0, base_at), lock_path.substr(base_at), file, st.st_dev,
               st.st_ino, static_cast<SharedWords*>(at), 0};
  try {
    InUses().push_back(std::move(in_use));
  } catch (...) {
    munmap(at, kSharedSize);
    throw;
  }
  return &InUses().back();
}

}  // namespace

void SetWakeupSettings(const WakeupSettings& settings) { Settings() = settings; }

const WakeupSettings& CurrentWakeupSettings() { return Settings(); }

std::string WakeupFileName(const std::string& lock_path) {
  const size_t base_at = BaseAt(lock_path);
  struct stat dir;
  if (!DirectoryOf(lock_path, base_at, &dir)) return "";
  return FileFor(dir, std::string_view(lock_path).substr(base_at));
}

LockWait::LockWait(const std::string& lock_path)
    : lock_path_(lock_path),
      exceptions_(std::uncaught_exceptions()),
      jitter_(static_cast<unsigned>(getpid()) ^
              static_cast<unsigned>(Clock::now().time_since_epoch().count())) {
  InUse* in_use = Find(lock_path);
  if (in_use == nullptr) in_use = Map(lock_path);
  if (in_use == nullptr) return;
  ++in_use->uses;
  words_ = in_use->words;
  seen_ = Sequence(words_).load();
}

LockWait::~LockWait() {
  if (words_ == nullptr) return;
  InUse* in_use = Find(lock_path_);
  if (in_use == nullptr) return;
  // Left without the lock: a wake-up this process may have had goes to
  // the next waiter, and with none asleep the file goes.
  if (std::uncaught_exceptions() > exceptions_ && !Bump(words_)) RemoveIfStill(*in_use);
  Drop(in_use);
}

void LockWait::Sleep(microseconds step, const std::optional<LockIdentity>& held) {
  if (words_ == nullptr) {
    std::this_thread::sleep_for(step);
    return;
  }
  if (WakeupDue(held)) {
    const long slow = microseconds(Settings().slow_step).count();
    step = microseconds(std::uniform_int_distribution<long>(slow / 2, slow)(jitter_));
  }
  const timespec timeout{static_cast<time_t>(step.count() / 1000000),
                         static_cast<long>(step.count() % 1000000) * 1000};
  // Returns at once when a release came since the last look.
  syscall(SYS_futex, &words_->sequence, FUTEX_WAIT, seen_, &timeout, nullptr, 0);
  seen_ = Sequence(words_).load();
}

bool LockWait::WakeupDue(const std::optional<LockIdentity>& held) const {
  return words_ != nullptr && held && Armed(words_).load() == Tag(*held);
}

void ArmWakeup(const std::string& lock_path, const LockIdentity& made) noexcept {
  InUse* in_use = Find(lock_path);
  if (in_use == nullptr) return;
  ++in_use->uses;  // until the release
  Armed(in_use->words).store(Tag(made));
}

void WakeNextWaiter(const std::string& lock_path) noexcept {
  InUse* in_use = Find(lock_path);
  if (in_use == nullptr) return;
  if (!Bump(in_use->words)) RemoveIfStill(*in_use);
  Drop(in_use);
}

void WakeAllNextWaiters() noexcept {
  for (InUse& in_use : InUses()) {
    if (!Bump(in_use.words)) RemoveIfStill(in_use);
    Unmap(in_use);
  }
  InUses().clear();
}

}  // namespace tusk::lord

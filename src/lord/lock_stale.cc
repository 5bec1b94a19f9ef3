// The break of a stale lock: the leftover of a node that died, swapped for
// a lock of this process so that of several breakers only one has it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "lord/lock_file.h"
#include "lord/lock_parts.h"
#include "platform/file_identity.h"

namespace tusk::lord::lock_parts {
namespace {

// A lock file as it stands: which file, and whom it names. Both from one
// open file, so that they belong together.
struct LockContents {
  LockIdentity identity;
  std::optional<LockHolder> holder;
};

std::optional<LockContents> ReadLock(platform::FileSystem& fs, const std::string& path) {
  const std::optional<LockIdentity> entry = platform::IdentityOf(fs, path);
  if (!entry) return std::nullopt;
  LockContents lock{*entry, std::nullopt};
  if (!entry->IsRegular()) return lock;  // a link, a pipe: names nobody
  const int fd = fs.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return lock;  // unreadable: names nobody this node can see
  char bytes[kHolderTextMax + 1];
  ssize_t n = 0;
  const std::optional<LockIdentity> opened = platform::IdentityOfOpen(fs, fd);
  if (opened && opened->IsRegular()) {
    lock.identity = *opened;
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

// Puts a lock moved aside back under `path` unless a lock stands there now:
// never over a newer one.
void PutBackIfAbsent(platform::FileSystem& fs, const std::string& aside, const std::string& path) {
  if (fs.Link(aside.c_str(), path.c_str()) != 0) return;
}

bool NoExchangeHere(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

}  // namespace

bool StillStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged) {
  const std::optional<LockContents> lock = ReadLock(fs, path);
  return lock && lock->identity == judged && !(lock->holder && HolderAlive(fs, *lock->holder));
}

// Only one of several nodes that break the lock at once may end up with
// it, and a lock made meanwhile by a live node must stand: so a complete
// lock of this process is made under a name of its own and swapped with
// the lock in one step. What came out is then the file judged, still
// naming no live holder, and goes; or it is a newer lock, and the two are
// swapped back (the newer one never stood absent, so no third node took the
// lock meanwhile). Where the file system cannot swap (NFS), the lock is
// moved aside instead, and a newer one moved by mistake goes back only if
// no lock stands yet; in that short while another node may take the lock,
// and the newer one's holder then finds its own lost (StillMine).
bool BreakStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged,
                LockIdentity* made, int* fd) {
  const std::string aside = path + "." + std::to_string(getpid()) + ".stale";
  OwnHolderText(fs);         // what may need memory, before there is a file to leave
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

}  // namespace tusk::lord::lock_parts

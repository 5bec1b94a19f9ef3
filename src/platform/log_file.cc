#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/file_identity.h"
#include "platform/files.h"

namespace tusk::platform {
namespace {

std::string Failure(const char* step, int err) {
  return std::string(step) + ": " + std::strerror(err);
}

int OpenLog(FileSystem& fs, const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding the
  // visit; a regular file ignores it.
  return fs.Open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
}

// The rename takes microseconds; a node that holds the lock much longer is
// stopped (SIGSTOP) or stalled, and a line does not wait for it.
constexpr int kLockTries = 50;
constexpr auto kLockPause = std::chrono::milliseconds(1);

// An exclusive flock of the open file within about kLockTries pauses.
bool LockBriefly(FileSystem& fs, int fd) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    if (fs.Flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(kLockPause);
  }
  return false;
}

enum class Rotation {
  kNone,    // write to the file that is open
  kReopen,  // the log was renamed (by this node or another): open the name again
};

// The log open on `fd` is renamed when it is a regular file of `limit`
// bytes or more and still the file that `path` names (a symbolic link at
// `path` is never renamed). Under an exclusive flock of that file, so
// that of the nodes that found it full at once only the first renames it.
// When the lock is not had at once (another node is stopped in the rename),
// the line goes into the full file: a little past the limit, never lost.
Rotation RotateIfFull(FileSystem& fs, int fd, const std::string& path, int64_t limit,
                      std::string& failure) {
  const std::optional<FileIdentity> open_file = IdentityOfOpen(fs, fd);
  if (!open_file || !open_file->IsRegular() || open_file->size < limit) return Rotation::kNone;
  if (!LockBriefly(fs, fd)) return Rotation::kNone;
  Rotation rotation = Rotation::kNone;
  const std::optional<FileIdentity> named = IdentityOf(fs, path);
  if (!named) {
    rotation = Rotation::kReopen;  // renamed by another node, no line since
  } else if (named->IsRegular() && SameFile(*named, *open_file)) {
    if (fs.Rename(path.c_str(), (path + ".1").c_str()) == 0) {
      rotation = Rotation::kReopen;
    } else {
      failure = Failure("rename", errno);
    }
  } else if (!S_ISLNK(named->mode)) {
    rotation = Rotation::kReopen;  // another node renamed it and wrote anew
  }
  fs.Flock(fd, LOCK_UN);
  return rotation;
}

// The log is open for writing only (a FIFO must not find itself a reader);
// the part of a line to take back is read through a second descriptor,
// only while the name still gives the file written.
void TakeBackPartialLine(FileSystem& fs, int fd, const std::string& path,
                         std::string_view written) {
  if (written.empty()) return;
  const int reader = fs.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (reader < 0) return;
  const std::optional<FileIdentity> open = IdentityOfOpen(fs, fd);
  const std::optional<FileIdentity> named = IdentityOfOpen(fs, reader);
  if (open && named && open->IsRegular() && SameFile(*open, *named)) {
    TakeBackPartialBlock(fs, fd, written, reader);
  }
  fs.Close(reader);
}

}  // namespace

std::string AppendLogLine(FileSystem& fs, const std::string& path, std::string_view line,
                          int64_t limit) {
  int fd = OpenLog(fs, path);
  if (fd < 0) return Failure("open", errno);
  std::string failure;
  if (RotateIfFull(fs, fd, path, limit, failure) == Rotation::kReopen) {
    fs.Close(fd);
    fd = OpenLog(fs, path);
    if (fd < 0) return Failure("open", errno);
  }
  // One write; a part written is followed by the rest, and when it cannot,
  // the part is taken back: a torn line would swallow the next one.
  for (size_t done = 0; done < line.size();) {
    const ssize_t written = fs.Write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int err = written < 0 ? errno : ENOSPC;
      TakeBackPartialLine(fs, fd, path, line.substr(0, done));
      fs.Close(fd);
      return Failure("write", err);
    }
    done += static_cast<size_t>(written);
  }
  fs.Close(fd);
  return failure;
}

}  // namespace tusk::platform

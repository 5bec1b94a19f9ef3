// The file system seam: every file operation of the program goes through one
// FileSystem, held by the run state beside the terminal and the random
// source. PosixFiles() is the one the program uses; tests put a double in
// its place that fails any call they choose (tests/doubles), as LevelDB
// runs its tests over a fault-injecting Env. The caller's connection is no
// file of this kind: the door kit keeps its own descriptors.
//
// Each operation is its POSIX namesake, with the same result: a count or
// 0, or -1 with errno set. An EINTR is tried again here, for every caller;
// a short read or write the callers carry through to the end, as they must
// for the kernel's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace tusk::platform {

// Calls `call` again for as long as it fails with EINTR.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Each as its POSIX namesake, an EINTR tried again at once: a count or 0,
  // or -1 with errno set. Reads and writes may still come short.
  int Open(const char* path, int flags, mode_t mode = 0) {
    return RetryInterrupted([&] { return DoOpen(path, flags, mode); });
  }
  // Never again after EINTR: the descriptor is gone either way.
  int Close(int fd) { return DoClose(fd); }
  ssize_t Read(int fd, void* buf, size_t size) {
    return RetryInterrupted([&] { return DoRead(fd, buf, size); });
  }
  ssize_t Write(int fd, const void* buf, size_t size) {
    return RetryInterrupted([&] { return DoWrite(fd, buf, size); });
  }
  ssize_t PRead(int fd, void* buf, size_t size, off_t offset) {
    return RetryInterrupted([&] { return DoPRead(fd, buf, size, offset); });
  }
  ssize_t PReadV(int fd, const iovec* pieces, int count, off_t offset) {
    return RetryInterrupted([&] { return DoPReadV(fd, pieces, count, offset); });
  }
  ssize_t PWrite(int fd, const void* buf, size_t size, off_t offset) {
    return RetryInterrupted([&] { return DoPWrite(fd, buf, size, offset); });
  }
  int Stat(const char* path, struct stat* st) {
    return RetryInterrupted([&] { return DoStat(path, st); });
  }
  int LStat(const char* path, struct stat* st) {
    return RetryInterrupted([&] { return DoLStat(path, st); });
  }
  int FStat(int fd, struct stat* st) {
    return RetryInterrupted([&] { return DoFStat(fd, st); });
  }
  int FSync(int fd) {
    return RetryInterrupted([&] { return DoFSync(fd); });
  }
  // fdatasync: the data and what reading it back needs (its size), not the
  // times. Where bytes were written in place and the size stayed, the file
  // system has no metadata to commit (no journal commit on ext4).
  int FDataSync(int fd) {
    return RetryInterrupted([&] { return DoFDataSync(fd); });
  }
  int FTruncate(int fd, off_t size) {
    return RetryInterrupted([&] { return DoFTruncate(fd, size); });
  }
  int Rename(const char* from, const char* to) {
    return RetryInterrupted([&] { return DoRename(from, to); });
  }
  int RenameExchange(const char* a, const char* b) {
    return RetryInterrupted([&] { return DoRenameExchange(a, b); });
  }
  int Link(const char* from, const char* to) {
    return RetryInterrupted([&] { return DoLink(from, to); });
  }
  int Unlink(const char* path) {
    return RetryInterrupted([&] { return DoUnlink(path); });
  }
  int Flock(int fd, int operation) {
    return RetryInterrupted([&] { return DoFlock(fd, operation); });
  }
  int FChown(int fd, uid_t owner, gid_t group) {
    return RetryInterrupted([&] { return DoFChown(fd, owner, group); });
  }
  int FChmod(int fd, mode_t mode) {
    return RetryInterrupted([&] { return DoFChmod(fd, mode); });
  }
  int Access(const char* path, int mode) {
    return RetryInterrupted([&] { return DoAccess(path, mode); });
  }
  ssize_t ReadLink(const char* path, char* buf, size_t size) {
    return RetryInterrupted([&] { return DoReadLink(path, buf, size); });
  }
  int GetFlags(int fd) {
    return RetryInterrupted([&] { return DoGetFlags(fd); });
  }
  int SetFlags(int fd, int flags) {
    return RetryInterrupted([&] { return DoSetFlags(fd, flags); });
  }
  int FAllocate(int fd, int mode, off_t offset, off_t size) {
    return RetryInterrupted([&] { return DoFAllocate(fd, mode, offset, size); });
  }
  // Whether the running user may, by its effective ids (faccessat with
  // AT_EACCESS): Access. fcntl's F_GETFL and F_SETFL: GetFlags, SetFlags.
  // Swaps two names in one step (renameat2 RENAME_EXCHANGE):
  // RenameExchange.

  // The names in a directory, "." and ".." left out; nullopt, with errno
  // set, when it cannot be read.
  std::optional<std::vector<std::string>> ListDirectory(const char* path) {
    for (;;) {
      std::optional<std::vector<std::string>> names = DoListDirectory(path);
      if (names || errno != EINTR) return names;
    }
  }

 protected:
  // The implementation's own calls, each once.
  virtual int DoOpen(const char* path, int flags, mode_t mode) = 0;
  virtual int DoClose(int fd) = 0;
  virtual ssize_t DoRead(int fd, void* buf, size_t size) = 0;
  virtual ssize_t DoWrite(int fd, const void* buf, size_t size) = 0;
  virtual ssize_t DoPRead(int fd, void* buf, size_t size, off_t offset) = 0;
  virtual ssize_t DoPReadV(int fd, const iovec* pieces, int count, off_t offset) = 0;
  virtual ssize_t DoPWrite(int fd, const void* buf, size_t size, off_t offset) = 0;
  virtual int DoStat(const char* path, struct stat* st) = 0;
  virtual int DoLStat(const char* path, struct stat* st) = 0;
  virtual int DoFStat(int fd, struct stat* st) = 0;
  virtual int DoFSync(int fd) = 0;
  // A file system that cannot flush the data alone flushes the whole file:
  // the same promise, and more (so a double that watches DoFSync sees both).
  virtual int DoFDataSync(int fd) { return DoFSync(fd); }
  virtual int DoFTruncate(int fd, off_t size) = 0;
  virtual int DoRename(const char* from, const char* to) = 0;
  virtual int DoRenameExchange(const char* a, const char* b) = 0;
  virtual int DoLink(const char* from, const char* to) = 0;
  virtual int DoUnlink(const char* path) = 0;
  virtual int DoFlock(int fd, int operation) = 0;
  virtual int DoFChown(int fd, uid_t owner, gid_t group) = 0;
  virtual int DoFChmod(int fd, mode_t mode) = 0;
  virtual int DoAccess(const char* path, int mode) = 0;
  virtual ssize_t DoReadLink(const char* path, char* buf, size_t size) = 0;
  virtual int DoGetFlags(int fd) = 0;
  virtual int DoSetFlags(int fd, int flags) = 0;
  virtual int DoFAllocate(int fd, int mode, off_t offset, off_t size) = 0;
  virtual std::optional<std::vector<std::string>> DoListDirectory(const char* path) = 0;
};

// The operating system's own, stateless: the one the program runs on.
FileSystem& PosixFiles();

}  // namespace tusk::platform

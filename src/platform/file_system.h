// The file system seam: every file operation of the program goes through one
// FileSystem, held by the run state beside the terminal and the random
// source. PosixFiles() is the one the program uses; tests put a double in
// its place that fails any call they choose (tests/doubles), as LevelDB
// runs its tests over a fault-injecting Env. The caller's connection is no
// file of this kind: the door kit keeps its own descriptors.
//
// Each operation is its POSIX namesake, with the same result: a count or
// 0, or -1 with errno set. Callers must carry an EINTR and a short read or
// write through to the end, as they must for the kernel's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <optional>
#include <string>
#include <vector>

namespace tusk::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const char* path, int flags, mode_t mode = 0) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* buf, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* buf, size_t size) = 0;
  virtual ssize_t PRead(int fd, void* buf, size_t size, off_t offset) = 0;
  virtual ssize_t PReadV(int fd, const iovec* pieces, int count, off_t offset) = 0;
  virtual ssize_t PWrite(int fd, const void* buf, size_t size, off_t offset) = 0;
  virtual int Stat(const char* path, struct stat* st) = 0;
  virtual int LStat(const char* path, struct stat* st) = 0;
  virtual int FStat(int fd, struct stat* st) = 0;
  virtual int FSync(int fd) = 0;
  virtual int FTruncate(int fd, off_t size) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  // Swaps two names in one step (renameat2 RENAME_EXCHANGE).
  virtual int RenameExchange(const char* a, const char* b) = 0;
  virtual int Link(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Flock(int fd, int operation) = 0;
  virtual int FChown(int fd, uid_t owner, gid_t group) = 0;
  virtual int FChmod(int fd, mode_t mode) = 0;
  // Whether the running user may, by its effective ids (faccessat with
  // AT_EACCESS).
  virtual int Access(const char* path, int mode) = 0;
  virtual ssize_t ReadLink(const char* path, char* buf, size_t size) = 0;
  // fcntl's F_GETFL and F_SETFL.
  virtual int GetFlags(int fd) = 0;
  virtual int SetFlags(int fd, int flags) = 0;
  virtual int FAllocate(int fd, int mode, off_t offset, off_t size) = 0;
  // The names in a directory, "." and ".." left out; nullopt, with errno
  // set, when it cannot be read.
  virtual std::optional<std::vector<std::string>> ListDirectory(const char* path) = 0;
};

// The operating system's own, stateless: the one the program runs on.
FileSystem& PosixFiles();

}  // namespace tusk::platform

/*
 * Puts the operating system behind the FileSystem interface. Callers reach these overrides through
 * the public wrappers of the base class, which do the repeating after EINTR, so each call here is
 * made once and its result and errno passed on. Only the directory listing has logic of its own,
 * gathering names and keeping errno through its cleanup.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tusk::platform {
namespace {

class Posix final : public FileSystem {
 protected:
  int DoOpen(const char* path, int flags, mode_t mode) override { return open(path, flags, mode); }
  int DoClose(int fd) override { return close(fd); }
  ssize_t DoRead(int fd, void* buf, size_t size) override { return read(fd, buf, size); }
  ssize_t DoWrite(int fd, const void* buf, size_t size) override { return write(fd, buf, size); }
  ssize_t DoPRead(int fd, void* buf, size_t size, off_t offset) override {
    return pread(fd, buf, size, offset);
  }
  ssize_t DoPReadV(int fd, const iovec* pieces, int count, off_t offset) override {
    return preadv(fd, pieces, count, offset);
  }
  ssize_t DoPWrite(int fd, const void* buf, size_t size, off_t offset) override {
    return pwrite(fd, buf, size, offset);
  }
  int DoStat(const char* path, struct stat* st) override { return stat(path, st); }
  int DoLStat(const char* path, struct stat* st) override { return lstat(path, st); }
  int DoFStat(int fd, struct stat* st) override { return fstat(fd, st); }
  int DoFSync(int fd) override { return fsync(fd); }
  int DoFDataSync(int fd) override { return fdatasync(fd); }
  int DoFTruncate(int fd, off_t size) override { return ftruncate(fd, size); }
  int DoRename(const char* from, const char* to) override { return rename(from, to); }
  int DoRenameExchange(const char* a, const char* b) override {
    // Both names must already exist, and a file system without support for the flag refuses the
    // call.
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
  }
  int DoLink(const char* from, const char* to) override { return link(from, to); }
  int DoUnlink(const char* path) override { return unlink(path); }
  int DoFlock(int fd, int operation) override { return flock(fd, operation); }
  int DoFChown(int fd, uid_t owner, gid_t group) override { return fchown(fd, owner, group); }
  int DoFChmod(int fd, mode_t mode) override { return fchmod(fd, mode); }
  int DoAccess(const char* path, int mode) override {
    // Plain access() would test the real ids, which differ from the effective ones in a set-id
    // program.
    return faccessat(AT_FDCWD, path, mode, AT_EACCESS);
  }
  ssize_t DoReadLink(const char* path, char* buf, size_t size) override {
    return readlink(path, buf, size);
  }
  int DoGetFlags(int fd) override { return fcntl(fd, F_GETFL); }
  int DoSetFlags(int fd, int flags) override { return fcntl(fd, F_SETFL, flags); }
  int DoFAllocate(int fd, int mode, off_t offset, off_t size) override {
    return fallocate(fd, mode, offset, size);
  }
  std::optional<std::vector<std::string>> DoListDirectory(const char* path) override {
    DIR* dir = opendir(path);
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    int err = 0;
    try {
      // readdir returns null both at the end and on an error, and only the error sets errno, so it
      // is zeroed before the loop.
      errno = 0;
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          names.emplace_back(entry->d_name);
        }
      }
      // Saved before closedir, which may overwrite it.
      err = errno;
    } catch (...) {
      // Growing the list can throw, and nothing else would close the handle.
      closedir(dir);
      throw;
    }
    closedir(dir);
    if (err != 0) {
      // Names read before the error are dropped, so a partial list is not taken for the whole;
      // ListDirectory reads errno to decide on another try.
      errno = err;
      return std::nullopt;
    }
    return names;
  }
};

}  // namespace

FileSystem& PosixFiles() {
  // Built on the first call and shared by all callers; it has no fields.
  static Posix posix;
  return posix;
}

}  // namespace tusk::platform

/*
 * Reduces a stat result to the few fields that tell files apart. The three lookups differ only in
 * the call they make, then share IdentityOfStat. Equality builds on SameFile and adds size and
 * modification time.
 */
#include "platform/file_identity.h"

namespace tusk::platform {

bool FileIdentity::operator==(const FileIdentity& o) const {
  return SameFile(*this, o) && size == o.size && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

FileIdentity IdentityOfStat(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_mode};
}

std::optional<FileIdentity> IdentityOf(FileSystem& fs, const std::string& path) {
  struct stat st;
  // st is not initialized, so it is read only after success; errno still holds the reason for the
  // caller.
  if (fs.LStat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

std::optional<FileIdentity> TargetIdentityOf(FileSystem& fs, const std::string& path) {
  struct stat st;
  if (fs.Stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

std::optional<FileIdentity> IdentityOfOpen(FileSystem& fs, int fd) {
  struct stat st;
  if (fs.FStat(fd, &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

}  // namespace tusk::platform

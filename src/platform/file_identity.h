// Which file a name or a descriptor stands for, from one stat: the lock
// files, the open player file and the name lookups tell files apart by it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace tusk::platform {

// A file removed and made anew may get the same inode number, but not the
// same size and modification time as well. Not the ctime: moving a file
// aside and back (a rename, a link) changes that, and it is still the same
// file, unchanged.
struct FileIdentity {
  dev_t device = 0;  // the file system
  ino_t inode = 0;   // the file on it
  off_t size = 0;
  timespec modified{};
  mode_t mode = 0;  // its type and permissions: not part of which file it is

  bool IsRegular() const { return S_ISREG(mode); }
  bool IsDirectory() const { return S_ISDIR(mode); }
  // The same file, unchanged: device, inode, size and modification time.
  bool operator==(const FileIdentity& o) const;
};

// The same file, whatever was written to it since: device and inode only.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

FileIdentity IdentityOfStat(const struct stat& st);
// The entry `path` names itself, not what a link points to (lstat);
// nullopt, errno telling why, when there is none or it cannot be told.
std::optional<FileIdentity> IdentityOf(FileSystem& fs, const std::string& path);
// What `path` leads to, links followed (stat); nullopt as above.
std::optional<FileIdentity> TargetIdentityOf(FileSystem& fs, const std::string& path);
// The open file `fd` (fstat); nullopt as above.
std::optional<FileIdentity> IdentityOfOpen(FileSystem& fs, int fd);

}  // namespace tusk::platform

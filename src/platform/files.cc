#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace tusk::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

namespace {

// The entry of `dir` that matches `name` ignoring case, or `name` itself.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (dirent* entry = readdir(d)) {
    if (SameIgnoringCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectory(const std::string& dir) noexcept {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

std::string DosToLinux(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string FindOnDisk(std::string_view dos_path) {
  std::string path = DosToLinux(dos_path);
  if (path.empty() || Exists(path)) return path;
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (!part.empty()) {
      std::string candidate = out + part;
      if (!Exists(candidate) && part != "." && part != "..") {
        std::string dir = out.empty() ? "." : out;
        candidate = out + MatchInDirectory(dir, part);
      }
      out = candidate;
    }
    if (slash < path.size()) out += '/';
    pos = slash + 1;
  }
  return out;
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return stat(FindOnDisk(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void DeleteFileIfExists(std::string_view path) {
  if (FileExists(path)) unlink(FindOnDisk(path).c_str());
}

int OpenErrorNumber(const std::string& linux_path, int err) {
  if (err == ENOENT) {
    struct stat st;
    std::string parent = ParentOf(linux_path);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return kPathNotFound;
    }
    return kFileNotFound;
  }
  return ErrorNumberFromErrno(err, kFileAccessDenied);
}

std::string ReadWholeFile(std::string_view dos_path) {
  std::string path = FindOnDisk(dos_path);
  // A named pipe's open would wait for a writer that may never come; without
  // one its read ends at once. The reads themselves wait as usual.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IoError(OpenErrorNumber(path, errno), std::string(dos_path));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw IoError(kFileAccessDenied, std::string(dos_path));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      throw IoError(kDiskReadError, std::string(dos_path));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

namespace {

// The file a name stands for: a symbolic link followed, link by link, to
// its target (which need not exist yet). Only the last component matters:
// the temporary file goes beside the file itself.
std::string FollowLinks(std::string path, std::string_view dos_path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(4096);
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return path;
    std::string target(buf.data(), static_cast<size_t>(n));
    path = FindOnDisk(target[0] == '/' ? target : ParentOf(path) + "/" + target);
  }
  throw IoError(kFileAccessDenied, std::string(dos_path));  // a loop of links
}

// Writes all of `bytes` at `offset` (or, for a file that cannot seek, where
// it stands). False with errno set on failure.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset, bool seekable) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = seekable ? pwrite(fd, bytes.data() + done, bytes.size() - done,
                                  offset + static_cast<off_t>(done))
                         : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsPlainFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PreparedRewrite::PreparedRewrite(std::string_view dos_path, std::string_view contents)
    : dos_path_(dos_path),
      target_(FollowLinks(FindOnDisk(dos_path), dos_path)),
      directory_(ParentOf(target_)) {
  try {
    Prepare(contents);
  } catch (...) {
    Discard();
    throw;
  }
}

void PreparedRewrite::Prepare(std::string_view contents) {
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw IoError(kFileAccessDenied, dos_path_);
  if (exists) {
    // The file itself must be one the running user may write, as a plain
    // open for writing would find (root without its override included):
    // a rename would replace a read-only file that no open could change.
    int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw IoError(OpenErrorNumber(target_, errno), dos_path_);
    close(fd);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written, never replaced.
    PrepareInPlace(contents);
    return;
  }

  // One fixed name per file: a temporary file left by a killed run is
  // replaced by the next rewrite instead of piling up. It is removed first
  // and made anew, so a leftover link cannot redirect the write.
  // The name is kept before the file is made, so that from its making on
  // every way out (one without memory too) finds it to remove.
  temp_ = target_ + ".tmp";
  unlink(temp_.c_str());
  int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    const std::string temp = std::move(temp_);
    temp_.clear();  // not made: nothing of ours to remove
    // The file may be written but its directory takes no new name.
    if (exists && (err == EACCES || err == EPERM)) {
      PrepareInPlace(contents);
      return;
    }
    throw IoError(OpenErrorNumber(temp, err), temp);
  }
  if (exists) {
    // The owner first: a change of owner may clear the set-id bits that the
    // mode then puts back. A user who may not give the file away keeps the
    // group if it can, and the mode in any case.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // The running user's own file then, with the old mode.
      }
    }
    fchmod(fd, st.st_mode & 07777);
  }
  if (!WriteAllAt(fd, contents, 0, true)) {
    const int err = errno;
    close(fd);
    throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
  }
  const bool synced = fsync(fd) == 0;
  if (close(fd) != 0 || !synced) throw IoError(kDiskWriteError, dos_path_);
}

void PreparedRewrite::PrepareInPlace(std::string_view contents) {
  contents_ = std::string(contents);
  in_place_fd_ = open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in_place_fd_ < 0) {
    in_place_fd_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (in_place_fd_ < 0) throw IoError(OpenErrorNumber(target_, errno), dos_path_);
  if (!IsPlainFile(in_place_fd_)) return;
  // What was there, to be put back if the write fails halfway.
  have_old_ = true;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(in_place_fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      have_old_ = false;  // a write-only file: nothing to put back
      old_contents_.clear();
      break;
    }
    if (n == 0) break;
    old_contents_.append(buf, static_cast<size_t>(n));
    at += n;
  }
  // Will the new contents fit? The file-size limit and the space on the
  // device are the two refusals that can be known before the write.
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      contents_.size() > limit.rlim_cur) {
    throw IoError(kDiskWriteError, dos_path_);
  }
  if (contents_.size() > old_contents_.size() &&
      fallocate(in_place_fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(contents_.size())) !=
          0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    throw IoError(kDiskWriteError, dos_path_);
  }
}

PreparedRewrite::~PreparedRewrite() { Discard(); }

void PreparedRewrite::Discard() noexcept {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  if (in_place_fd_ >= 0) close(in_place_fd_);
  in_place_fd_ = -1;
}

void PreparedRewrite::Finish() {
  if (finished_) return;
  finished_ = true;
  if (in_place_fd_ >= 0) {
    const int fd = in_place_fd_;
    in_place_fd_ = -1;
    const bool plain = IsPlainFile(fd);
    // Written over the old contents, then cut to length: the file is never
    // empty on the way.
    bool ok = WriteAllAt(fd, contents_, 0, plain);
    int err = errno;
    if (ok && plain && (ftruncate(fd, static_cast<off_t>(contents_.size())) != 0 ||
                        fsync(fd) != 0)) {
      ok = false;
      err = errno;
    }
    if (!ok && plain && have_old_) {
      WriteAllAt(fd, old_contents_, 0, true);
      if (ftruncate(fd, static_cast<off_t>(old_contents_.size())) == 0) fsync(fd);
    }
    close(fd);
    if (!ok) throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
    return;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
  }
  temp_.clear();
  SyncDirectory(directory_);
}

void RewriteFile(std::string_view dos_path, std::string_view contents) {
  PreparedRewrite rewrite(dos_path, contents);
  rewrite.Finish();
}

std::string AbsoluteDirectory(std::string_view dos_path, std::string_view base) {
  std::string path = DosToLinux(dos_path);
  if (path.empty()) throw IoError(kPathNotFound, std::string(dos_path));
  if (path[0] != '/') path = std::string(base) + "/" + path;
  path = FindOnDisk(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw IoError(kPathNotFound, std::string(dos_path));
  }
  return path;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size()) == nullptr) return {};
  return std::string(buf.data());
}

std::string ProgramPath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace tusk::platform

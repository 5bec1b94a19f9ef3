#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_identity.h"

namespace tusk::platform {
namespace {

// A file is there or it is not; that a disk could not tell is an error of
// its own, never "not there" (a rewrite would replace the file it missed).
[[noreturn]] void CannotTell(const std::string& path, int err) {
  throw IoError(ErrorNumberFromErrno(err, kDiskReadError), path);
}

bool NotThere(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG; }

bool Exists(FileSystem& fs, const std::string& path) {
  if (IdentityOf(fs, path)) return true;
  if (!NotThere(errno) && errno != EACCES) CannotTell(path, errno);
  return false;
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
std::string MatchInDirectory(FileSystem& fs, const std::string& dir, const std::string& name) {
  const std::optional<std::vector<std::string>> names =
      fs.ListDirectory(dir.empty() ? "." : dir.c_str());
  if (!names) {
    if (!NotThere(errno) && errno != EACCES) CannotTell(dir, errno);
    return name;
  }
  for (const std::string& entry : *names) {
    if (SameIgnoringCase(entry, name)) return entry;
  }
  return name;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectory(FileSystem& fs, const std::string& dir) noexcept {
  int fd = fs.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fs.FSync(fd);
    fs.Close(fd);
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

std::string FindOnDisk(FileSystem& fs, std::string_view dos_path) {
  std::string path = DosToLinux(dos_path);
  if (path.empty() || Exists(fs, path)) return path;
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
      if (!Exists(fs, candidate) && part != "." && part != "..") {
        std::string dir = out.empty() ? "." : out;
        candidate = out + MatchInDirectory(fs, dir, part);
      }
      out = candidate;
    }
    if (slash < path.size()) out += '/';
    pos = slash + 1;
  }
  return out;
}

bool FileExists(FileSystem& fs, std::string_view path) {
  if (path.empty()) return false;
  const std::string found = FindOnDisk(fs, path);
  if (const std::optional<FileIdentity> file = TargetIdentityOf(fs, found)) {
    return !file->IsDirectory();
  }
  if (!NotThere(errno) && errno != EACCES && errno != ELOOP) CannotTell(found, errno);
  return false;
}

void DeleteFileIfExists(FileSystem& fs, std::string_view path) {
  try {
    if (FileExists(fs, path)) fs.Unlink(FindOnDisk(fs, path).c_str());
  } catch (const IoError&) {
    // Not reported, as a failed erase is not.
  }
}

int OpenErrorNumber(FileSystem& fs, const std::string& linux_path, int err) {
  if (err == ENOENT) {
    struct stat st;
    std::string parent = ParentOf(linux_path);
    if (fs.Stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return kPathNotFound;
    }
    return kFileNotFound;
  }
  return ErrorNumberFromErrno(err, kFileAccessDenied);
}

std::string ReadWholeFile(FileSystem& fs, std::string_view dos_path) {
  std::string path = FindOnDisk(fs, dos_path);
  // A named pipe's open would wait for a writer that may never come; without
  // one its read ends at once. The reads themselves wait as usual. A
  // terminal opened by a door with none of its own would become its
  // controlling one, whose hang-up would end the visit.
  int fd = fs.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw IoError(OpenErrorNumber(fs, path, errno), std::string(dos_path));
  struct Closer {
    FileSystem& fs;
    int fd;
    ~Closer() { fs.Close(fd); }
  } closer{fs, fd};
  struct stat st;
  const bool known = fs.FStat(fd, &st) == 0;
  // O_NONBLOCK means nothing to a regular file's reads: only anything else
  // gets its blocking reads back, two calls a file fewer at every start-up.
  if (!known || !S_ISREG(st.st_mode)) {
    const int flags = fs.GetFlags(fd);
    if (flags >= 0) fs.SetFlags(fd, flags & ~O_NONBLOCK);
  }
  if (known && S_ISDIR(st.st_mode)) throw IoError(kFileAccessDenied, std::string(dos_path));
  std::string data;
  // A whole log of a megabyte is read in one piece of memory, not grown
  // copy by copy.
  if (known && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = fs.Read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError(kDiskReadError, std::string(dos_path));
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

namespace {

// The file a name stands for: a symbolic link followed, link by link, to
// its target (which need not exist yet). Only the last component matters:
// the temporary file goes beside the file itself.
std::string FollowLinks(FileSystem& fs, std::string path, std::string_view dos_path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (fs.LStat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(4096);
    ssize_t n = fs.ReadLink(path.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return path;
    std::string target(buf.data(), static_cast<size_t>(n));
    path = FindOnDisk(fs, target[0] == '/' ? target : ParentOf(path) + "/" + target);
  }
  throw IoError(kFileAccessDenied, std::string(dos_path));  // a loop of links
}

// Writes all of `bytes` at `offset` (or, for a file that cannot seek, where
// it stands). False with errno set on failure.
bool WriteAllAt(FileSystem& fs, int fd, std::string_view bytes, off_t offset, bool seekable) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = seekable ? fs.PWrite(fd, bytes.data() + done, bytes.size() - done,
                                     offset + static_cast<off_t>(done))
                         : fs.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsPlainFile(FileSystem& fs, int fd) {
  const std::optional<FileIdentity> file = IdentityOfOpen(fs, fd);
  return file && file->IsRegular();
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id in a temporary name "<base>.<pid>.tmp"; 0 when the name is
// not one of `base`'s.
pid_t TemporaryOwner(std::string_view entry, std::string_view base) {
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() <= base.size() + 1 + kEnd.size() || !entry.starts_with(base) ||
      entry[base.size()] != '.' || !entry.ends_with(kEnd)) {
    return 0;
  }
  const std::string_view digits =
      entry.substr(base.size() + 1, entry.size() - base.size() - 1 - kEnd.size());
  if (digits.size() > 9 || digits.front() == '0') return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A process that is gone: one that may not be signalled (EPERM) still runs.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The temporary files beside `target` of rewrites whose process is gone (a
// run killed mid-rewrite), and the one fixed name of earlier versions. A
// live run's file is never touched: its rename is its own to make.
void RemoveDeadRunsTemporaries(FileSystem& fs, const std::string& target) {
  const std::string dir = ParentOf(target);
  const std::string base = BaseNameOf(target);
  const std::optional<std::vector<std::string>> names = fs.ListDirectory(dir.c_str());
  if (!names) return;
  const std::string prefix = target.find('/') == std::string::npos ? "" : dir + "/";
  for (const std::string& entry : *names) {
    const pid_t owner = TemporaryOwner(entry, base);
    const bool dead = owner > 0 && owner != getpid() && ProcessGone(owner);
    if (dead || entry == base + ".tmp") fs.Unlink((prefix + entry).c_str());
  }
}

}  // namespace

std::string RewriteTarget(FileSystem& fs, std::string_view dos_path) {
  return FollowLinks(fs, FindOnDisk(fs, dos_path), dos_path);
}

std::string TemporaryNameOf(std::string_view target) {
  return std::string(target) + "." + std::to_string(getpid()) + ".tmp";
}

PreparedRewrite::PreparedRewrite(FileSystem& fs, std::string_view dos_path,
                                 std::string_view contents)
    : fs_(fs),
      dos_path_(dos_path),
      target_(RewriteTarget(fs, dos_path)),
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
  const bool exists = fs_.Stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw IoError(kFileAccessDenied, dos_path_);
  if (exists) {
    // The file itself must be one the running user may write, as a plain
    // open for writing would find (root without its override included):
    // a rename would replace a read-only file that no open could change.
    int fd = fs_.Open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw IoError(OpenErrorNumber(fs_, target_, errno), dos_path_);
    fs_.Close(fd);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written, never replaced.
    PrepareInPlace(contents);
    return;
  }

  // A name of this process's own, so that runs at once never touch each
  // other's; the leftovers of killed runs go first, so they never pile up.
  // Ours is made anew (a leftover by its name, of a dead run of this pid,
  // is removed first), so a leftover link cannot redirect the write; the
  // removal only when there is one, as each is a change of the directory
  // that every node's creates and removals there wait for. The name is
  // kept before the file is made, so that from its making on every way out
  // (one without memory too) finds it to remove.
  RemoveDeadRunsTemporaries(fs_, target_);
  temp_ = TemporaryNameOf(target_);
  int fd = fs_.Open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // A leftover that is not ours to remove (another user's, in a sticky
  // directory) leaves the name to nobody: as a directory that takes no new
  // name.
  bool leftover_kept = false;
  if (fd < 0 && errno == EEXIST) {
    if (fs_.Unlink(temp_.c_str()) != 0 && (errno == EPERM || errno == EACCES)) {
      leftover_kept = true;
    } else {
      fd = fs_.Open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
  }
  if (fd < 0) {
    const int err = leftover_kept ? EPERM : errno;
    const std::string temp = std::move(temp_);
    temp_.clear();  // not made: nothing of ours to remove
    // The file may be written but its directory takes no new name.
    if (exists && (err == EACCES || err == EPERM)) {
      PrepareInPlace(contents);
      return;
    }
    throw IoError(OpenErrorNumber(fs_, temp, err), temp);
  }
  if (exists) {
    // The owner first: a change of owner may clear the set-id bits that the
    // mode then puts back. A user who may not give the file away keeps the
    // group if it can, and the mode in any case.
    if (fs_.FChown(fd, st.st_uid, st.st_gid) != 0) {
      if (fs_.FChown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // The running user's own file then, with the old mode.
      }
    }
    fs_.FChmod(fd, st.st_mode & 07777);
  }
  if (!WriteAllAt(fs_, fd, contents, 0, true)) {
    const int err = errno;
    fs_.Close(fd);
    throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
  }
  const bool synced = fs_.FSync(fd) == 0;
  if (fs_.Close(fd) != 0 || !synced) throw IoError(kDiskWriteError, dos_path_);
}

void PreparedRewrite::PrepareInPlace(std::string_view contents) {
  contents_ = std::string(contents);
  in_place_fd_ = fs_.Open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in_place_fd_ < 0) {
    in_place_fd_ = fs_.Open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (in_place_fd_ < 0) throw IoError(OpenErrorNumber(fs_, target_, errno), dos_path_);
  if (!IsPlainFile(fs_, in_place_fd_)) return;
  // What was there, to be put back if the write fails halfway.
  have_old_ = true;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = fs_.PRead(in_place_fd_, buf, sizeof buf, at);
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
      fs_.FAllocate(in_place_fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(contents_.size())) !=
          0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    throw IoError(kDiskWriteError, dos_path_);
  }
}

PreparedRewrite::~PreparedRewrite() { Discard(); }

void PreparedRewrite::Discard() noexcept {
  if (!temp_.empty()) fs_.Unlink(temp_.c_str());
  temp_.clear();
  if (in_place_fd_ >= 0) fs_.Close(in_place_fd_);
  in_place_fd_ = -1;
}

void PreparedRewrite::Finish() {
  if (finished_) return;
  finished_ = true;
  if (in_place_fd_ >= 0) {
    const int fd = in_place_fd_;
    in_place_fd_ = -1;
    const bool plain = IsPlainFile(fs_, fd);
    // Written over the old contents, then cut to length: the file is never
    // empty on the way.
    bool ok = WriteAllAt(fs_, fd, contents_, 0, plain);
    int err = errno;
    if (ok && plain &&
        (fs_.FTruncate(fd, static_cast<off_t>(contents_.size())) != 0 || fs_.FSync(fd) != 0)) {
      ok = false;
      err = errno;
    }
    if (!ok && plain && have_old_) {
      WriteAllAt(fs_, fd, old_contents_, 0, true);
      if (fs_.FTruncate(fd, static_cast<off_t>(old_contents_.size())) == 0) fs_.FSync(fd);
    }
    fs_.Close(fd);
    if (!ok) throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
    return;
  }
  if (fs_.Rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), dos_path_);
  }
  temp_.clear();
  SyncDirectory(fs_, directory_);
}

void RewriteFile(FileSystem& fs, std::string_view dos_path, std::string_view contents) {
  PreparedRewrite rewrite(fs, dos_path, contents);
  rewrite.Finish();
}

std::string AbsoluteDirectory(FileSystem& fs, std::string_view dos_path, std::string_view base) {
  std::string path = DosToLinux(dos_path);
  if (path.empty()) throw IoError(kPathNotFound, std::string(dos_path));
  if (path[0] != '/') path = std::string(base) + "/" + path;
  path = FindOnDisk(fs, path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (fs.Stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw IoError(kPathNotFound, std::string(dos_path));
  }
  return path;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size()) == nullptr) return {};
  return std::string(buf.data());
}

std::string ProgramPath(FileSystem& fs) {
  std::vector<char> buf(4096);
  ssize_t n = fs.ReadLink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

void TakeBackPartialBlock(FileSystem& fs, int fd, std::string_view written, int reader) {
  struct stat st;
  if (written.empty() || fs.FStat(fd, &st) != 0 ||
      st.st_size < static_cast<off_t>(written.size())) {
    return;
  }
  const off_t start = st.st_size - static_cast<off_t>(written.size());
  std::string tail(written.size(), '\0');
  for (size_t got = 0; got < tail.size();) {
    const ssize_t n =
        fs.PRead(reader, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    got += static_cast<size_t>(n);
  }
  if (tail == written) (void)!fs.FTruncate(fd, start);
}

}  // namespace tusk::platform

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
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

void SyncDirectory(const std::string& dir) {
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

bool DirectoryExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return stat(FindOnDisk(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(OpenErrorNumber(path, errno), std::string(dos_path));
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

void RewriteFile(std::string_view dos_path, std::string_view contents) {
  std::string path = FindOnDisk(dos_path);
  // One fixed name per file: a temporary file left by a killed run is
  // replaced by the next rewrite instead of piling up. It is removed first
  // and made anew, so a leftover link cannot redirect the write.
  std::string temp = path + ".tmp";
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError(OpenErrorNumber(temp, errno), std::string(dos_path));
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      unlink(temp.c_str());
      throw IoError(kDiskWriteError, std::string(dos_path));
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(temp.c_str());
    throw IoError(kDiskWriteError, std::string(dos_path));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    throw IoError(ErrorNumberFromErrno(err, kDiskWriteError), std::string(dos_path));
  }
  SyncDirectory(ParentOf(path));
}

void ChangeDirectory(std::string_view dos_path) {
  std::string path = FindOnDisk(dos_path);
  if (path.empty() || chdir(path.c_str()) != 0) {
    throw IoError(kPathNotFound, std::string(dos_path));
  }
}

std::string ProgramPath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace tusk::platform

#include "tools/serve_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "platform/errors.h"

namespace tusk::tools::serve {
namespace {

constexpr char kLockName[] = "tusk-serve.lock";

// The lock file names its holder, "<pid> <port>\n", for a second
// launcher's message: true when the whole line is written.
bool NoteHolder(int fd, int port) {
  const std::string holder = std::to_string(getpid()) + " " + std::to_string(port) + "\n";
  if (ftruncate(fd, 0) != 0) return false;
  for (size_t done = 0; done < holder.size();) {
    const ssize_t n =
        pwrite(fd, holder.data() + done, holder.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // a regular file takes something or says why not
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The lock file's descriptor is left open on purpose, and without
// close-on-exec: the visits inherit it, so a directory stays taken while a
// visit of a launcher that was killed still runs in it.
bool TakeDirectory(const std::string& dir, int port) {
  const std::string path = dir + "/" + kLockName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "tusk-serve: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char holder[64] = {0};
    if (pread(fd, holder, sizeof holder - 1, 0) < 0) holder[0] = '\0';
    long pid = 0;
    int other_port = 0;
    char end = 0;
    // Only a whole line names the holder: a note cut short names nobody.
    if (err == EWOULDBLOCK && std::sscanf(holder, "%ld %d%c", &pid, &other_port, &end) == 3 &&
        end == '\n') {
      std::fprintf(stderr,
                   "tusk-serve: %s is in use by the launcher of process %ld (port %d), or by "
                   "visits it started that still run; nothing was changed. Stop that one first "
                   "(Ctrl-C), or serve another directory.\n",
                   dir.c_str(), pid, other_port);
    } else {
      std::fprintf(stderr,
                   "tusk-serve: %s is in use by another launcher (%s); nothing was changed.\n",
                   dir.c_str(), std::strerror(err));
    }
    close(fd);
    return false;
  }
  // The lock alone keeps the directory this launcher's; without the note
  // only a second launcher's message loses its details.
  if (!NoteHolder(fd, port)) {
    std::fprintf(stderr,
                 "tusk-serve: cannot note this launcher in %s: %s; a second launcher will not "
                 "say which one has %s.\n",
                 path.c_str(), std::strerror(errno), dir.c_str());
  }
  return true;
}

DemoWorld LayOutDemo(const std::string& dir) {
  for (const char* sub : {"lord", "bar"}) {
    std::error_code error;
    std::filesystem::remove_all(dir + "/" + sub, error);
    if (error) {
      throw platform::IoError(
          platform::ErrorNumberFromErrno(error.value(), platform::kFileAccessDenied),
          dir + "/" + sub);
    }
  }
  return WriteDemoWorld(dir);
}

}  // namespace tusk::tools::serve

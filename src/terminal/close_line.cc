/*
 * Ends a caller's socket so that the last output still arrives: stop sending, drain the input,
 * then put /dev/null on descriptors 0 and 1.
 */
#include "terminal/close_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "terminal/kit_output.h"

namespace tusk::terminal {

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void CloseCallerLine(platform::Clock& clock) noexcept {
  if (!IsSocket(1)) return;
  shutdown(1, SHUT_WR);
  const platform::Clock::TimePoint deadline = clock.Now() + kLastWordsWait;
  for (;;) {
    // Looked at on each round, because a client that keeps sending would keep the poll ready and
    // the drain would have no end.
    if (clock.Now() >= deadline) break;
    pollfd p{0, POLLIN, 0};
    const int r = clock.PollUntil(&p, 1, deadline);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[512];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    close(null_fd);
  }
}

}  // namespace tusk::terminal

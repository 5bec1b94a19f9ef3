#include "tools/serve_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace tusk::tools::serve {
namespace {

int wake_pipe[2] = {-1, -1};
// Set by the first stop signal, whatever became of its byte in the pipe,
// and never taken back: the launcher stops once.
volatile sig_atomic_t stop_signal = 0;

void Wake(int signal_number) {
  const int saved = errno;
  if (signal_number != SIGCHLD) stop_signal = 1;
  // Only an interrupted write is tried again: a full pipe already holds a
  // wake-up the loop has yet to read, and the flag above keeps the stop.
  while (write(wake_pipe[1], "", 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace

bool CatchSignals() {
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = Wake;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  return true;
}

int SignalFd() { return wake_pipe[0]; }

bool TakeSignals() {
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
  return stop_signal != 0;
}

}  // namespace tusk::tools::serve

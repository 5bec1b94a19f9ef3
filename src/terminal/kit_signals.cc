#include "terminal/kit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tusk::terminal {
namespace {

// Set by every signal that ends a run. A signal handler can only reach a
// global.
volatile sig_atomic_t g_caller_gone = 0;
// Set by every signal but SIGHUP: a request to stop. The save after the
// visit's last key gives it a short grace (StopRequestAge).
volatile sig_atomic_t g_stop_asked = 0;
// The wake-up pipe (SignalWakeFd): read end, write end; non-blocking both.
int g_wake_fds[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

void OnCallerGone(int sig) {
  const int saved_errno = errno;  // the code the signal interrupted still reads it
  g_caller_gone = 1;
  if (sig != SIGHUP) g_stop_asked = 1;
  if (g_wake_fds[1] >= 0) {
    // A full pipe already wakes every poll: a byte that does not fit is
    // not missed.
    [[maybe_unused]] const ssize_t written = write(g_wake_fds[1], "", 1);
  }
  errno = saved_errno;
}

// The console's modes for OnSignalInRawConsole, set before it is installed.
termios g_console_modes{};

void OnSignalInRawConsole(int sig) {
  const int saved_errno = errno;
  tcsetattr(0, TCSANOW, &g_console_modes);  // async-signal-safe
  errno = saved_errno;
  // SA_RESETHAND made the action the default again: blocked until this
  // handler returns, the signal then ends the program.
  raise(sig);
}

bool HandledBy(int sig, void (*handler)(int)) {
  struct sigaction now;
  return sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == handler;
}

}  // namespace

void RestoreConsoleOnEndingSignals(const termios& modes) noexcept {
  g_console_modes = modes;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignalInRawConsole;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kEndingSignals) {
    if (HandledBy(sig, SIG_DFL)) sigaction(sig, &sa, nullptr);
  }
}

void StopRestoringConsole() noexcept {
  for (int sig : kEndingSignals) {
    if (HandledBy(sig, OnSignalInRawConsole)) signal(sig, SIG_DFL);
  }
}

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void CatchEndingSignals() {
  if (g_wake_fds[0] < 0 && pipe2(g_wake_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake_fds[0] = g_wake_fds[1] = -1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCallerGone;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

int SignalWakeFd() { return g_wake_fds[0]; }

void DrainSignalWake() {
  if (g_wake_fds[0] < 0) return;
  char bytes[64];
  while (read(g_wake_fds[0], bytes, sizeof bytes) > 0) {
  }
}

bool EndingSignalCame() { return g_caller_gone != 0; }

bool StopRequested() { return g_stop_asked != 0; }

void StopRequestAge::Look(platform::Clock& clock) {
  if (!seen_ && StopRequested()) seen_ = clock.Now();
}

bool StopRequestAge::OlderThan(platform::Clock& clock, std::chrono::nanoseconds grace) {
  Look(clock);
  return seen_ && clock.Now() - *seen_ >= grace;
}

}  // namespace tusk::terminal

#include "terminal/kit_signals.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tusk::terminal {
namespace {

// Set by every signal that ends a run. A signal handler can only reach a
// global.
volatile sig_atomic_t g_caller_gone = 0;
// When a signal other than SIGHUP first came, in nanoseconds of
// CLOCK_MONOTONIC; 0: none. The save after the visit's last key gives such a
// request a short grace (DoorKit::StopRequestOverdue).
std::atomic<int64_t> g_stop_asked_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read in a signal handler");

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void OnCallerGone(int sig) {
  g_caller_gone = 1;
  if (sig != SIGHUP && g_stop_asked_ns.load() == 0) g_stop_asked_ns = MonotonicNanoseconds();
}

}  // namespace

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void CatchEndingSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCallerGone;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

bool EndingSignalCame() { return g_caller_gone != 0; }

bool StopRequested() { return g_stop_asked_ns.load() != 0; }

bool StopRequestOlderThan(std::chrono::nanoseconds grace) {
  const int64_t asked = g_stop_asked_ns.load();
  if (asked == 0) return false;
  return MonotonicNanoseconds() - asked >= grace.count();
}

}  // namespace tusk::terminal

#include "terminal/kit_signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "terminal/key_wait.h"

namespace tusk::terminal {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What the child process found, as its exit code.
enum Found {
  kAllAsExpected = 0,
  kNoPipe,
  kNotWoken,
  kSleptItsTimeout,
  kFlagNotSet,
  kStopRequestWrong,
  kDidNotSleepAgain,
};

// In a child of its own, since the handlers and the flags are the
// process's: standard input a pipe that stays empty, the signal raised
// before the key wait begins (its handler has run when raise returns), then
// the wait.
Found SignalThenWait(int sig, bool stop_request) {
  int in[2];
  if (pipe(in) != 0 || dup2(in[0], 0) < 0) return kNoPipe;
  CatchEndingSignals();
  if (SignalWakeFd() < 0) return kNoPipe;
  raise(sig);
  KeyInput input;
  // The kernel's own wake-up is the point here: the real clock.
  platform::RealClock clock;
  const auto start = steady_clock::now();
  if (input.Wait(clock, clock.Now() + milliseconds(5000)) != KeyInput::Poll::kInterrupted) {
    return kNotWoken;
  }
  if (steady_clock::now() - start >= milliseconds(2500)) return kSleptItsTimeout;
  if (!EndingSignalCame()) return kFlagNotSet;
  if (StopRequested() != stop_request) return kStopRequestWrong;
  // The pipe is emptied: a wait that goes on (the local console's) sleeps.
  if (input.Wait(clock, clock.Now() + milliseconds(50)) != KeyInput::Poll::kQuiet) {
    return kDidNotSleepAgain;
  }
  return kAllAsExpected;
}

TEST(KitSignals, ASignalJustBeforeAKeyWaitWakesItAtOnce) {
  struct Case {
    const char* name;
    int sig;
    bool stop_request;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, true},
      {"SIGHUP", SIGHUP, false},
      {"SIGUSR1", SIGUSR1, true},
  };
  for (const Case& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0) << c.name;
    if (child == 0) _exit(SignalThenWait(c.sig, c.stop_request));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), kAllAsExpected) << c.name;
  }
}

}  // namespace
}  // namespace tusk::terminal

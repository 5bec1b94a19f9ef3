// The signals that end a run: a hang-up (SIGHUP), a request to stop
// (SIGTERM, SIGINT) or a stray SIGQUIT, SIGUSR1/2 or SIGALRM. Their handler
// only notes that one came; the kit's writes and key waits look, so the run
// ends through the kit and the terminal is put back.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace tusk::terminal {

// SIGPIPE and SIGXFSZ ignored: a write to a closed line fails and ends the
// run through the kit, and a file-size limit fails the write with a
// run-time error and its report instead of killing the run with the lock in
// place.
void IgnoreWriteSignals();

// The handler on every signal that ends a run; no SA_RESTART, so a wait
// wakes at once.
void CatchEndingSignals();

// While the console is raw (RawMode), a signal that ends the program where
// no handler of ours catches it (the setup program's key waits) would leave
// the sysop's shell without echo: on each ending signal still at its default
// action, a handler that puts `modes` back, then lets the signal end the
// program as it would have. The kit's handler (CatchEndingSignals) replaces
// it in a visit. Needs no memory and never fails.
void RestoreConsoleOnEndingSignals(const termios& modes) noexcept;
// The default action again on each signal that still has that handler.
void StopRestoringConsole() noexcept;

// The read end of the pipe the handler writes a byte into, or -1 (before
// CatchEndingSignals, or when no pipe could be made). A poll that watches
// it wakes for a signal that came after the last look at
// EndingSignalCame but before the poll began, which would otherwise sleep
// its whole timeout.
int SignalWakeFd();
// Empties that pipe, so a wait that goes on after a signal sleeps again.
void DrainSignalWake();

// True once any signal that ends a run has come.
bool EndingSignalCame();

// True once a signal other than SIGHUP (a request to stop, not a hang-up)
// has come.
bool StopRequested();

// The age of the first request to stop, on the kit's clock, from the first
// look that found it. The handler cannot read the clock seam; a signal wakes
// every wait of the kit at once, and the kit looks on every wake.
class StopRequestAge {
 public:
  // Notes the time when a request to stop is first seen.
  void Look(platform::Clock& clock);
  // Looks, then: true once the request is at least `grace` old.
  bool OlderThan(platform::Clock& clock, std::chrono::nanoseconds grace);

 private:
  std::optional<platform::Clock::TimePoint> seen_;
};

}  // namespace tusk::terminal

// The ends of the visits: the sysop's stop, each visit reaped (its node
// free again from then on), a visit that outlives the stop killed, and each
// connection forgotten once it has closed.
#pragma once

#include <chrono>
#include <string>

#include "tools/serve_state.h"

namespace tusk::tools::serve {

// The stop's wait as the console says it: "5 s", "200 ms".
std::string StopWaitText(std::chrono::milliseconds wait);

// Takes no more callers and asks every running visit to stop (SIGTERM,
// which ends a visit as leaving would); one still running the options'
// stop_wait later is killed.
void AskVisitsToStop(Launcher& launcher);

// Every visit that has ended: its last words on standard error to the
// console, its exit code, and its connection's close begun.
void Reap(Launcher& launcher);

// Kills the visits still running once the stop's wait is over.
void KillOverdue(Launcher& launcher, TimePoint now);

// Takes each connection a step further in its close (tools/serve_relay.h)
// and forgets the ones that have closed, or whose last words waited long
// enough.
void CloseFinished(Launcher& launcher, TimePoint now);

// The next of these deadlines, a minute after `now` at the latest.
TimePoint NextDeadline(const Launcher& launcher, TimePoint now);

}  // namespace tusk::tools::serve

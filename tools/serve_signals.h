// The launcher's signals, for its poll: SIGCHLD (a visit ended) and the
// sysop's SIGINT (Ctrl-C), SIGTERM and SIGHUP (stop) wake the loop through a
// pipe; SIGPIPE is ignored (a caller gone is a failed send).
#pragma once

namespace tusk::tools::serve {

// Installs the handlers: false with errno when the pipe cannot be had.
bool CatchSignals();

// The pipe's end for the poll: readable once a signal has come.
int SignalFd();

// Empties the pipe: whether a stop signal has come, now or before.
bool TakeSignals();

}  // namespace tusk::tools::serve

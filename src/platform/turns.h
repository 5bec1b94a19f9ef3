// Turns at a directory: an exclusive flock on the directory itself, so that
// processes waiting for a lock file in it can sleep in the kernel one
// behind the other instead of each looking for the lock file over and over.
// Only this program takes the flock, and it only orders the waiters: the
// lock file keeps its own rules, and a process without the turn may still
// take it.
#pragma once

#include <chrono>
#include <string>

namespace tusk::platform {

enum class TurnWait {
  kTaken,      // the turn is this process's until GiveUpTurn
  kSliceOver,  // not yet: the slice ran out, or a signal came
  kNoTurns,    // the directory cannot be opened or flocked (a network file system)
};

// Waits at most about `slice` for the turn at `directory` ("" for the
// current one). Each directory is opened once a process and kept open.
TurnWait WaitForTurn(const std::string& directory, std::chrono::microseconds slice);

// Gives the turn at `directory` up, if this process has it.
void GiveUpTurn(const std::string& directory);

}  // namespace tusk::platform

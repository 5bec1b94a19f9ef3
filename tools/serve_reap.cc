/*
 * Follows visits to their end and then lets their connections go. Reap collects an ended program,
 * which frees its node and starts the closing, and CloseFinished later drops the connection. A
 * stop request adds SIGTERM and a deadline that KillOverdue enforces, while NextDeadline keeps the
 * loop's wait from outlasting either kind of deadline.
 */
#include "tools/serve_reap.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "tools/serve_relay.h"

namespace tusk::tools::serve {
namespace {

// Past close_by the connection goes whatever is unsent; before that, both of the program's
// descriptors must be closed and the caller's side broken, or shut and ended.
bool Finished(const Connection& c, TimePoint now) {
  if (!c.closing) return false;
  if (now >= c.close_by) return true;
  return c.module < 0 && c.errors < 0 && (c.caller_broken || (c.caller_shut && c.caller_ended));
}

}  // namespace

std::string StopWaitText(std::chrono::milliseconds wait) {
  return wait.count() % 1000 == 0 ? std::to_string(wait.count() / 1000) + " s"
                                  : std::to_string(wait.count()) + " ms";
}

void AskVisitsToStop(Launcher& launcher) {
  launcher.stopping = true;
  CloseFd(&launcher.listener);
  int asked = 0;
  for (Connection& c : launcher.connections) {
    if (c.pid <= 0) continue;
    kill(c.pid, SIGTERM);
    c.stop_asked = true;
    ++asked;
  }
  if (asked > 0) launcher.kill_at = launcher.clock.Now() + launcher.options.stop_wait;
  launcher.out.Line("Stopping: " + std::to_string(asked) + (asked == 1 ? " visit" : " visits") +
                    " asked to end");
}

void Reap(Launcher& launcher) {
  int status = 0;
  // Pending SIGCHLDs merge into one, so a single round collects every child that has ended.
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    for (Connection& c : launcher.connections) {
      if (c.pid != pid) continue;
      // Its last words on standard error come before its end.
      while (c.errors >= 0) ReadErrors(c, launcher.err, /*draining=*/true);
      // The system may reuse a collected pid; -1 keeps a later kill from reaching a stranger.
      c.pid = -1;
      // A visit ended by SIGKILL (9) gives 128 + 9 = 137.
      c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      StartClosing(c, launcher.clock.Now());
      launcher.out.Line(NodeLine(c.node, "ended, exit code " + std::to_string(c.exit_code)));
    }
  }
}

void KillOverdue(Launcher& launcher, TimePoint now) {
  if (!launcher.kill_at || now < *launcher.kill_at) return;
  // Kills once; left set, the past deadline would also keep the loop from waiting.
  launcher.kill_at.reset();
  for (Connection& c : launcher.connections) {
    if (c.pid <= 0) continue;
    kill(c.pid, SIGKILL);
    launcher.out.Line(NodeLine(c.node, "still running " + StopWaitText(launcher.options.stop_wait) +
                                           " after the stop request: killed"));
  }
}

void CloseFinished(Launcher& launcher, TimePoint now) {
  for (auto it = launcher.connections.begin(); it != launcher.connections.end();) {
    Advance(*it);
    if (Finished(*it, now)) {
      CloseFd(&it->caller);
      CloseFd(&it->module);
      CloseFd(&it->errors);
      it = launcher.connections.erase(it);
    } else {
      ++it;
    }
  }
}

TimePoint NextDeadline(const Launcher& launcher, TimePoint now) {
  TimePoint next = now + std::chrono::minutes(1);
  if (launcher.kill_at) next = std::min(next, *launcher.kill_at);
  for (const Connection& c : launcher.connections) {
    if (c.closing) next = std::min(next, c.close_by);
  }
  return next;
}

}  // namespace tusk::tools::serve

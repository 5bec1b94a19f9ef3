// Drives many programs at once, each on its own pseudo-terminal, as BBS
// nodes run side by side: every node follows its own list of steps (wait
// for a text, then type), and one loop takes each node a step further as
// soon as its text has arrived, so the nodes' steps interleave as they
// would on a BBS. A barrier holds every node at one point until all have
// reached it. Every wait has a deadline; a node that misses one is killed
// and reported, the others go on.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace tusk::test_support {

// A prompt and what the caller types at it.
struct Reply {
  std::string prompt;  // plain text
  std::string keys;
};

struct Step {
  // Plain text (as StripAnsi shows it) to wait for, searched after the
  // previous step's match; empty: no wait.
  std::string wait;
  // Then, when not empty: wait until every node has reached the barrier of
  // this name or has ended. Every node that is to meet here names it.
  std::string barrier;
  // Then sent in one write, as a caller's terminal sends what is typed.
  std::string keys;
  // Instead of the keys: the caller drops the line, and the program is to
  // exit; the steps after this one are not taken.
  bool hang_up = false;
  // While waiting: each of these prompts that shows before `wait` gets its
  // keys, as often as it shows. For a way that the cards decide, a game at
  // the table say.
  std::vector<Reply> replies;
};

struct NodeScript {
  std::string label;  // names the node in messages, e.g. "node 7"
  PtyOptions options;
  std::vector<Step> steps;  // after the last, the program is to exit
};

struct NodeTimeouts {
  milliseconds step{60000};    // from the previous step (or the start) to a wait's text
  milliseconds exit{60000};    // from the last step to the program's exit
  milliseconds whole{300000};  // the whole run, barriers included
};

struct NodeResult {
  size_t steps_done = 0;
  int exit_code = -1;   // -1: killed, or never exited on its own
  std::string failure;  // empty: every step done and the program exited
  std::string output;   // what the caller saw, escape sequences stripped
  std::string stderr_text;
};

// Starts every program, one right after the other, then runs them all to
// their ends. The results are in the order of the scripts.
std::vector<NodeResult> RunNodesTogether(const std::vector<NodeScript>& scripts,
                                         const NodeTimeouts& timeouts = {});

}  // namespace tusk::test_support

/*
 * Runs all the nodes from one thread: each pass of the loop in RunNodesTogether gives every live
 * node one look that does not wait for its text, and the thread sleeps only after a pass in which
 * no node moved. A node goes from its steps to its exit to its end, and the map of reached
 * barriers is what the nodes share. End fills in the output and error text on every path out, so
 * the results can be taken from the nodes once the loop is over.
 */
#include "support/node_steps.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace tusk::test_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr milliseconds kIdlePause{5};
constexpr size_t kTailBytes = 800;

enum class Phase { kSteps, kExiting, kEnded };

struct Node {
  const NodeScript* script;
  std::unique_ptr<PtySession> session;
  NodeResult result;
  Phase phase = Phase::kSteps;
  bool waited = false;      // the current step's text has arrived
  size_t checked_size = 0;  // output size at the last search
  bool check_now = true;    // search even if no new output came
  Clock::time_point deadline;
};

std::string Tail(std::string_view text) {
  return std::string(text.size() > kTailBytes ? text.substr(text.size() - kTailBytes) : text);
}

void End(Node& node, std::string failure) {
  if (!failure.empty()) {
    node.session->WaitExit(milliseconds(0));  // kills it if it still runs
    // Read after the kill, to take in what the program wrote last.
    const std::string& output = node.session->Output();
    failure += "; it has seen since its last match: \"" +
               Printable(StripAnsi(Tail(output.substr(node.session->Mark())))) + "\"";
    node.result.failure = std::move(failure);
  }
  node.result.output = StripAnsi(node.session->Output());
  node.result.stderr_text = node.session->Stderr();
  node.phase = Phase::kEnded;
}

// Open once every node has reached it or has ended.
bool BarrierOpen(const std::vector<Node>& nodes,
                 const std::map<std::string, std::set<size_t>>& reached,
                 const std::string& barrier) {
  // Nodes stay in the set after they pass, so a slower node still finds the barrier open, and a
  // name used again after all have met there holds nobody. A node that is exiting or has ended is
  // not waited for: of three nodes, two are enough once the third has failed.
  const std::set<size_t>& at = reached.at(barrier);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].phase == Phase::kSteps && !at.contains(i)) return false;
  }
  return true;
}

// The current step's text, searched only when output has come since the
// last search, so that fifty idle nodes cost little. A reply's prompt that
// shows first is answered, and the step's time starts anew.
bool Waited(Node& node, milliseconds step_time) {
  const Step& step = node.script->steps[node.result.steps_done];
  if (step.wait.empty()) return true;
  // Output also collects what has arrived; the search below, with no time to wait, looks only at
  // what is already collected.
  const size_t size = node.session->Output().size();
  if (!node.check_now && size == node.checked_size) return false;
  node.check_now = false;
  node.checked_size = size;
  // The awaited text is entry 0, so reply r is entry r + 1. The awaited text wins when it and a
  // prompt start at the same place.
  std::vector<std::string> texts = {step.wait};
  for (const Reply& reply : step.replies) texts.push_back(reply.prompt);
  // Several prompts may already stand in the output, so the search goes on after each answer.
  for (;;) {
    const std::optional<size_t> shown = node.session->WaitForFirstPlain(texts, milliseconds(0));
    if (!shown) return false;
    if (*shown == 0) return true;
    node.session->Send(step.replies[*shown - 1].keys);
    node.deadline = Clock::now() + step_time;
  }
}

// One look at a node still in its steps; true when it moved on.
bool Advance(std::vector<Node>& nodes, size_t index,
             std::map<std::string, std::set<size_t>>& reached, const NodeTimeouts& timeouts) {
  Node& node = nodes[index];
  const Step& step = node.script->steps[node.result.steps_done];
  const Clock::time_point now = Clock::now();
  // A match is used up once found, so this flag has to outlast the passes a node spends at a
  // barrier; a new search would look beyond the text. At the barrier the step's deadline is not
  // checked, only that of the whole run.
  if (!node.waited) {
    node.waited = Waited(node, timeouts.step);
    if (!node.waited) {
      if (now > node.deadline) {
        End(node, "step " + std::to_string(node.result.steps_done + 1) + " waited in vain for \"" +
                      Printable(step.wait) + "\"");
      }
      return false;
    }
  }
  if (!step.barrier.empty()) {
    reached[step.barrier].insert(index);
    if (!BarrierOpen(nodes, reached, step.barrier)) {
      node.session->Output();  // keeps the program from blocking on a full pty
      return false;
    }
  }
  if (step.hang_up) {
    node.session->HangUp();
    ++node.result.steps_done;
    node.phase = Phase::kExiting;
    node.deadline = now + timeouts.exit;
    return true;
  }
  node.session->Send(step.keys);
  node.waited = false;
  // The next step's text may have arrived together with the last one, and then no new output would
  // prompt a search.
  node.check_now = true;
  node.deadline = now + timeouts.step;
  if (++node.result.steps_done == node.script->steps.size()) {
    node.phase = Phase::kExiting;
    node.deadline = now + timeouts.exit;
  }
  return true;
}

// An exit with any code ends the node without a failure text; judging the code is left to the
// caller. After a missed deadline exit_code stays -1.
bool AwaitExit(Node& node) {
  if (std::optional<int> code = node.session->TryWaitExit(milliseconds(0))) {
    node.result.exit_code = *code;
    End(node, "");
    return true;
  }
  if (Clock::now() > node.deadline) End(node, "did not exit after its last step");
  return false;
}

}  // namespace

std::vector<NodeResult> RunNodesTogether(const std::vector<NodeScript>& scripts,
                                         const NodeTimeouts& timeouts) {
  std::vector<Node> nodes;
  nodes.reserve(scripts.size());
  const Clock::time_point start = Clock::now();
  for (const NodeScript& script : scripts) {
    nodes.push_back(Node{.script = &script,
                         .session = std::make_unique<PtySession>(script.options),
                         .deadline = start + timeouts.step});
    // Advance takes the current step without a check, so a script with no steps must not reach it.
    if (script.steps.empty()) nodes.back().phase = Phase::kExiting;
  }

  std::map<std::string, std::set<size_t>> reached;
  const Clock::time_point end_of_run = start + timeouts.whole;
  for (;;) {
    bool running = false;
    bool moved = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& node = nodes[i];
      if (node.phase == Phase::kSteps) moved |= Advance(nodes, i, reached, timeouts);
      // Not an else: a node that took its last step just above is looked at here in the same pass.
      if (node.phase == Phase::kExiting) moved |= AwaitExit(node);
      running |= node.phase != Phase::kEnded;
    }
    if (!running) break;
    if (Clock::now() > end_of_run) {
      for (Node& node : nodes) {
        if (node.phase != Phase::kEnded) {
          End(node,
              "the whole run timed out at step " + std::to_string(node.result.steps_done + 1));
        }
      }
      break;
    }
    if (!moved) std::this_thread::sleep_for(kIdlePause);
  }

  std::vector<NodeResult> results;
  results.reserve(nodes.size());
  for (Node& node : nodes) results.push_back(std::move(node.result));
  return results;
}

}  // namespace tusk::test_support

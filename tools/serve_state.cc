/*
 * Sets a connection's close deadline, labels console lines by node and closes descriptors.
 */
#include "tools/serve_state.h"

#include <unistd.h>

namespace tusk::tools::serve {

void StartClosing(Connection& c, TimePoint now) {
  c.closing = true;
  c.close_by = now + kLastWordsWait;
}

std::string NodeLine(int node, std::string_view text) {
  return "node " + std::to_string(node) + ": " + std::string(text);
}

// Leaves -1 behind, so a second call cannot close a reused descriptor number.
void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace tusk::tools::serve

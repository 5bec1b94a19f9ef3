// The launcher's door: the loopback port and the callers who come to it.
#pragma once

#include "tools/serve_state.h"

namespace tusk::tools::serve {

// A non-blocking listening socket on 127.0.0.1:`port`, or -1 with errno.
int Listen(int port);

// Takes every caller waiting at the listener: each gets a node and its visit
// (tools/serve_node.h), or, with every node in use, a line saying so and
// the close.
void AcceptCallers(Launcher& launcher);

}  // namespace tusk::tools::serve

// The served directory: one launcher's at a time, and with --demo laid out
// afresh by the one that has it.
#pragma once

#include <string>

#include "tools/demo_world.h"

namespace tusk::tools::serve {

// Takes the served directory for this launcher: true, or false with the
// reason on standard error. The lock (flock, tusk-serve.lock in the
// directory) is held for as long as the launcher or a visit it started
// runs, so a second launcher neither lays the directory out afresh under
// them nor hands out their nodes.
bool TakeDirectory(const std::string& dir, int port);

// A fresh demo in `dir`: the LORD and module directories of an earlier
// run go first, with everything in them (the log too). Throws
// platform::IoError.
DemoWorld LayOutDemo(const std::string& dir);

}  // namespace tusk::tools::serve

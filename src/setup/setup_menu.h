// The sysop's setup program: the menu of the configuration editor, the
// install into LORD's list of modules and the uninstall, on the local
// console. The old-entry conversion runs once before the menu.
#pragma once

#include "setup/setup_run.h"

namespace tusk::setup {

// Returns when the sysop quits; the program then ends with exit code 0.
void SetupMenu(SetupRun& run);

}  // namespace tusk::setup

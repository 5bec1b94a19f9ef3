// The conversion of an entry of early versions in LORD's list of modules,
// whose command line gave no node placeholder, into the current form. It
// runs each time the setup program starts and is silent when there is
// nothing to convert.
#pragma once

#include "setup/setup_run.h"

namespace tusk::setup {

void UpgradeOldEntry(SetupRun& run);

}  // namespace tusk::setup

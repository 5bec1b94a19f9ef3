// What every operation of the setup program works with: the local console
// and the running program's own path, which names the module's directory
// in LORD's list of modules.
#pragma once

#include <string>

#include "terminal/terminal.h"

namespace tusk::setup {

struct SetupRun {
  terminal::Terminal& term;  // the local console; the door kit is not started
  std::string program_path;  // the running program's full path
};

}  // namespace tusk::setup

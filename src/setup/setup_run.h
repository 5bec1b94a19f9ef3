// What every operation of the setup program works with: the local console,
// the running program's own path, which names the module's directory in
// LORD's list of modules, and the directory the sysop runs it in, where its
// tuskden.cfg is.
#pragma once

#include <string>

#include "platform/files.h"
#include "terminal/terminal.h"
#include "visit/bar_config.h"

namespace tusk::setup {

struct SetupRun {
  terminal::Terminal& term;  // the local console; the door kit is not started
  std::string program_path;  // the running program's full path
  // The module's directory, absolute: where the setup program was started.
  std::string module_dir;
  platform::FileSystem& fs;  // every file of the setup program

  std::string ConfigPath() const { return module_dir + "/" + visit::kConfigName; }
};

}  // namespace tusk::setup

/*
 * Decides whether the setup menu may run and, if so, runs it on a door kit that is still just the
 * local console. A caller's run is turned away first, then a standard input that is no terminal,
 * each with a message on standard error and exit code 1.
 */
#include "setup/setup_program.h"

#include <unistd.h>

#include <cstdio>

#include "platform/errors.h"
#include "platform/files.h"
#include "setup/setup_menu.h"
#include "setup/setup_run.h"
#include "visit/bar_config.h"

namespace tusk::setup {

int SetupProgram(terminal::DoorKit& kit, platform::FileSystem& fs, bool caller_on_line,
                 const std::string& module_dir) {
  if (caller_on_line) {
    std::fprintf(stderr,
                 "tuskden: no %s in %s: the module is not set up yet.\n"
                 "Run the setup program there first: cd to that directory and start tuskden"
                 " without arguments.\n",
                 visit::kConfigName, platform::EscapedPath(module_dir).c_str());
    return 1;
  }
  if (!isatty(0)) {
    std::fputs(
        "tuskden: the setup program needs a terminal, and standard input is not one.\n"
        "Start tuskden without arguments in a terminal, in the module's directory.\n",
        stderr);
    return 1;
  }
  SetupRun run{kit, platform::ProgramPath(fs), module_dir, fs};
  SetupMenu(run);
  // The terminal goes back here; the kit's destructor calls Restore again, which it allows.
  kit.Restore();
  return 0;
}

}  // namespace tusk::setup

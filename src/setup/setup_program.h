// The setup program as the entry starts it: run without arguments, or by
// LORD's command line on a module not set up yet.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "terminal/door_kit.h"

namespace tusk::setup {

// The setup program belongs to the sysop at the console. Started with
// LORD's command line (`caller_on_line`: a node on it), the console is a
// caller's connection, so a module without "tuskden.cfg" turns the run
// away instead; so does a standard input that is no terminal. Returns the
// exit code.
int SetupProgram(terminal::DoorKit& kit, platform::FileSystem& fs, bool caller_on_line,
                 const std::string& module_dir);

}  // namespace tusk::setup

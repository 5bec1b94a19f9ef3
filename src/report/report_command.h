// The sysop's report as a command: `tuskden --report ...`, a plain program
// with no terminal to set, that reads the log and never writes it.
#pragma once

#include <span>
#include <string>

#include "platform/file_system.h"

namespace tusk::report {

// `args` are the words after "--report". The report on standard output and
// the bulletin written whole, or one player's story; a log that cannot be
// read, a bulletin that cannot be written and a command line that cannot be
// used are one line on standard error each, and exit code 1. Returns the
// exit code.
int ReportCommand(platform::FileSystem& fs, std::span<const std::string> args);

}  // namespace tusk::report

// The G choice of the setup menu: "tuskden.cfg" created on the first run,
// every setting on one screen, the LORD directory and each price edited in
// the editor's copy, and the file written back when the sysop quits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_run.h"

namespace tusk::setup {

// The LORD directory a new configuration names: the directory above the
// module's, absolute, ending in "/" (a module in /opt/lord/bar gets
// /opt/lord/).
std::string FirstRunLordPath(const std::string& module_dir);

// The 23 lines of a newly created "tuskden.cfg".
std::vector<std::string> FirstRunLines(const std::string& module_dir);

// The LORD directory after the sysop's answer: a "/" appended unless it
// already ends in "/" or "\"; an empty answer or a lone separator keeps
// the old one.
std::string AnsweredLordPath(std::string_view old_path, std::string_view answer);

void EditConfiguration(SetupRun& run);

}  // namespace tusk::setup

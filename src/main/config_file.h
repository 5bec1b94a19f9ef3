// Loading "tuskden.cfg" at the start of a visit.
#pragma once

#include <string>

#include "visit/bar_config.h"
#include "visit/visit.h"

namespace tusk::run {

// Fills the configuration from `config_file` and makes its LordPath the
// LORD directory as an absolute path with a trailing "/" (a relative one is
// taken from the module's directory, visit.ModuleDir). Throws IoError: 3
// when LordPath names no directory.
void LoadConfig(visit::Visit& visit, const std::string& config_file);

// Where a visit's tuskden.cfg is, for argument 1 as LORD gives it: in the
// module's directory; an argument of one or two characters ("C:") names
// no directory, and is put before "\tuskden.cfg" as it is.
std::string ConfigFileOf(const std::string& argument, const std::string& module_dir);

using visit::LordDirectory;

}  // namespace tusk::run

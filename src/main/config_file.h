// Loading "tuskden.cfg" at the start of a visit.
#pragma once

#include <string>

#include "visit/visit.h"

namespace tusk::run {

// Fills the configuration from `program_dir` + "\tuskden.cfg" and makes the
// LORD directory current. Throws IoError.
void LoadConfig(visit::Visit& visit, const std::string& program_dir);

// The directory to change to: LordPath without its last character.
std::string LordDirectory(const visit::BarConfig& config);

}  // namespace tusk::run

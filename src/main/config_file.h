// "tuskden.cfg": 23 text lines in the program's directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/visit.h"

namespace tusk::run {

inline constexpr char kConfigName[] = "tuskden.cfg";
inline constexpr int kConfigLines = 23;

// The 23 lines of a newly created "tuskden.cfg". Lines 13 and 14 differ
// only here: every save writes the experience-point formula into both.
std::vector<std::string> DefaultConfigLines();

// Reads the configuration text: each line cut to its width, missing lines
// empty, lines 13 and 14 both into the experience-point formula (line 14,
// read last, is the one in force).
BarConfig ParseConfig(std::string_view contents);

// Fills the configuration from `program_dir` + "\tuskden.cfg" and makes the
// LORD directory current. Throws IoError.
void LoadConfig(Visit& visit, const std::string& program_dir);

// The directory to change to: LordPath without its last character.
std::string LordDirectory(const BarConfig& config);

}  // namespace tusk::run

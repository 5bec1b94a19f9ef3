// LORD's list of in-game modules (lord::kModuleListName): the
// module's own entry (a command line for LORD to run, then a display name),
// and the file as the setup program reads and rewrites it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lord/player_file.h"
#include "setup/setup_run.h"
#include "visit/bar_config.h"

namespace tusk::setup {

inline constexpr char kDisplayName[] = "`0Tuskgrave's `2Bar`0!";
// More entry lines than this and the install is refused.
inline constexpr int kMaxEntryLines = 16;

// The program's directory: its full path cut before the last "/".
std::string ModuleDirectory(std::string_view program_path);

// The line LORD runs: the program, its directory, then LORD's placeholders
// for the node ("/opt/lord/bar/tuskden /opt/lord/bar /n* *").
std::string ModuleCommandLine(std::string_view program_path);

// The line of early versions, which ended in a single placeholder.
std::string OldCommandLine(std::string_view program_path);

// The command line of the module's entry: not a comment, and its first
// word runs this program, by its own path (so a renamed program still finds
// its entry) or by a file name "tuskden" or "tuskden.exe" in any letter
// case, in any directory. A comment or a line that merely mentions the
// module never matches, so no other module's lines are taken for it.
bool IsModuleLine(std::string_view line, std::string_view program_path);

// Lines that belong to entries: neither comments nor empty.
int CountEntryLines(const std::vector<std::string>& lines);

// The file as read, whatever its size: its lines, and whatever follows a
// Ctrl-Z (the end of a DOS text, invisible to LORD), kept to be written
// back unchanged.
struct ModuleList {
  std::vector<std::string> lines;
  std::string tail;
};

ModuleList ParseModuleList(std::string_view contents);
std::string ModuleListText(const ModuleList& list);

// Throws IoError when the file cannot be read or rewritten.
ModuleList ReadModuleList(platform::FileSystem& fs, const std::string& path);
void WriteModuleList(platform::FileSystem& fs, const std::string& path, const ModuleList& list);

// The module's "tuskden.cfg", and the list file it points to (a relative
// LORD directory is taken from the module's).
visit::BarConfig ReadSetupConfig(const SetupRun& run);
std::string ModuleListPath(const visit::BarConfig& config, const SetupRun& run);

// The I and U choices of the setup menu. Each reads both files afresh,
// reports on the console and waits for a key.
void InstallModule(SetupRun& run);
void UninstallModule(SetupRun& run);

}  // namespace tusk::setup

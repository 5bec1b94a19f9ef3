/*
 * Edits "tuskden.cfg" on the local console, driven by visit::kConfigTable: its rows supply the
 * lines shown, the keys accepted and the value each answer goes to. EditConfiguration creates the
 * file if there is none, parses it once, then shows and changes the copy in memory until Q. Only
 * that way out writes the copy back, so a run broken off during editing leaves the file as it was.
 */
#include "setup/config_editor.h"

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "terminal/text.h"
#include "visit/bar_config.h"

namespace tusk::setup {
namespace {

using terminal::WriteLocalCoded;
using terminal::WriteLocalCodedLine;

using visit::ConfigLine;
using visit::Setting;

constexpr const char* kFormulaHelp[] = {
    "`!Use `@L `!(capital) for the player's level",
    "`2Use `@* `2for multiplication, `@/ `2for division, `@+ `!and `@- `!for add and sub!",
};
constexpr char kPrompt[] = "`!Pick Your Poison, or Q to Quit > ";
constexpr char kAnswerPrompt[] = "`9] ";

// The editor shows the rows of the configuration's table that have a key,
// in the table's order.
const ConfigLine* RowOfKey(int key) {
  for (const ConfigLine& row : visit::kConfigTable) {
    // Without the first test a key code of 0 would pick a row that has no key.
    if (row.Key != '\0' && row.Key == key) return &row;
  }
  return nullptr;
}

void ShowSettings(terminal::Terminal& term, visit::BarConfig& config) {
  terminal::ClearLocalScreen(term);
  for (const ConfigLine& row : visit::kConfigTable) {
    if (row.Key == '\0') continue;
    WriteLocalCodedLine(term, row.Label + terminal::ShownText(visit::ValueOf(config, row)));
  }
  terminal::WriteLocalLine(term, "");
  WriteLocalCodedLine(term, kPrompt);
}

void EditItem(terminal::Terminal& term, visit::BarConfig& config, const ConfigLine& row) {
  WriteLocalCodedLine(term, row.Help);
  if (row.What == Setting::kFormula) {
    for (const char* help : kFormulaHelp) WriteLocalCodedLine(term, help);
  }
  WriteLocalCoded(term, kAnswerPrompt);
  std::string answer = terminal::ReadLocalLine(term);
  // A reference into `config`, so assigning to it is the whole edit.
  std::string& value = visit::ValueOf(config, row);
  // An empty answer is passed on for the path, because AnsweredLordPath itself keeps the old one.
  // For the other settings it skips the assignment, so a setting cannot be emptied here.
  if (row.What == Setting::kLordPath) {
    value = AnsweredLordPath(value, answer);
  } else if (!answer.empty()) {
    // Stored as typed: the game evaluates the formula, the editor does not.
    value = answer.substr(0, visit::WidthOf(row.What));
  }
}

}  // namespace

std::string FirstRunLordPath(const std::string& module_dir) {
  if (module_dir.empty()) throw platform::IoError(platform::kPathNotFound, ".");
  // parent_path only cuts the text at its last separator: "/opt/lord/bar" gives "/opt/lord", but
  // "/opt/lord/bar/" would give "/opt/lord/bar", so the directory has to come without a slash at
  // its end.
  std::string above = std::filesystem::path(module_dir).parent_path().string();
  if (above.empty() || above.back() != '/') above += '/';
  return above;
}

std::vector<std::string> FirstRunLines(const std::string& module_dir) {
  std::vector<std::string> lines = visit::DefaultConfigLines();
  for (const ConfigLine& row : visit::kConfigTable) {
    if (row.What != Setting::kLordPath) continue;
    // row.Line counts from 1, the vector from 0.
    lines[static_cast<size_t>(row.Line - 1)] = FirstRunLordPath(module_dir);
  }
  return lines;
}

std::string AnsweredLordPath(std::string_view old_path, std::string_view answer) {
  std::string path(answer);
  // Adding the separator first turns an empty answer into "/", so the one test below catches it
  // together with a typed lone separator.
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  if (path == "/" || path == "\\") return std::string(old_path);
  return path.substr(0, visit::kPathWidth);
}

void EditConfiguration(SetupRun& run) {
  terminal::Terminal& term = run.term;
  const std::string config_path = run.ConfigPath();
  if (!platform::FileExists(run.fs, config_path)) {
    platform::RewriteFile(run.fs, config_path, platform::JoinCrLf(FirstRunLines(run.module_dir)));
  }
  visit::BarConfig config = visit::ParseConfig(platform::ReadWholeFile(run.fs, config_path));
  for (;;) {
    ShowSettings(term, config);
    int key = terminal::ReadLocalKey(term);
    terminal::WriteLocalLine(term, "");
    key = terminal::UpperKey(key);
    if (key == 'Q') break;
    // A key without a row changes nothing; the loop just draws the settings again.
    if (const ConfigLine* row = RowOfKey(key)) EditItem(term, config, *row);
  }
  platform::RewriteFile(run.fs, config_path, platform::JoinCrLf(visit::ConfigLines(config)));
}

}  // namespace tusk::setup

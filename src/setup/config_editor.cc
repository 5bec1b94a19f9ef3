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

// One setting of the editor's screen. `line` is its line of the file; line
// 1 is the LORD directory, every other line a price.
struct EditorItem {
  int key;
  int line;
  const char* label;  // 32 characters on screen, so the values line up
  const char* help;
};

// In the order of the screen, which is not the order of the file.
constexpr EditorItem kItems[] = {
    {'1', 1, "`91] `$Path to LORD files`!         : `%",
     "`0This is the path to your LORD directory!"},
    {'2', 2, "`92] `%BarCoin Cost of Name Change`!: `0",
     "`2This is the cost of changing your name in LORD in BarCoins!"},
    {'3', 3, "`93] `%BarCoin Cost per Hit Point `!: `0",
     "`2This is the cost of one hit point in BarCoins!"},
    {'4', 4, "`94] `%BarCoin Cost to See Master `!: `0",
     "`2This is the cost to see the master again in BarCoins!"},
    {'5', 5, "`95] `%BarCoin Cost / Forest Fight`!: `0",
     "`2This is the cost of one forest fight in BarCoins!"},
    {'6', 6, "`96] `%BarCoin Cost / User Fight  `!: `0",
     "`2This is the cost of one user fight in BarCoins!"},
    {'7', 7, "`97] `%BarCoins per Gold Piece    `!: `0",
     "`2This is the Exchange Rate - How Many Gold Pieces to a BarCoin?"},
    {'8', 8, "`98] `%BarCoin Cost / Defense     `!: `0",
     "`2This is the cost of one Defense Point in BarCoins"},
    {'9', 9, "`99] `%BarCoin Cost / Strength    `!: `0",
     "`2This is the cost of one Strength Point in BarCoins!"},
    {'0', 10, "`90] `%BarCoin Cost / Charm       `!: `0",
     "`2This is the cost of one Charm Point in BarCoins!"},
    {'A', 11, "`9A] `%BarCoin Cost to Flirt Again`!: `0",
     "`2This is the cost to flirt with Violet again in BarCoins!"},
    {'B', 21, "`9B] `%BarCoins to Die            `!: `0",
     "`2This is the cost to Die without penalty in BarCoins!"},
    {'C', 12, "`9C] `%BarCoin Cost / Gem         `!: `0",
     "`2This is the cost of one Gem in BarCoins!"},
    // Line 13 has no item: every save writes this one on lines 13 and 14.
    {'D', 14, "`9D] `%BarCoin Cost / Exp Point   `!: `0",
     "`2This is the cost of one Experience Point in BarCoins!"},
    {'E', 15, "`9E] `%BarCoin Cost For Sex Change`!: `0",
     "`2This is the cost to change your sex in BarCoins!"},
    {'F', 17, "`9F] `%BarCoin Cost / Hear Bard   `!: `0",
     "`2This is the cost to hear the Bard Again in BarCoins!"},
    {'G', 16, "`9G] `%BarCoin Cost / Class Change`!: `0",
     "`2This is the cost to change your class in BarCoins!"},
    {'H', 18, "`9H] `%BarCoin Cost / Skill Point `!: `0",
     "`2This is the cost of a Skill Point!"},
    {'I', 19, "`9I] `%BarCoin Cost / Fairy       `!: `0",
     "`2This is the cost of a fairy in BarCoins!"},
    {'J', 20, "`9J] `%BarCoin Cost / Horse       `!: `0",
     "`2This is the cost of a horse in BarCoins!"},
};

constexpr const char* kFormulaHelp[] = {
    "`!Use `@L `!(capital) for the player's level",
    "`2Use `@* `2for multiplication, `@/ `2for division, `@+ `!and `@- `!for add and sub!",
};
constexpr char kPrompt[] = "`!Pick Your Poison, or Q to Quit > ";
constexpr char kAnswerPrompt[] = "`9] ";

const EditorItem* ItemOfKey(int key) {
  for (const EditorItem& item : kItems) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

std::string& ValueOf(visit::BarConfig& config, int line) {
  return line == 1 ? config.LordPath : config.CostFormula[visit::SlotOfLine(line)];
}

void ShowSettings(terminal::Terminal& term, visit::BarConfig& config) {
  terminal::ClearLocalScreen(term);
  for (const EditorItem& item : kItems) {
    WriteLocalCodedLine(term, item.label + terminal::ShownText(ValueOf(config, item.line)));
  }
  terminal::WriteLocalLine(term, "");
  WriteLocalCodedLine(term, kPrompt);
}

void EditItem(terminal::Terminal& term, visit::BarConfig& config, const EditorItem& item) {
  WriteLocalCodedLine(term, item.help);
  if (item.line != 1) {
    for (const char* help : kFormulaHelp) WriteLocalCodedLine(term, help);
  }
  WriteLocalCoded(term, kAnswerPrompt);
  std::string answer = terminal::ReadLocalLine(term);
  std::string& value = ValueOf(config, item.line);
  if (item.line == 1) {
    value = AnsweredLordPath(value, answer);
  } else if (!answer.empty()) {
    // Stored as typed: the game evaluates the formula, the editor does not.
    value = answer.substr(0, visit::kFormulaWidth);
  }
}

}  // namespace

std::string FirstRunLordPath() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) throw platform::IoError(platform::kPathNotFound, ".");
  std::string above = here.parent_path().string();
  if (above.empty() || above.back() != '/') above += '/';
  return above;
}

std::vector<std::string> FirstRunLines() {
  std::vector<std::string> lines = visit::DefaultConfigLines();
  lines[0] = FirstRunLordPath();
  return lines;
}

std::string AnsweredLordPath(std::string_view old_path, std::string_view answer) {
  std::string path(answer);
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  if (path == "/" || path == "\\") return std::string(old_path);
  return path.substr(0, visit::kPathWidth);
}

void EditConfiguration(SetupRun& run) {
  terminal::Terminal& term = run.term;
  if (!platform::FileExists(visit::kConfigName)) {
    platform::RewriteFile(visit::kConfigName, platform::JoinCrLf(FirstRunLines()));
  }
  visit::BarConfig config =
      visit::ParseConfig(platform::ReadWholeFile(visit::kConfigName));
  for (;;) {
    ShowSettings(term, config);
    int key = terminal::ReadLocalKey(term);
    terminal::WriteLocalLine(term, "");
    key = terminal::UpperKey(key);
    if (key == 'Q') break;
    if (const EditorItem* item = ItemOfKey(key)) EditItem(term, config, *item);
  }
  platform::RewriteFile(visit::kConfigName, platform::JoinCrLf(visit::ConfigLines(config)));
}

}  // namespace tusk::setup

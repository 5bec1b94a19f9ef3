/*
 * Draws the setup menu on the local console and runs what each key stands for until the sysop
 * quits. UpgradeOldEntry goes first, once; then a loop draws the screen, reads one key and hands
 * the same SetupRun to the chosen operation. Install and uninstall go through a check for the
 * configuration file and give way to a notice when it is absent.
 */
#include "setup/setup_menu.h"

#include "platform/files.h"
#include "setup/config_editor.h"
#include "setup/module_list.h"
#include "setup/upgrade.h"
#include "terminal/text.h"
#include "visit/bar_config.h"

namespace tusk::setup {
namespace {

// The menu screen.
constexpr terminal::ScreenLines kMenuLines = {
    "`%Tuskgrave's Bar -- `#The Freeware `@MOD `#for Lord!",
    terminal::kEmptyLine,
    terminal::kEmptyLine,
    "      `9(`#I`9)`0nstall Me Baby!",
    "      `9(`#G`9)`0eneral Configuration",
    terminal::kEmptyLine,
    "      `9(`7U`9)`0ninstall Me :(",
    terminal::kEmptyLine,
    "      `9(`@Q`9)`0uit da CONFIG, Play the BAR!",
};

constexpr char kNotConfigured[] = "`2Not so fast, my man!  Do the <G>eneral Config thing first!";
constexpr char kPlainMore[] = "<MORE>";

void ShowMenu(terminal::Terminal& term) {
  terminal::ClearLocalScreen(term);
  terminal::WriteLocalScreen(term, kMenuLines);
}

void NotConfiguredNotice(terminal::Terminal& term) {
  terminal::WriteLocalLine(term, "");
  terminal::WriteLocalCodedLine(term, kNotConfigured);
  terminal::WriteLocalLine(term, "");
  terminal::WriteLocalCoded(term, kPlainMore);
  terminal::ReadLocalKey(term);
}

// I and U work on the LORD directory that "tuskden.cfg" names.
void IfConfigured(SetupRun& run, void (*operation)(SetupRun&)) {
  // The file is looked for at each choice, so one saved since the menu opened counts without a
  // restart.
  if (platform::FileExists(run.fs, run.ConfigPath())) {
    operation(run);
  } else {
    NotConfiguredNotice(run.term);
  }
}

}  // namespace

void SetupMenu(SetupRun& run) {
  UpgradeOldEntry(run);
  for (;;) {
    ShowMenu(run.term);
    int key = terminal::ReadLocalKey(run.term);
    // Small letters fold to capitals, so 'g' (103) becomes 'G' (71) and one label serves both.
    if (key >= 'a' && key <= 'z') key += 'A' - 'a';
    switch (key) {
      case 'G':
        EditConfiguration(run);
        break;
      case 'I':
        IfConfigured(run, InstallModule);
        break;
      case 'U':
        IfConfigured(run, UninstallModule);
        break;
      case 'Q':
        return;
      default:
        break;  // the menu is drawn again
    }
  }
}

}  // namespace tusk::setup

/*
 * Finds the old form of the module's command line in LORD's list and puts the current form in its
 * place. It returns silently when the configuration, the list or a matching line is absent. Only a
 * match brings up the screen, rewrites the list and waits for a key.
 */
#include "setup/upgrade.h"

#include <string>

#include "platform/files.h"
#include "setup/module_list.h"
#include "terminal/text.h"

namespace tusk::setup {
namespace {

constexpr char kDetected[] = "Detected 0.6B format or before!";
constexpr char kHappening[] = "`0Now the simply splendid programming of this EXE is happenin'!";
constexpr char kWait[] = "`%Wait just a second, and we'll update this proggy for ya!";
constexpr char kDone[] = "`$Done!... `#Hit Enter!";

}  // namespace

void UpgradeOldEntry(SetupRun& run) {
  if (!platform::FileExists(run.fs, run.ConfigPath())) return;
  const std::string path = ModuleListPath(ReadSetupConfig(run), run);
  // A LORD directory without the list has nothing to convert; the install
  // reports the wrong directory, and the editor stays reachable to fix it.
  if (!platform::FileExists(run.fs, path)) return;
  ModuleList list = ReadModuleList(run.fs, path);

  // Both sides of the comparison are put in capitals, so an entry matches whatever its case.
  const std::string old_form = terminal::UpperCaseText(OldCommandLine(run.program_path));
  // The list's size stands for "no match". The loop has no break, so of several equal lines the
  // last is converted.
  size_t match = list.lines.size();
  for (size_t i = 0; i < list.lines.size(); ++i) {
    const std::string& line = list.lines[i];
    if (!line.empty() && line[0] == ';') continue;
    if (terminal::UpperCaseText(line) == old_form) match = i;
  }
  if (match == list.lines.size()) return;

  terminal::Terminal& term = run.term;
  terminal::ClearLocalScreen(term);
  terminal::WriteLocalLine(term, kDetected);
  terminal::WriteLocalLine(term, "");
  terminal::WriteLocalCodedLine(term, kHappening);
  terminal::WriteLocalLine(term, "");
  terminal::WriteLocalCodedLine(term, kWait);
  terminal::WriteLocalLine(term, "");
  list.lines[match] = ModuleCommandLine(run.program_path);
  WriteModuleList(run.fs, path, list);
  terminal::WriteLocalCodedLine(term, kDone);
  terminal::ReadLocalKey(term);
}

}  // namespace tusk::setup

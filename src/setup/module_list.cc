#include "setup/module_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text_lines.h"
#include "terminal/text.h"

namespace tusk::setup {
namespace {

using terminal::ClearLocalScreen;
using terminal::ReadLocalKey;
using terminal::WriteLocalCoded;
using terminal::WriteLocalCodedLine;
using terminal::WriteLocalLine;

constexpr char kPathNotVerified[] = "Path NOT VERIFIED!";
constexpr char kAlreadyInstalled[] = "You've already installed Tuskgrave's Bar!";
constexpr char kTooMany[] = "You currently have too many Lord Utils installed!";
constexpr char kRemoveOne[] =
    "Please remove one (from the 3RDPARTY.DAT file in the LORD directory).";
// Texts with backtick codes must go through the coded writers; the plain ones here go through
// WriteLocalLine.
constexpr char kInstalled[] = "`0Installed!";
constexpr char kNotInstalled[] = "TUSKDEN has not been installed yet!";
constexpr char kUninstalled[] = "`2Uninstalled!";
constexpr char kMore[] = "`2<`0MORE`2>";

// The local screen's width less one: a line of the full width would leave
// the cursor at its edge and the next line one further down.
constexpr size_t kLineWidth = 79;

// The words in lines of at most kLineWidth columns, broken only between
// words; a word longer than a line stands alone on its own.
std::vector<std::string> AtWords(const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  for (const std::string& word : words) {
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= kLineWidth) {
      lines.back() += " " + word;
    } else {
      lines.push_back(word);
    }
  }
  return lines;
}

// LORD splits the command line it runs at spaces, so a space anywhere in the
// program's path would cut it in two. The lines name the directory that
// holds the space (or the program, when only its name does), the name kept
// whole on one line: it holds the space the sentence is about.
std::vector<std::string> SpaceRefusal(std::string_view program_path) {
  const std::string dir = ModuleDirectory(program_path);
  const std::string named =
      dir.find_first_of(" \t") != std::string::npos ? dir : std::string(program_path);
  std::vector<std::string> words = {"Can't", "install", "from", "\"" + named + "\":"};
  for (std::string_view rest =
           "LORD cuts a command line at each space, so no space may stand "
           "in the module's path.";
       !rest.empty();) {
    const size_t blank = std::min(rest.find(' '), rest.size());
    words.emplace_back(rest.substr(0, blank));
    rest.remove_prefix(std::min(blank + 1, rest.size()));
  }
  return AtWords(words);
}

// Below "Path NOT VERIFIED!": the file the install looked for, so a wrong
// LORD directory shows at once.
std::string NoModuleList(std::string_view path) {
  return "Looked for " + terminal::ShownText(path) +
         " (in any letter case); G sets the LORD directory.";
}

bool HasModuleLine(const std::vector<std::string>& lines, std::string_view program_path) {
  for (const std::string& line : lines) {
    if (IsModuleLine(line, program_path)) return true;
  }
  return false;
}

}  // namespace

std::string ModuleDirectory(std::string_view program_path) {
  size_t slash = program_path.find_last_of('/');
  // A bare program name gives an empty directory, not ".".
  if (slash == std::string_view::npos) return {};
  // For "/tuskden" the cut at position 0 would leave an empty string, so the root is returned as
  // "/".
  if (slash == 0) return "/";
  return std::string(program_path.substr(0, slash));
}

std::string ModuleCommandLine(std::string_view program_path) {
  return std::string(program_path) + " " + ModuleDirectory(program_path) + " /n* *";
}

std::string OldCommandLine(std::string_view program_path) {
  // UpgradeOldEntry compares whole lines with this text, so a change in its spacing would stop old
  // entries from being found.
  return std::string(program_path) + " " + ModuleDirectory(program_path) + " *";
}

bool IsModuleLine(std::string_view line, std::string_view program_path) {
  if (line.empty() || line[0] == ';') return false;
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  const size_t end = line.find_first_of(" \t", start);
  const std::string_view program = line.substr(start, end - start);
  if (!program_path.empty() && program == program_path) return true;
  const size_t slash = program.find_last_of("/\\");
  const std::string name = terminal::UpperCaseText(
      slash == std::string_view::npos ? program : program.substr(slash + 1));
  return name == "TUSKDEN" || name == "TUSKDEN.EXE";
}

int CountEntryLines(const std::vector<std::string>& lines) {
  int count = 0;
  for (const std::string& line : lines) {
    // A line holding only blanks is not empty, so it counts as an entry line.
    if (!line.empty() && line[0] != ';') ++count;
  }
  return count;
}

ModuleList ParseModuleList(std::string_view contents) {
  ModuleList list;
  size_t eof = contents.find('\x1a');
  // The tail starts with the Ctrl-Z itself, so ModuleListText can append it without adding a
  // marker. Without a Ctrl-Z it stays empty.
  if (eof != std::string_view::npos) list.tail = std::string(contents.substr(eof));
  list.lines = platform::TextLines(contents);
  return list;
}

std::string ModuleListText(const ModuleList& list) {
  return platform::JoinCrLf(list.lines) + list.tail;
}

ModuleList ReadModuleList(platform::FileSystem& fs, const std::string& path) {
  return ParseModuleList(platform::ReadWholeFile(fs, path));
}

void WriteModuleList(platform::FileSystem& fs, const std::string& path, const ModuleList& list) {
  platform::RewriteFile(fs, path, ModuleListText(list));
}

visit::BarConfig ReadSetupConfig(const SetupRun& run) {
  return visit::ParseConfig(platform::ReadWholeFile(run.fs, run.ConfigPath()));
}

std::string ModuleListPath(const visit::BarConfig& config, const SetupRun& run) {
  const std::string lord = platform::DosToLinux(config.LordPath);
  const std::string dir = lord.empty() || lord[0] == '/' ? lord : run.module_dir + "/" + lord;
  return dir + lord::kModuleListName;
}

void InstallModule(SetupRun& run) {
  terminal::Terminal& term = run.term;
  if (run.program_path.find_first_of(" \t") != std::string::npos) {
    for (const std::string& line : SpaceRefusal(run.program_path)) WriteLocalLine(term, line);
    ReadLocalKey(term);
    return;
  }
  const std::string path = ModuleListPath(ReadSetupConfig(run), run);
  if (!platform::FileExists(run.fs, path)) {
    WriteLocalLine(term, kPathNotVerified);
    WriteLocalLine(term, NoModuleList(path));
    ReadLocalKey(term);
    return;
  }
  ModuleList list = ReadModuleList(run.fs, path);
  if (HasModuleLine(list.lines, run.program_path)) {
    ClearLocalScreen(term);
    WriteLocalLine(term, kAlreadyInstalled);
    ReadLocalKey(term);
    return;
  }
  if (CountEntryLines(list.lines) > kMaxEntryLines) {
    ClearLocalScreen(term);
    WriteLocalLine(term, kTooMany);
    WriteLocalLine(term, "");
    WriteLocalLine(term, kRemoveOne);
    ReadLocalKey(term);
    return;
  }
  // The new entry goes on top; everything else follows in its order.
  list.lines.insert(list.lines.begin(), {ModuleCommandLine(run.program_path), kDisplayName});
  WriteModuleList(run.fs, path, list);
  WriteLocalLine(term, "");
  WriteLocalCodedLine(term, kInstalled);
  WriteLocalCoded(term, kMore);
  ReadLocalKey(term);
}

void UninstallModule(SetupRun& run) {
  terminal::Terminal& term = run.term;
  const std::string path = ModuleListPath(ReadSetupConfig(run), run);
  ModuleList list = ReadModuleList(run.fs, path);
  // The last matching line is the entry's command line; a later match
  // replaces an earlier one. The line after it is the entry's display name.
  size_t match = list.lines.size();
  for (size_t i = 0; i < list.lines.size(); ++i) {
    if (IsModuleLine(list.lines[i], run.program_path)) match = i;
  }
  if (match == list.lines.size()) {
    WriteLocalLine(term, kNotInstalled);
    WriteLocalCodedLine(term, kMore);
    ReadLocalKey(term);
    return;
  }
  // The command line and the display name after it go; the file is
  // rewritten before the sysop is told it was.
  auto first = list.lines.begin() + static_cast<std::ptrdiff_t>(match);
  list.lines.erase(first, match + 1 < list.lines.size() ? first + 2 : first + 1);
  WriteModuleList(run.fs, path, list);
  WriteLocalLine(term, "");
  WriteLocalCodedLine(term, kUninstalled);
  WriteLocalCodedLine(term, kMore);
  ReadLocalKey(term);
}

}  // namespace tusk::setup

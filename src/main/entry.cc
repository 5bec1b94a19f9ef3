#include "main/entry.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "main/config_file.h"
#include "main/visit_run.h"
#include "platform/error_report.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/random.h"
#include "report/report_args.h"
#include "report/report_command.h"
#include "setup/setup_program.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"

namespace tusk::run {
namespace {

constexpr char kUsageStart[] =
    "Tuskgrave's Bar, an in-game module for LORD.\n"
    "\n"
    "  tuskden <module directory> /n<node> <node>   a caller's visit, as LORD starts it\n"
    "  tuskden                                       the sysop's setup program\n";
constexpr char kUsageEnd[] = "  tuskden --help | --version\n";

// A run started with LORD's command line (a node on it) has a caller on
// the line; the setup program has the sysop at the console.
bool CallerOnTheLine(const std::vector<std::string>& args) { return args.size() > 1; }

int RunProgram(terminal::DoorKit& kit, const Seams& seams, const std::vector<std::string>& args) {
  platform::FileSystem& fs = seams.fs;
  // Where LORD started the program; the program never leaves it, and names
  // every file by its directory.
  const std::string here = platform::CurrentDirectory();
  if (args.empty() || args[0].empty()) {
    return setup::SetupProgram(kit, fs, CallerOnTheLine(args), here);
  }
  // An argument of one or two characters ("C:") names no directory: the
  // module is where the program was started.
  const std::string module_dir =
      args[0].size() > 2 ? platform::AbsoluteDirectory(fs, args[0], here) : here;
  if (!platform::FileExists(fs, module_dir + "/" + visit::kConfigName)) {
    return setup::SetupProgram(kit, fs, CallerOnTheLine(args), module_dir);
  }

  std::string node = args.size() > 2 ? args[2] : std::string();
  if (!IsPlainNodeNumber(node)) {
    std::fprintf(stderr,
                 "tuskden: the node number \"%s\" is not a plain decimal number.\n"
                 "LORD starts this program as: tuskden <module directory> /n<node> <node>\n",
                 node.c_str());
    return 1;
  }

  Visit visit(kit, seams.random, fs, seams.clock);
  visit.Args = args;
  visit.NodeNumber = node;
  visit.ModuleDir = module_dir;
  visit.Log = {.path = platform::FindOnDisk(fs, module_dir + "/" + visit::kLogName), .node = node};
  RunVisit(visit, &kit);
  kit.Restore();
  return 0;
}

// Tells the caller, in the bar's manner, before the run ends with a
// run-time error. Only buffered here: the kit's Restore sends it, bounded
// in time, with the colour reset after it. A caller already gone (the kit
// ends the run from inside a write) is told nothing.
void TellCaller(terminal::DoorKit& kit, const std::vector<std::string>& args, int number) noexcept {
  if (!CallerOnTheLine(args)) return;
  try {
    kit.WriteTextLine("");
    terminal::WriteCodedLine(kit, RunTimeErrorLine(number));
  } catch (...) {
  }
}

// The last resort: the terminal back, no lock of this process left behind,
// the report on standard error, nothing saved.
int Unhandled(terminal::DoorKit& kit, const std::vector<std::string>& args,
              const char* what) noexcept {
  lord::ReleaseHeldLocks();
  TellCaller(kit, args, platform::kUnhandledException);
  kit.Restore();
  platform::ReportUnhandled(what);
  return platform::kUnhandledException;
}

// Before the kit exists or after it is gone (no memory for the arguments
// or the kit, or a handler below that failed after all): nothing to put
// back but the locks.
int LastResort(const char* what) noexcept {
  lord::ReleaseHeldLocks();
  platform::ReportUnhandled(what);
  return platform::kUnhandledException;
}

int RunStage(int argc, char** argv, const Seams& seams, const EntryStage& stage) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsageStart, stdout);
    std::fputs(report::kReportUsage, stdout);
    std::fputs(kUsageEnd, stdout);
    return 0;
  }
  // Before the kit: the report is a plain command, with no terminal to set.
  if (!args.empty() && args[0] == "--report") {
    return report::ReportCommand(seams.fs, std::span(args).subspan(1));
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("tuskden %s\n", TUSK_VERSION);
    return 0;
  }
  terminal::DoorKit kit(seams.clock);
  try {
    return stage(kit, args);
  } catch (const platform::RunEnd& end) {
    kit.Restore();
    return end.exit_code;
  } catch (const lord::LockStuck& stuck) {
    try {
      kit.Announce("Please tell your sysop that the lock " + terminal::ShownText(stuck.path) +
                   " cannot be cleared!");  // the caller's one line: it says what is wrong
    } catch (...) {
    }
    kit.Restore();
    platform::ReportIoError(stuck);
    platform::ExplainUnwritableDirectory(seams.fs, stuck);
    return stuck.number;
  } catch (const platform::IoError& error) {
    TellCaller(kit, args, error.number);
    kit.Restore();
    platform::ReportIoError(error);
    platform::ExplainUnwritableDirectory(seams.fs, error);
    return error.number;
  } catch (const std::exception& error) {
    return Unhandled(kit, args, error.what());
  } catch (...) {
    return Unhandled(kit, args, "an exception of no standard type");
  }
}

}  // namespace

std::string RunTimeErrorLine(int number) {
  return "`$Please tell your sysop that Tuskgrave's bar stopped with run-time error " +
         std::to_string(number) + "!";
}

int ProgramEntry(int argc, char** argv, const Seams& seams) {
  return ProgramEntry(argc, argv, seams,
                      [&seams](terminal::DoorKit& kit, const std::vector<std::string>& args) {
                        return RunProgram(kit, seams, args);
                      });
}

// The whole run, from its first allocation, is inside these catches.
int ProgramEntry(int argc, char** argv, const Seams& seams, const EntryStage& stage) {
  int code = platform::kUnhandledException;
  try {
    code = RunStage(argc, argv, seams, stage);
  } catch (const std::exception& error) {
    code = LastResort(error.what());
  } catch (...) {
    code = LastResort("an exception of no standard type");
  }
  // On every way out, a lock of this process that no owner removed goes.
  lord::ReleaseHeldLocks();
  return code;
}

}  // namespace tusk::run

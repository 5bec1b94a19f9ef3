#include "main/entry.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lord/lock_file.h"
#include "main/config_file.h"
#include "main/visit_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/random.h"
#include "setup/setup_menu.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"

namespace tusk::run {
namespace {

constexpr char kUsage[] =
    "Tuskgrave's Bar, an in-game module for LORD.\n"
    "\n"
    "  tuskden <module directory> /n<node> <node>   a caller's visit, as LORD starts it\n"
    "  tuskden                                       the sysop's setup program\n"
    "  tuskden --help | --version\n";

std::string CurrentDirectory() {
  std::error_code ignored;
  return std::filesystem::current_path(ignored).string();
}

// The setup program belongs to the sysop at the console. Started with
// LORD's command line (a node on it), the console is a caller's connection,
// so a module without "tuskden.cfg" turns the run away instead.
int RunSetup(terminal::DoorKit& kit, const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fprintf(stderr,
                 "tuskden: no %s in %s: the module is not set up yet.\n"
                 "Run the setup program there first: cd to that directory and start tuskden"
                 " without arguments.\n",
                 visit::kConfigName, CurrentDirectory().c_str());
    return 1;
  }
  if (!isatty(0)) {
    std::fputs(
        "tuskden: the setup program needs a terminal, and standard input is not one.\n"
        "Start tuskden without arguments in a terminal, in the module's directory.\n",
        stderr);
    return 1;
  }
  setup::SetupRun run{kit, platform::ProgramPath()};
  setup::SetupMenu(run);
  kit.Restore();
  return 0;
}

int RunProgram(terminal::DoorKit& kit, const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return RunSetup(kit, args);
  if (args[0].size() > 2) platform::ChangeDirectory(args[0]);
  if (!platform::FileExists(visit::kConfigName)) return RunSetup(kit, args);

  std::string node = args.size() > 2 ? args[2] : std::string();
  if (!IsPlainNodeNumber(node)) {
    std::fprintf(stderr,
                 "tuskden: the node number \"%s\" is not a plain decimal number.\n"
                 "LORD starts this program as: tuskden <module directory> /n<node> <node>\n",
                 node.c_str());
    return 1;
  }

  platform::RealRandom random;
  Visit visit(kit, random);
  visit.kit = &kit;
  visit.Args = args;
  visit.NodeNumber = node;
  RunVisit(visit);
  kit.Restore();
  return 0;
}

}  // namespace

int ProgramEntry(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("tuskden %s\n", TUSK_VERSION);
    return 0;
  }
  terminal::DoorKit kit;
  try {
    return RunProgram(kit, args);
  } catch (const platform::RunEnd& end) {
    kit.Restore();
    return end.exit_code;
  } catch (const lord::LockStuck& stuck) {
    kit.Announce("Please tell your sysop that the lock " + terminal::ShownText(stuck.path) +
                 " cannot be cleared!");
    kit.Restore();
    std::fprintf(stderr, "%s\n", platform::IoErrorReport(stuck).c_str());
    return stuck.number;
  } catch (const platform::IoError& error) {
    kit.Restore();
    std::fprintf(stderr, "%s\n", platform::IoErrorReport(error).c_str());
    return error.number;
  }
}

}  // namespace tusk::run

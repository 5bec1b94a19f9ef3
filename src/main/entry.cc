#include "main/entry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lord/lock_file.h"
#include "main/config_file.h"
#include "main/visit_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/random.h"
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

int RunSetup(terminal::DoorKit& kit) {
  terminal::WriteLocalCodedLine(
      kit, "`2The setup program of Tuskgrave's Bar is not part of this version yet.");
  kit.Restore();
  return 0;
}

int RunProgram(terminal::DoorKit& kit, const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return RunSetup(kit);
  if (args[0].size() > 2) platform::ChangeDirectory(args[0]);
  if (!platform::FileExists(visit::kConfigName)) return RunSetup(kit);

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

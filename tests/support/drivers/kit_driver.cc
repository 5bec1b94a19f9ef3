// Starts the door kit as the program does and answers single-key commands,
// so the end-to-end tests can drive the kit on a pseudo-terminal:
//   kit-driver <lord dir> /n<node> <node> [kit switches] [--idle-seconds=N] [--test-clock]
// k: a key's code   l: a line   n: a line's number   c: a coded line
// g: CP437 glyphs   f: the byte 255   m: minutes left   w: the pause   s: clear screen
// j: Blackjack games dealt from a fixed list, the same cards on every run
// b: a flood of output, more than any connection buffers
// d: a step: the flood, then its end marked on disk ("step.done")
// q: quit
// With --local-console the kit is not started: the driver reads a local key,
// then a local line, as the setup program does, and shows both.
// The kit waits on the kernel's clock, as the program's does: these tests
// are about the real line (the kit's time-outs on the test clock are
// tests/terminal/kit_clock_test.cc). With --test-clock it waits on the
// tests' clock instead, where a wait that finds nothing to read passes at
// once: for the ways out of a run that only wait (a start that fails, an
// idle caller) on the real line.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles/scripted_random.h"
#include "doubles/test_clock.h"
#include "gambling/blackjack.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/number_rule.h"
#include "platform/text_lines.h"
#include "support/lord_world.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"
#include "visit/visit.h"

namespace {

using tusk::terminal::DoorKit;

// Blackjack at the real kit, with 100 BarCoins and the regulars' cards and
// names drawn from a fixed list instead of the time of day.
void FixedBlackjack(DoorKit& kit) {
  std::vector<int> values;
  for (int i = 0; i < 52; ++i) values.push_back((i * 19 + 7) % 52);
  tusk::platform::ScriptedRandom random(values);
  tusk::platform::TestClock clock;
  tusk::visit::Visit visit(kit, random, tusk::platform::PosixFiles(), clock);
  tusk::lord::PlayerRecord caller;
  caller.Name = tusk::test_support::kWorldCaller;
  caller.TableGamesLeft = tusk::visit::kGamesPerRun;
  visit.PlayerTable = {caller};
  visit.CurrentPlayer = 1;
  visit.CoinBalance = 100;
  tusk::gambling::PlayBlackjack(visit);
  kit.WriteTextLine("coins=" + std::to_string(visit.CoinBalance));
}

// The driver's own waits end the run at a cut, as a program with nothing
// to play out would.
void EndIfCut(DoorKit& kit) {
  if (kit.Cut()) throw *kit.Cut();
}

int Key(DoorKit& kit) {
  const int key = kit.ReadKey('q');
  EndIfCut(kit);
  return key;
}

std::string Line(DoorKit& kit) {
  std::string line = tusk::terminal::ReadLine(kit, "");
  EndIfCut(kit);
  return line;
}

void Serve(DoorKit& kit) {
  for (;;) {
    tusk::terminal::WriteCoded(kit, "`2Command? ");
    int command = Key(kit);
    switch (command) {
      case 'k': {
        kit.WriteText("Key? ");
        int key = Key(kit);
        kit.WriteTextLine("key=" + std::to_string(key));
        break;
      }
      case 'l': {
        kit.WriteText("Line? ");
        std::string line = Line(kit);
        kit.WriteTextLine("line=[" + line + "]");
        break;
      }
      case 'n': {
        std::string line = Line(kit);
        kit.WriteTextLine("number=" + std::to_string(tusk::platform::NumberOf(line)));
        break;
      }
      case 'c':
        tusk::terminal::WriteCodedLine(kit, "`0(`#H`0)`2it the gambling table");
        break;
      case 'g':
        kit.WriteTextLine("\x03\x04\x05\x06\xc4");
        break;
      case 'f':
        kit.WriteTextLine("\xff");
        break;
      case 'm':
        kit.WriteTextLine("minutes=" + std::to_string(kit.MinutesLeft()));
        break;
      case 'w':
        tusk::terminal::WaitMore(kit);
        EndIfCut(kit);
        kit.WriteTextLine("after-more");
        break;
      case 's':
        kit.ClearScreen();
        break;
      case 'j':
        FixedBlackjack(kit);
        EndIfCut(kit);
        break;
      case 'b':
        for (int i = 0; i < 4000; ++i) kit.WriteTextLine(std::string(100, 'b'));
        kit.WriteTextLine("flooded");
        break;
      case 'd':
        for (int i = 0; i < 4000; ++i) kit.WriteTextLine(std::string(100, 'd'));
        tusk::platform::RewriteFile(::tusk::platform::PosixFiles(), "step.done", "done\r\n");
        kit.WriteTextLine("step done");
        break;
      case 'q':
        kit.WriteTextLine("bye");
        return;
      default:
        kit.WriteTextLine("unknown=" + std::to_string(command));
    }
  }
}

int LocalConsole() {
  tusk::platform::RealClock clock;
  DoorKit kit(clock);
  try {
    tusk::terminal::WriteLocalLine(kit, "Key? ");
    int key = tusk::terminal::ReadLocalKey(kit);
    tusk::terminal::WriteLocalLine(kit, "key=" + std::to_string(key));
    std::string line = tusk::terminal::ReadLocalLine(kit);
    tusk::terminal::WriteLocalLine(kit, "line=[" + line + "]");
    kit.Restore();
    return 0;
  } catch (const tusk::platform::RunEnd& end) {
    kit.Restore();
    return end.exit_code;
  }
}

int Run(int argc, char** argv) {
  std::vector<std::string> args;
  int idle_seconds = 0;  // 0: the kit's own
  bool test_clock = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--idle-seconds=", 0) == 0) {
      idle_seconds = std::stoi(arg.substr(15));
    } else if (arg == "--test-clock") {
      test_clock = true;
    } else if (arg == "--local-console") {
      return LocalConsole();
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: kit-driver <lord dir> /n<node> <node>\n");
    return 2;
  }
  tusk::platform::RealClock real_clock;
  tusk::platform::TestClock tests_clock;
  tusk::platform::Clock& clock =
      test_clock ? static_cast<tusk::platform::Clock&>(tests_clock) : real_clock;
  DoorKit kit(clock);
  try {
    if (chdir(args[0].c_str()) != 0) throw tusk::platform::IoError(3, args[0]);
    kit.SetStatusColours(14, 1);
    kit.SetTimeoutMessage("Tuskgrave gets fed up with your dilly-dallying and kicks you out.");
    kit.StartDoor(::tusk::platform::PosixFiles(), args[0] + "/node" + args[2] + ".dat", args,
                  args[0] + "/");
    kit.SetStatusColours(14, 1);
    kit.SetProgramTitle("Tuskgrave's Bar");
    std::vector<std::string> info = tusk::platform::TextLines(
        tusk::platform::ReadWholeFile(::tusk::platform::PosixFiles(), "info." + args[2]));
    kit.SetUserName(info.size() >= 6 ? info[5] : "");
    if (idle_seconds > 0) kit.SetIdleSeconds(idle_seconds);
    Serve(kit);
    kit.Restore();
    return 0;
  } catch (const tusk::platform::RunEnd& end) {
    kit.Restore();
    return end.exit_code;
  } catch (const tusk::platform::IoError& error) {
    kit.Restore();
    std::fprintf(stderr, "%s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  }
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }

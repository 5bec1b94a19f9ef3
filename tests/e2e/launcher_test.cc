// `make serve`'s launcher, the real one on a loopback port with the real
// program behind it: a console nobody reads, a second launcher on the same
// directory, and the sysop's stop with callers in the middle of a visit.
#include "support/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

constexpr char kSavedLine[] = "\r\nThe sysop is closing the bar; your visit is saved.\r\n";
constexpr char kClosingLine[] = "\r\nThe sysop is closing the bar.\r\n";
constexpr char kExchangePrompt[] = "How many you want, pal?";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Its console a pipe that nobody reads while the callers come, shrunk to
// one page so that their lines fill it many times over: each caller still
// gets the bar, the launcher still sees each visit end and frees its node
// (the line closes only once the visit is reaped, so every caller, one
// after the other, is node 1), and the lines come out once the pipe is read.
TEST(LauncherTest, AConsoleNobodyReadsHoldsUpNeitherCallersNorTheEndsOfTheirVisits) {
  VisitWorld world;
  world.players = {MakePlayer("Grizelda", 7, 1234, 5678, 9), MakePlayer("Dark Cloak", 9, 0, 0, 1),
                   MakePlayer("Tired Tom", 5, 0, 0, 1)};
  world.WriteFiles();
  Launcher launcher(LauncherStart{.binary = TUSK_SERVE_BINARY,
                                  .args = {world.program, world.module, world.lord},
                                  .console_pipe_size = 4096});
  ASSERT_GT(launcher.port(), 0) << launcher.Log();
  const std::string arrived = "node 1: a caller, playing Grizelda\n";
  const std::string ended = "node 1: ended, exit code 0\n";
  constexpr int kCallers = 100;
  ASSERT_GT(kCallers * (arrived.size() + ended.size()),
            static_cast<size_t>(launcher.console_pipe_size()))
      << "the callers' lines must be more than the pipe holds";

  for (int i = 0; i < kCallers; ++i) {
    TcpClient caller(launcher.port());
    ASSERT_TRUE(caller.connected()) << "caller " << i;
    ASSERT_TRUE(caller.WaitForPlain(kMorePrompt))
        << "caller " << i << " got: " << Printable(caller.got());
    ASSERT_EQ(caller.HangUp(), "end of file") << "caller " << i;
  }

  EXPECT_TRUE(launcher.WaitForLog(ended, kCallers)) << launcher.Log();
  const std::string log = launcher.Log();
  EXPECT_EQ(Occurrences(log, arrived), static_cast<size_t>(kCallers)) << log;
  EXPECT_EQ(Occurrences(log, ended), static_cast<size_t>(kCallers)) << log;
  EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
  EXPECT_EQ(launcher.Stop(SIGTERM), 0) << launcher.Log();
}

// `make serve` lays out its demo directory afresh. A second launcher, on the
// port of the first or on another, must leave the first one's directory
// and its callers as they are.
TEST(LauncherTest, ASecondLauncherLeavesTheFirstOnesDirectoryAndCallersAlone) {
  TempDir root;
  const std::string dir = root.File("serve");
  const std::vector<std::string> args = {"--demo", dir, TuskdenProgram()};
  Launcher first(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args});
  ASSERT_GT(first.port(), 0) << first.Log();
  TcpClient caller(first.port());
  ASSERT_TRUE(caller.WaitForPlain(kMorePrompt)) << Printable(caller.got());
  const TreeSnapshot before = SnapshotTree(dir);
  ASSERT_TRUE(before.contains("lord/player.dat"));

  struct Case {
    const char* label;
    int port;
    std::string message;
  };
  const Case cases[] = {
      {"on the same port", first.port(),
       "cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": Address already in use"},
      {"on another port", FreePort(),
       dir + " is in use by the launcher of process " + std::to_string(first.pid()) + " (port " +
           std::to_string(first.port()) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Launcher second(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args, .port = c.port});
    EXPECT_EQ(second.port(), -1);
    EXPECT_EQ(second.WaitExit(), std::optional<int>(1)) << second.Log();
    EXPECT_NE(second.Log().find(c.message), std::string::npos) << second.Log();
    EXPECT_NE(second.Log().find("nothing was changed"), std::string::npos) << second.Log();
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(dir)), "");
  }

  // The first caller goes on, and the first launcher takes the next one.
  caller.Send("x");
  EXPECT_TRUE(caller.WaitForPlain(kExchangePrompt)) << Printable(caller.got());
  TcpClient next(first.port());
  EXPECT_TRUE(next.WaitForPlain(kMorePrompt)) << Printable(next.got());
  EXPECT_TRUE(first.WaitForLog("node 2: a caller, playing Lady Fortune")) << first.Log();

  // Once the first has stopped, the directory is free, and laid out afresh.
  // The callers hang up first: a visit asked to stop while its caller is
  // still there gives the caller's last words their time (other tests).
  EXPECT_EQ(caller.HangUp(), "end of file");
  EXPECT_EQ(next.HangUp(), "end of file");
  EXPECT_EQ(first.Stop(SIGTERM), 0) << first.Log();
  ASSERT_TRUE(Exists(dir + "/lord/info.2"));
  Launcher third(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args});
  ASSERT_GT(third.port(), 0) << third.Log();
  EXPECT_FALSE(Exists(dir + "/lord/info.2")) << "the earlier run's node 2 is gone";
  EXPECT_EQ(ReadFile(dir + "/lord/player.dat"), before.at("lord/player.dat"));
}

// Ctrl-C with two callers in the middle of their visits: each visit is
// asked to stop, and each caller gets the launcher's line once the visit
// has ended, as the last thing on the line, which then closes in order.
TEST(LauncherTest, AStopTellsEachCallerMidVisitOnceTheirVisitHasEnded) {
  VisitWorld world;
  world.players = {MakePlayer("`2Seth Able", 7, 1234, 5678, 9),
                   MakePlayer("Grizelda", 5, 1000, 0, 3)};
  world.WriteFiles();
  Launcher launcher(TUSK_SERVE_BINARY, world);
  ASSERT_GT(launcher.port(), 0) << launcher.Log();
  TcpClient at_the_door(launcher.port());
  ASSERT_TRUE(at_the_door.WaitForPlain(kMorePrompt)) << Printable(at_the_door.got());
  TcpClient at_the_exchange(launcher.port());
  ASSERT_TRUE(at_the_exchange.WaitForPlain(kMorePrompt)) << Printable(at_the_exchange.got());
  at_the_exchange.Send("x");
  ASSERT_TRUE(at_the_exchange.WaitForPlain(kExchangePrompt)) << Printable(at_the_exchange.got());
  at_the_exchange.Send("12");  // half an answer

  launcher.Signal(SIGINT);
  for (TcpClient* caller : {&at_the_door, &at_the_exchange}) {
    EXPECT_EQ(caller->ReadToEnd(), "end of file");
    EXPECT_TRUE(EndsWith(caller->got(), kSavedLine)) << Printable(caller->got());
    EXPECT_EQ(Occurrences(caller->got(), kSavedLine), 1u) << Printable(caller->got());
  }
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << launcher.Log();
  const std::string log = launcher.Log();
  EXPECT_TRUE(
      ContainsInOrder(log, {"Stopping: 2 visits asked to end", "node 1: ended, exit code 0"}))
      << log;
  EXPECT_TRUE(
      ContainsInOrder(log, {"Stopping: 2 visits asked to end", "node 2: ended, exit code 0"}))
      << log;
  // The console shows a name as the caller reads it, without its colour codes.
  EXPECT_NE(log.find("node 1: a caller, playing Seth Able\n"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: a caller, playing Grizelda\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('`'), std::string::npos) << log;
}

// A visit that does not end when asked is killed after the stop's bound;
// its caller hears the sysop close the bar, and nothing about a save. The
// bound made short here (--stop-wait): RealTimeLauncher below waits the
// launcher's own.
void StubbornVisitIsKilled(const std::vector<std::string>& options, std::chrono::milliseconds bound,
                           const std::string& said) {
  VisitWorld world;
  world.players = {MakePlayer("Grizelda", 7, 1234, 5678, 9)};
  world.WriteFiles();
  const std::string stubborn = world.root.File("stubborn");
  WriteFile(stubborn, "#!/bin/sh\ntrap '' TERM INT HUP\nprintf 'ready\\r\\n'\nread -r line\n");
  ASSERT_EQ(chmod(stubborn.c_str(), 0755), 0);
  std::vector<std::string> args = options;
  args.insert(args.end(), {stubborn, world.module, world.lord});
  Launcher launcher(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args});
  ASSERT_GT(launcher.port(), 0) << launcher.Log();
  TcpClient caller(launcher.port());
  ASSERT_TRUE(caller.WaitForPlain("ready")) << Printable(caller.got());

  const auto asked = std::chrono::steady_clock::now();
  launcher.Signal(SIGTERM);
  EXPECT_EQ(caller.ReadToEnd(), "end of file");
  EXPECT_TRUE(EndsWith(caller.got(), kClosingLine)) << Printable(caller.got());
  EXPECT_EQ(caller.got().find("saved"), std::string::npos) << Printable(caller.got());
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << launcher.Log();
  EXPECT_TRUE(ContainsInOrder(launcher.Log(),
                              {"node 1: still running " + said + " after the stop request: killed",
                               "node 1: ended, exit code 137"}))
      << launcher.Log();
  // Not before the bound: the kill waits for it.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, bound);
}

TEST(LauncherTest, AVisitThatIgnoresTheStopIsKilledAndItsCallerNotToldItWasSaved) {
  StubbornVisitIsKilled({"--stop-wait", "300"}, std::chrono::milliseconds(300), "300 ms");
}

TEST(RealTimeLauncher, AVisitThatIgnoresTheStopIsKilledFiveSecondsAfterIt) {
  StubbornVisitIsKilled({}, std::chrono::seconds(5), "5 s");
}

// A number on the command line is all digits and fits: a value with junk
// after it, or one past what an int holds, is refused with the usage, not
// read as its leading digits or wrapped round to a short wait.
TEST(LauncherTest, AJunkOrOutOfRangeNumberIsRefusedWithTheUsage) {
  VisitWorld world;
  world.players = {PlainCaller()};
  world.WriteFiles();
  const std::vector<std::vector<std::string>> cases = {
      {"--stop-wait", "12abc"}, {"--stop-wait", "4294967596"}, {"--stop-wait", "0"},
      {"--stop-wait", "-300"},  {"--stop-wait", ""},           {"--stop-wait", "3e2"},
      {"--port", "2323x"},      {"--port", "4294969619"},      {"--port", "65536"},
  };
  for (const std::vector<std::string>& flags : cases) {
    SCOPED_TRACE(flags[0] + " '" + flags[1] + "'");
    std::vector<std::string> args = flags;
    args.insert(args.end(), {world.program, world.module, world.lord});
    Launcher launcher(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args});
    if (launcher.port() > 0) {
      ADD_FAILURE() << "it serves: " << launcher.Log();
      launcher.Stop(SIGTERM);
      continue;
    }
    EXPECT_EQ(launcher.WaitExit(), 2) << launcher.Log();
    EXPECT_NE(launcher.Log().find("usage: tusk-serve"), std::string::npos) << launcher.Log();
  }
}

// `make serve` shows the card suits as the terminal it runs in would, by
// the local console's rule (the first of LC_ALL, LC_CTYPE and LANG that is
// set): /U for a UTF-8 locale, code page 437 bytes otherwise, unless
// --utf8 or --cp437 (UTF8=1, CP437=1) settle it; the console says which.
// The program here shows the caller the command line it was given.
TEST(LauncherTest, TheCardSuitsFollowTheLocaleUnlessAsked) {
  struct Case {
    std::vector<std::string> locale;
    std::vector<std::string> flags;
    bool utf8;
    std::string console;
  };
  const std::string by_locale = "Card suits in UTF-8 (/U): this terminal's locale is UTF-8";
  const std::string not_by_locale =
      "Card suits as code page 437 bytes, for BBS terminal programs: this terminal's locale "
      "is not UTF-8";
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, {}, true, by_locale},
      {{"LC_ALL=C"}, {}, false, not_by_locale},
      {{}, {}, false, not_by_locale},
      {{"LANG=en_US.utf8"}, {}, true, by_locale},
      {{"LANG=C.UTF-8", "LC_CTYPE=POSIX"}, {}, false, not_by_locale},
      {{"LANG=C", "LC_ALL=C.UTF-8"}, {}, true, by_locale},
      {{"LC_ALL=C.UTF-8"}, {"--cp437"}, false, "Card suits as code page 437 bytes, as asked."},
      {{"LC_ALL=C"}, {"--utf8"}, true, "Card suits in UTF-8 (/U), as asked."},
  };
  VisitWorld world;
  world.players = {PlainCaller()};
  world.WriteFiles();
  const std::string program = world.root.File("show-args");
  WriteFile(program, "#!/bin/sh\necho \"args: $*\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& s : c.locale) name += s + " ";
    for (const std::string& s : c.flags) name += s + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {program, world.module, world.lord});
    Launcher launcher(LauncherStart{.binary = TUSK_SERVE_BINARY, .args = args, .locale = c.locale});
    ASSERT_GT(launcher.port(), 0) << launcher.Log();
    EXPECT_NE(launcher.Log().find(c.console), std::string::npos) << launcher.Log();
    TcpClient caller(launcher.port());
    ASSERT_TRUE(caller.WaitForPlain("\n")) << Printable(caller.got());
    const std::string line = "args: " + world.module + " /n1 1" + (c.utf8 ? " /U" : "") + "\n";
    EXPECT_NE(caller.got().find(line), std::string::npos) << Printable(caller.got());
    EXPECT_EQ(caller.HangUp(), "end of file");
    EXPECT_EQ(launcher.Stop(SIGTERM), 0) << launcher.Log();
  }
}

}  // namespace
}  // namespace tusk::test_support

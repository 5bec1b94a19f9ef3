// The caller's connection on the real program, as a hostile or broken
// caller uses it: a module directory that looks like a switch, a caller who
// stops reading, stray signals, a telnet subnegotiation without its end and
// names that carry terminal commands.
#include <signal.h>
#include <string.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

constexpr char kStatusTitle[] = "Tuskgrave's Bar - Node 1";

// The module directory is an absolute path: one that begins with "/l" (or
// "/v") is not the kit's local-run (or no-display) switch, so a remote
// caller gets no local status line.
TEST(ConnectionTest, AModuleDirectoryBeginningWithSlashLOnARemoteNode) {
  PlainWorld world;
  world.WriteFiles();
  PtyOptions options = world.Options(1);
  // "/lib/../.." is the root directory whether /lib is a directory or a link
  // to usr/lib.
  options.args[0] = "/lib/../.." + world.module;
  std::unique_ptr<PtySession> session = world.Start(options);
  ASSERT_TRUE(WalkToTheMenu(*session));
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
  const std::string seen = StripAnsi(session->Output());
  EXPECT_EQ(seen.find(kStatusTitle), std::string::npos) << Printable(seen);
  EXPECT_EQ(world.RecordOnDisk(1).Bank, 155);
}

// At the bar menu the caller keeps pressing keys but reads nothing, until
// the program's writes would block; then SIGTERM. The run ends as for a
// lost carrier, without anyone reading, and the visit is saved as leaving
// would save it.
TEST(ConnectionTest, ACallerWhoStopsReadingThenSigterm) {
  PlainWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session));
  const std::string players = world.PlayerFile();
  session->Send(std::string(400, 'x'));  // each one redraws the whole menu
  ASSERT_TRUE(WaitUntilWaitingToWrite(session->pid()));
  kill(session->pid(), SIGTERM);
  const std::optional<int> code = session->WaitExitWithoutReading(milliseconds(20000));
  ASSERT_TRUE(code.has_value()) << "still blocked in a write";
  EXPECT_EQ(*code, 0);
  EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
      << Printable(session->Stderr());
  EXPECT_TRUE(SameLineDiscipline(session->InitialModes(), session->SlaveModes()));
  EXPECT_EQ(world.PlayerFile(), AsLeftUntouched(players, 1));
}

// Every signal that ends the run is a hang-up: the terminal is put back and
// the visit is saved as leaving would save it.
TEST(ConnectionTest, SignalsAtTheBarMenuEndTheRunAsAHangUp) {
  for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    PlainWorld world;
    world.WriteFiles();
    std::unique_ptr<PtySession> session = world.Start();
    ASSERT_TRUE(WalkToTheMenu(*session));
    const std::string players = world.PlayerFile();
    kill(session->pid(), sig);
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session->Stderr());
    EXPECT_TRUE(SameLineDiscipline(session->InitialModes(), session->SlaveModes()));
    EXPECT_EQ(world.PlayerFile(), AsLeftUntouched(players, 1));
  }
}

// A telnet client sends IAC SB and never its IAC SE: after a few hundred
// bytes the caller's keys count again.
TEST(ConnectionTest, AnUnfinishedSubnegotiationDoesNotSwallowTheKeys) {
  PlainWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kCoinsPrompt));
  // The spaces after the bound reach the line and are skipped by the
  // number rule, the 3 is the answer.
  session->Send("\xff\xfa\x18" + std::string(400, ' ') + "3\r");
  ASSERT_TRUE(session->WaitForPlain("You're down to 125 gold."))
      << Printable(StripAnsi(session->Output()));
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain("You have 3 BarCoins."));
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 0);
}

// A name with a clear-screen and a window-title command, in player.dat and
// in the node information file: it shows with its control bytes as dots,
// on the caller's screen and on the local status line alike.
TEST(ConnectionTest, ANameHoldingTerminalCommands) {
  const std::string name =
      "A\x1b[2JB\x1b]0;x\x07"
      "C";
  const std::string shown = "A.[2JB.]0;x.C";
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "remote");
    PlainWorld world;
    world.players[1].Name = name;
    world.info = NodeInfoLines(name, 60, local);
    world.WriteFiles();
    std::unique_ptr<PtySession> session = world.Start();
    ASSERT_TRUE(WalkToTheMenu(*session));
    ASSERT_TRUE(LeaveTheBar(*session));
    EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

    const std::string& raw = session->Output();
    EXPECT_NE(StripAnsi(raw).find("Your Move, " + shown + " > "), std::string::npos)
        << Printable(StripAnsi(raw));
    EXPECT_EQ(raw.find("\x1b]"), std::string::npos) << Printable(raw);
    EXPECT_EQ(raw.find('\x07'), std::string::npos) << Printable(raw);
    // Every clear screen is the program's own, followed by its cursor home.
    size_t clears = 0, own = 0;
    for (size_t at = raw.find("\x1b[2J"); at != std::string::npos;
         at = raw.find("\x1b[2J", at + 1)) {
      ++clears;
      if (raw.compare(at, 7, kClearScreen) == 0) ++own;
    }
    EXPECT_EQ(clears, own) << Printable(raw);
    if (local) {
      EXPECT_NE(StripAnsi(raw).find(" " + shown), std::string::npos) << "status line";
      EXPECT_NE(StripAnsi(raw).find(kStatusTitle), std::string::npos);
    }
  }
}

// The caller's name is not in the player file: the message shows the name
// from the node information file with its control bytes as dots.
TEST(ConnectionTest, ANameThatIsNotInThePlayerFileShowsAsDots) {
  PlainWorld world;
  world.WriteFiles();
  WriteNodeInfo(world.lord, "1", NodeInfoLines("Evil\x1b[2J\x1b]0;x\x07", 60, false));
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(session->WaitForPlain("no player named Evil.[2J.]0;x. is in "));
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(session->Output().find("\x1b]"), std::string::npos);
}

// The module's directory as LORD may give it, relative to where the program
// starts, and a LORD directory in tuskden.cfg relative to the module's: the
// program never changes its directory, so each names the same files as an
// absolute one would.
TEST(ConnectionTest, RelativeModuleAndLordDirectories) {
  const struct {
    const char* module;  // argument 1
    const char* from;    // the directory it starts in, under the world's root
    const char* lord;    // line 1 of tuskden.cfg; empty: the absolute one
  } cases[] = {
      {"bar", "", ""},
      {"./bar/", "", ""},
      {"../lord/../bar", "lord", ""},
      {"bar", "", "../lord/"},
      {"../bar", "lord", "..\\lord\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " from " + c.from + ", LORD directory " + c.lord);
    CallerWorld world;
    if (*c.lord != '\0') world.config.lord_path = c.lord;
    world.WriteFiles();
    const std::string players = world.PlayerFile();
    PtyOptions options = world.Options();
    options.args[0] = c.module;
    options.working_dir = world.root.path() + (*c.from ? "/" + std::string(c.from) : "");
    std::unique_ptr<PtySession> session = world.Start(options);
    ASSERT_TRUE(session->WaitForPlain("a woman pops out of nowhere."))
        << Printable(Tail(Seen(*session)));
    session->Send(std::string(kKeysToBar) + kKeysToLeave);
    EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
    EXPECT_EQ(world.PlayerFile(), AsLeftUntouched(players, kWorldCallerIndex));
    EXPECT_FALSE(Exists(world.Lord("dorinfo1.def")));
    EXPECT_TRUE(Exists(world.module + "/tuskden.log"));
  }
}

}  // namespace
}  // namespace tusk::test_support

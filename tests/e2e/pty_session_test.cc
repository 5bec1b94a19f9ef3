// The harness itself, on /bin/sh: if these fail, the kit and visit tests
// would report faults that are not the program's.
#include "support/pty_session.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "support/ansi_colours.h"
#include "support/lord_fixture.h"

namespace tusk::test_support {
namespace {

// The script travels as the single argument after -c, so shell syntax such as ";", "&&" and quotes
// works. Callers may still change the returned options before they build the session.
PtyOptions Shell(std::string script) {
  return PtyOptions{.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

TEST(PtySessionTest, RunsOnAControllingTerminalWithTheGivenSizeDirAndEnv) {
  TempDir dir;
  PtyOptions options = Shell("tty -s && echo on-tty; stty size; pwd; echo \"L=$LANG\"");
  options.working_dir = dir.path();
  options.extra_env = {"LANG=C.UTF-8"};
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& out = session.Output();
  // The shell ends its lines with a bare "\n"; the terminal's output processing makes that "\r\n",
  // so these matches also show that the output went through a terminal.
  EXPECT_NE(out.find("on-tty\r\n"), std::string::npos) << Printable(out);
  EXPECT_NE(out.find("25 80\r\n"), std::string::npos) << Printable(out);
  EXPECT_NE(out.find(dir.path() + "\r\n"), std::string::npos) << Printable(out);
  EXPECT_NE(out.find("L=C.UTF-8\r\n"), std::string::npos) << Printable(out);
}

TEST(PtySessionTest, DropsTheInheritedLocale) {
  // Put into the test's own environment before the session is built, so that there is a locale to
  // drop.
  setenv("LC_ALL", "C.UTF-8", 1);
  PtySession session(Shell("echo \"A=$LC_ALL L=$LANG.\""));
  unsetenv("LC_ALL");
  EXPECT_EQ(session.WaitExit(), 0);
  // The closing dot pins LANG as empty: a leaked LC_ALL would print "A=C.UTF-8 L=." and a leaked
  // LANG would push the dot away.
  EXPECT_NE(session.Output().find("A= L=."), std::string::npos) << Printable(session.Output());
}

TEST(PtySessionTest, WaitForMovesPastEachMatch) {
  // Each read holds the script until a line is sent, so the second "one" cannot already be there
  // when the first is matched.
  PtySession session(Shell("echo one; read x; echo one; read y; echo two"));
  ASSERT_TRUE(session.WaitFor("one"));
  session.Send("a\n");
  ASSERT_TRUE(session.WaitFor("one"));  // the second one, after the echo
  EXPECT_NE(session.Output().find("a\r\n"), std::string::npos);
  session.SendKeys("b\n");
  EXPECT_TRUE(session.WaitFor("two"));
  EXPECT_FALSE(session.WaitFor("one"));  // it has exited: no wait to the deadline
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(PtySessionTest, WaitForPlainLooksThroughColourChanges) {
  // The colour codes split "<", "MORE" and ">", so a search of the raw bytes for "<MORE>" would
  // find nothing.
  PtySession session(Shell(
      "printf '<\\033[1;32mMORE\\033[0;32m> one\\r\\n'; read x; printf '<\\033[1mMORE\\033[m>x'"));
  ASSERT_TRUE(session.WaitForPlain("<MORE>"));
  // Mark() is an offset into the raw output, escapes included, and stands just behind the matched
  // ">".
  EXPECT_EQ(session.Output().substr(session.Mark(), 4), " one");
  EXPECT_FALSE(session.WaitForPlain("<MORE>", milliseconds(100)));
  session.Send("\n");
  ASSERT_TRUE(session.WaitForPlain("<MORE>"));
  EXPECT_EQ(session.Output().substr(session.Mark()), "x");
  EXPECT_EQ(session.WaitExit(), 0);
}

// The one that shows first wins, wherever it stands in the list; colour
// changes inside a text do not hide it, and the search goes on past it.
TEST(PtySessionTest, WaitForFirstPlainTakesTheEarliestText) {
  PtySession session(Shell("printf 'a <\\033[1mB\\033[m> c B a'; read x; printf ' d'"));
  const std::vector<std::string> texts = {"c", "<B>", "a", "d"};
  // Without colours the screen reads "a <B> c B a". The calls take "a" (index 2), "<B>" (1), "c"
  // (0), then the bare "B" (0), which leaves only " a".
  EXPECT_EQ(session.WaitForFirstPlain(texts), 2u);
  EXPECT_EQ(session.WaitForFirstPlain(texts), 1u);
  EXPECT_EQ(session.WaitForFirstPlain(texts), 0u);
  EXPECT_EQ(session.WaitForFirstPlain({"B", "x"}), 0u);
  EXPECT_EQ(session.WaitForFirstPlain({"<B>", "c"}, milliseconds(100)), std::nullopt);
  session.Send("\n");
  // Matching "d" jumps over the last "a", so the search for "a" after the exit finds nothing.
  EXPECT_EQ(session.WaitForFirstPlain({"<B>", "d"}), 1u);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.WaitForFirstPlain({"a"}), std::nullopt);  // exited: no wait to the deadline
}

TEST(PtySessionTest, ReportsExitCodesSignalsAndKillsAtTheDeadline) {
  struct Case {
    const char* script;
    int expected;
  };
  // A death by signal is reported the shell's way, 128 plus the number: SIGTERM is 15, so 143. The
  // exec makes sleep the session's own process, leaving no shell above it when the deadline,
  // reported as -1, comes.
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 103", 103},
      {"kill -TERM $$", 128 + SIGTERM},
      {"exec sleep 60", -1},
  };
  for (const Case& c : cases) {
    PtySession session(Shell(c.script));
    EXPECT_EQ(session.WaitExit(milliseconds(c.expected == -1 ? 300 : 10000)), c.expected)
        << c.script;
  }
}

TEST(PtySessionTest, KeepsStderrApartWhenPiped) {
  PtyOptions options = Shell("echo out; echo err >&2");
  options.stderr_to_pipe = true;
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  // Only stdout passes through the terminal and gains "\r"; the piped stderr keeps its bare "\n".
  EXPECT_EQ(session.Output(), "out\r\n");
  EXPECT_EQ(session.Stderr(), "err\n");
}

TEST(PtySessionTest, HangUpSendsSighupToTheSessionLeader) {
  // "ready" is printed after the trap is set, so the hang-up cannot come too early. The shell runs
  // a trap only once its foreground command ends, hence the short sleeps. Exit code 3 tells the
  // handler from a plain death by SIGHUP, which would give 129.
  PtyOptions options =
      Shell("trap 'echo got-hup >&2; exit 3' HUP; echo ready; while :; do sleep 0.05; done");
  options.stderr_to_pipe = true;
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor("ready"));
  session.HangUp();
  EXPECT_EQ(session.WaitExit(), 3);
  EXPECT_EQ(session.Stderr(), "got-hup\n");
}

TEST(PtySessionTest, SeesRawModeAndItsRestoreAfterExit) {
  PtySession session(
      Shell("s=$(stty -g); stty raw -echo -iexten; echo raw; read x; stty \"$s\"; echo back"));
  // The terminal must not start out raw, or the comparisons below would prove nothing.
  EXPECT_FALSE(IsRawMode(session.InitialModes()));
  ASSERT_TRUE(session.WaitFor("raw"));
  EXPECT_TRUE(IsRawMode(session.SlaveModes()));
  EXPECT_FALSE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
  // Raw mode no longer turns "\r" into "\n", so the line end that read waits for must be sent as
  // "\n" itself.
  session.Send("x\n");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
}

TEST(PtySessionTest, StripAnsiRemovesEscapesOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Escapes go, while other control bytes and backspaces stay, and a sequence cut off by the end
  // of the text is dropped too. The literals are split after "\x1b" because a hex escape would
  // swallow a following "7" or "8b".
  const Case cases[] = {
      {"plain \r\n", "plain \r\n"},
      {"\x1b[1;32m(\x1b[35mH\x1b[0m)", "(H)"},
      {"\x1b[2J\x1b[Htop", "top"},
      {"a\x1b"
       "7\x1b[25;1Hstatus\x1b"
       "8b",
       "astatusb"},
      {"\x1b[?25lx\x1b[1;24r", "x"},
      {"\x03\x04\x05\x06\xc4\b \b", "\x03\x04\x05\x06\xc4\b \b"},
      {"cut\x1b[1;3", "cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripAnsi(c.in), c.out) << Printable(c.in);
}

TEST(AnsiColoursTest, DecodesSgrIntoDosColours) {
  using Pieces = std::vector<ColouredText>;
  struct Case {
    std::string in;
    Pieces out;
  };
  // DOS swaps red and blue against SGR: 31 is 4 and 34 is 1. Bold adds 8 and lasts until a reset,
  // so 1;32 gives 10 and a later 35 gives 13. The bright code 92 also gives 10 but sets no bold:
  // 34 after it is 1. Backgrounds are ignored, and a screen clear does not split a piece.
  const Case cases[] = {
      {"\x1b[0;1;32m(\x1b[35mH\x1b[0;32mx", {{10, "("}, {13, "H"}, {2, "x"}}},
      {"\x1b[92ma\x1b[34mb\x1b[1mc", {{10, "a"}, {1, "b"}, {9, "c"}}},
      {"\x1b[31mr\x1b[33my\x1b[36mc", {{4, "r"}, {6, "y"}, {3, "c"}}},
      {"\x1b[1;33m\x1b[44mon blue\x1b[m.", {{14, "on blue"}, {7, "."}}},
      {"no codes", {{kUnknownColour, "no codes"}}},
      {"\x1b[32ma\x1b[2Jb", {{2, "ab"}}},
  };
  for (const Case& c : cases) {
    const Pieces got = DecodeColours(c.in);
    EXPECT_EQ(got, c.out) << Printable(c.in) << " gave " << Describe(got);
  }
}

TEST(AnsiColoursTest, CountsColourChangesThatChangeNothing) {
  struct Case {
    std::string in;
    int idle;
  };
  // What counts is the colour of the text on both sides, not the codes: 1;32 and 92 both mean 10,
  // so going from one to the other is idle.
  const Case cases[] = {
      {"\x1b[32ma\x1b[32mb", 1},        {"\x1b[32ma\x1b[1;32mb\x1b[0;32mc", 0},
      {"\x1b[32ma\x1b[0m\x1b[32mb", 1},  // reset and set back: one change that did nothing
      {"\x1b[1;32ma\x1b[92mb", 1},      {"\x1b[32ma\x1b[2J\x1b[Hb", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountIdleColourChanges(c.in), c.idle) << Printable(c.in);
}

}  // namespace
}  // namespace tusk::test_support

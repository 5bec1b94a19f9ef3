// The door kit on a real pseudo-terminal, through the kit driver: key
// decoding, line input, colours and glyphs as the caller receives them, and
// every way the kit ends a run.
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ansi_colours.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"
#include "terminal/cp437.h"

namespace tusk::test_support {
namespace {

constexpr char kTimeoutMessage[] =
    "Tuskgrave gets fed up with your dilly-dallying and kicks you out.";
constexpr char kPrompt[] = "Command? ";

struct KitSetup {
  bool local = false;  // info lines 9 and 10 both "0"
  int minutes = 60;
  // node1.dat; nullopt: none.
  std::optional<std::string> control = std::string(kDefaultControlText);
  std::optional<std::string> ddplus;  // ddplus.ctl in the LORD directory
  std::vector<std::string> switches;  // more kit switches, such as "/L"
  int idle_seconds = 0;               // 0: the kit's own five minutes
  bool test_clock = false;            // the kit on the tests' clock (kit-driver --test-clock)
  std::vector<std::string> env = {"LANG=C.UTF-8"};
  std::vector<std::string> info;  // replaces the generated info lines
};

// A LORD directory for node 1 and the kit driver running on it. A remote
// run's local screen is stderr, so it gets a pipe of its own.
class KitRun {
 public:
  explicit KitRun(const KitSetup& setup) : lord_dir_(dir_.MakeSubdir("lord")) {
    WriteNodeInfo(
        lord_dir_, "1",
        setup.info.empty() ? NodeInfoLines(kWorldCaller, setup.minutes, setup.local) : setup.info);
    if (setup.control) WriteControlFile(lord_dir_, "1", *setup.control);
    if (setup.ddplus) WriteFile(lord_dir_ + "/ddplus.ctl", *setup.ddplus);
    PtyOptions options{.program = KIT_DRIVER_BINARY,
                       .args = {lord_dir_, "/n1", "1"},
                       .working_dir = dir_.path(),
                       .extra_env = setup.env,
                       .stderr_to_pipe = !setup.local};
    options.args.insert(options.args.end(), setup.switches.begin(), setup.switches.end());
    if (setup.idle_seconds > 0) {
      options.args.push_back("--idle-seconds=" + std::to_string(setup.idle_seconds));
    }
    if (setup.test_clock) options.args.push_back("--test-clock");
    session_ = std::make_unique<PtySession>(options);
  }

  PtySession& session() { return *session_; }
  const std::string& lord_dir() const { return lord_dir_; }

  // Sends a command key once the prompt for it is there.
  void Command(std::string_view key) {
    ASSERT_TRUE(session_->WaitFor(kPrompt)) << Printable(session_->Output());
    session_->Send(key);
  }

  // What arrived between the last match and the next match of `text`,
  // `text` excluded.
  std::string Until(std::string_view text) {
    const size_t from = session_->Mark();
    if (!session_->WaitFor(text)) {
      ADD_FAILURE() << "no " << Printable(text) << " in "
                    << Printable(session_->Output().substr(from));
      return "";
    }
    return session_->Output().substr(from, session_->Mark() - text.size() - from);
  }

  void Quit() {
    Command("q");
    EXPECT_TRUE(session_->WaitFor("bye\r\n"));
    EXPECT_EQ(session_->WaitExit(), 0);
  }

 private:
  TempDir dir_;
  std::string lord_dir_;
  std::unique_ptr<PtySession> session_;
};

std::string Plain(PtySession& session) { return StripAnsi(session.Output()); }

TEST(KitTest, KeysArriveAsTheirCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // each in its own write
    int code;
  };
  const Case cases[] = {
      {"a letter", {"a"}, 'a'},
      {"CR LF is one Enter", {"\r\n"}, 13},
      {"CR NUL is one Enter", {std::string("\r\0", 2)}, 13},
      {"CR LF split across writes is one Enter", {"\r", "\n"}, 13},
      {"LF alone is Enter", {"\n"}, 13},
      {"DEL is Backspace", {"\x7f"}, 8},
      {"BS is Backspace", {"\b"}, 8},
      {"cursor up", {"\x1b[A"}, 5},
      {"cursor down", {"\x1b[B"}, 24},
      {"cursor right", {"\x1b[C"}, 4},
      {"cursor left", {"\x1b[D"}, 19},
      {"IAC WILL ECHO dropped", {"\xff\xfb\x01x"}, 'x'},
      {"IAC DO split after IAC", {"\xff", "\xfd\x03y"}, 'y'},
      {"IAC WILL split after the verb", {"\xff\xfb", "\x01z"}, 'z'},
      {"IAC NOP dropped", {"\xff\xf1v"}, 'v'},
      {"IAC SB NAWS ... IAC SE dropped",
       {std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0w", 10)},
       'w'},
      {"IAC IAC is byte 255", {"\xff\xff"}, 255},
  };
  KitRun run({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Command("k");
    ASSERT_TRUE(run.session().WaitFor("Key? "));
    run.session().SendChunks(c.chunks);
    EXPECT_EQ(StripAnsi(run.Until("\r\n")), "key=" + std::to_string(c.code));
  }
  run.Quit();
  // A key left over from a sequence would have been read as a command.
  EXPECT_EQ(Plain(run.session()).find("unknown="), std::string::npos)
      << Printable(Plain(run.session()));
}

TEST(KitTest, LineInputEchoesAndEdits) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string echo;  // what the caller sees before the line end
    std::string text;  // what the line input returns
  };
  const Case cases[] = {
      {"plain text", {"hello world\r"}, "hello world", "hello world"},
      {"DEL rubs out",
       {"abc\x7f\x7f"
        "d\r"},
       "abc\b \b\b \bd",
       "ad"},
      {"Backspace on an empty line does nothing", {"\b\x7fx\r"}, "x", "x"},
      // Every key echoed as "." is stored as ".".
      {"Escape becomes a dot", {"a", "\x1b", "b\r"}, "a.b", "a.b"},
      // A line has no cursor: the cursor keys type nothing, other keys' sequences neither.
      {"cursor keys type nothing", {"a\x1b[A\x1b[B\x1b[C\x1b[Db\r"}, "ab", "ab"},
      {"function keys type nothing", {"a\x1bOP\x1b[15;5~\x1b[[Ab\r"}, "ab", "ab"},
      {"a byte above 127 becomes a dot",
       {"a\xe9\x84"
        "b\r"},
       "a..b",
       "a..b"},
      {"IAC IAC becomes a dot",
       {"a\xff\xff"
        "b\r"},
       "a.b",
       "a.b"},
      {"a control key becomes a dot",
       {"a\x01"
        "b\r"},
       "a.b",
       "a.b"},
      {"Tab is kept", {"a\tb\r"}, "a\tb", "a\tb"},
      {"CR LF ends the line once", {"x\r\n"}, "x", "x"},
      {"an empty line", {"\r"}, "", ""},
  };
  KitRun run({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.Command("l");
    ASSERT_TRUE(run.session().WaitFor("Line? "));
    run.session().SendChunks(c.chunks);
    EXPECT_EQ(Printable(StripAnsi(run.Until("line=[" + c.text + "]\r\n"))),
              Printable(c.echo + "\r\n"));
  }
  run.Quit();
  EXPECT_EQ(Plain(run.session()).find("unknown="), std::string::npos);
}

TEST(KitTest, SemicolonsHoldBackTheRestForLaterLines) {
  KitRun run({});
  run.Command("l");
  ASSERT_TRUE(run.session().WaitFor("Line? "));
  run.session().SendKeys("12;34\r");
  EXPECT_EQ(StripAnsi(run.Until("line=[12]\r\n")), "12;34\r\n");

  // No key is sent: the held-back piece comes at once, echoed.
  run.Command("l");
  ASSERT_TRUE(run.session().WaitFor("Line? "));
  EXPECT_EQ(StripAnsi(run.Until("line=[34]\r\n")), "34\r\n");

  run.Command("l");
  ASSERT_TRUE(run.session().WaitFor("Line? "));
  run.session().SendKeys("5\r");
  EXPECT_EQ(StripAnsi(run.Until("line=[5]\r\n")), "5\r\n");
  run.Quit();
}

TEST(KitTest, NumbersFollowTheOneRule) {
  struct Case {
    std::string typed;
    std::string value;
  };
  const Case cases[] = {
      {"12", "12"},         {"   12", "12"},
      {"12 ", "0"},         {"-5", "-5"},
      {"+7", "7"},          {"$1F", "31"},
      {"$1f", "31"},        {"", "0"},
      {"abc", "0"},         {"12abc", "0"},
      {"12345678901", "0"}, {"2147483647", "2147483647"},
      {"2147483648", "0"},  {"-2147483648", "-2147483648"},
  };
  KitRun run({});
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed + "]");
    run.Command("n");
    run.session().SendKeys(c.typed + "\r", milliseconds(5));
    ASSERT_TRUE(run.session().WaitFor("number="));
    EXPECT_EQ(StripAnsi(run.Until("\r\n")), c.value);
  }
  run.Quit();
}

TEST(KitTest, RemoteOutputKeepsColoursBytesAndLineEnds) {
  KitRun run({});  // LANG=C.UTF-8: a remote caller still gets CP437 bytes
  PtySession& session = run.session();

  run.Command("c");
  const std::string coded = run.Until("\r\n");
  EXPECT_EQ(
      DecodeColours(coded, 2),
      (std::vector<ColouredText>{{10, "("}, {13, "H"}, {10, ")"}, {2, "it the gambling table"}}))
      << Printable(coded);
  // The prompt asks for colour 2, which is already in force: nothing is sent.
  EXPECT_EQ(Printable(run.Until(kPrompt)), "");

  session.Send("g");
  EXPECT_EQ(Printable(run.Until("\r\n")), Printable("\x03\x04\x05\x06\xc4"));

  run.Command("s");
  EXPECT_TRUE(session.WaitFor("\x1b[2J\x1b[H"));

  // The pause continues on any key, Escape and Enter included, and does not
  // show the key.
  for (const std::vector<std::string>& key :
       {std::vector<std::string>{"\x1b"}, std::vector<std::string>{"\r\n"}}) {
    run.Command("w");
    ASSERT_TRUE(session.WaitFor("MORE"));
    session.SendChunks(key);
    EXPECT_EQ(Printable(StripAnsi(run.Until("after-more\r\n"))), Printable("> \r\n"));
  }

  run.Quit();
  EXPECT_EQ(CountIdleColourChanges(session.Output()), 0) << Printable(session.Output());
  EXPECT_EQ(Plain(session).find("unknown="), std::string::npos);
  // No status line goes to a remote caller.
  EXPECT_EQ(Plain(session).find("Tuskgrave's Bar - Node"), std::string::npos);
  EXPECT_EQ(Plain(session).find(kWorldCaller), std::string::npos);
}

// One Blackjack game of 3 BarCoins on the driver's fixed cards (the caller
// stays on 10 and loses), each prompt answered as it comes; what the caller
// received from the command key to the balance after the game. The game's
// first lines may be in before the key's write returns, so everything is
// looked for from the command prompt's match on, never from what has been
// read by then.
std::string FixedBlackjackScreens(KitRun& run) {
  PtySession& session = run.session();
  run.Command("j");
  const size_t from = session.Mark();
  if (!PlayUntil(session, GameReplies(), "coins=")) return "";
  EXPECT_EQ(run.Until("\r\n"), "97") << Printable(session.Output().substr(from));
  return session.Output().substr(from, session.Mark() - from);
}

// With /U a remote caller gets the very same Blackjack screens, every card
// glyph and line-drawing character as its UTF-8 form; without it, CP437.
TEST(KitTest, SlashUSendsTheSameScreensInUtf8) {
  KitSetup cp437;
  cp437.env = {"LANG=C"};
  KitRun plain_run(cp437);
  const std::string as_cp437 = FixedBlackjackScreens(plain_run);
  plain_run.Quit();

  KitSetup utf8 = cp437;
  utf8.switches = {"/u"};
  KitRun utf8_run(utf8);
  const std::string as_utf8 = FixedBlackjackScreens(utf8_run);
  utf8_run.Quit();

  ASSERT_NE(as_cp437.find("Blackjack"), std::string::npos) << Printable(as_cp437);
  EXPECT_NE(as_cp437.find_first_of("\x03\x04\x05\x06"), std::string::npos) << Printable(as_cp437);
  EXPECT_EQ(as_cp437.find("\xe2\x99"), std::string::npos) << Printable(as_cp437);
  EXPECT_EQ(as_utf8.find_first_of("\x03\x04\x05\x06"), std::string::npos) << Printable(as_utf8);
  EXPECT_NE(as_utf8.find("\xe2\x99"), std::string::npos) << Printable(as_utf8);
  EXPECT_EQ(Printable(as_utf8), Printable(tusk::terminal::Cp437ToUtf8(as_cp437)));
}

TEST(KitTest, WaitMoreShowsItsPromptInColours) {
  KitRun run({});
  run.Command("w");
  const std::string more = run.Until(">");
  EXPECT_EQ(DecodeColours(more + ">", 2),
            (std::vector<ColouredText>{{2, "<"}, {10, "MORE"}, {2, ">"}}))
      << Printable(more);
  run.session().Send("x");
  EXPECT_TRUE(run.session().WaitFor("after-more"));
  run.Quit();
}

// A local run shows the status line and, on a UTF-8 console, the glyphs as
// Unicode; a remote run shows neither.
TEST(KitTest, RunIsLocalWhenPortOrSpeedIsZeroOrSlashL) {
  struct Case {
    const char* name;
    std::string port;
    std::string speed;
    std::vector<std::string> switches;
    bool local;
  };
  const Case cases[] = {
      {"port and speed 0", "0", "0", {}, true}, {"port 0", "0", "38400", {}, true},
      {"speed 0", "1", "0", {}, true},          {"/L", "1", "38400", {"/L"}, true},
      {"/l", "1", "38400", {"/l"}, true},       {"port and speed set", "1", "38400", {}, false},
  };
  const std::regex clock(R"(\d+:\d\d)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSetup setup{.switches = c.switches};
    setup.info = NodeInfoLines(kWorldCaller, 60, false);
    setup.info[8] = c.port;
    setup.info[9] = c.speed;
    KitRun run(setup);
    run.Command("g");
    ASSERT_TRUE(run.session().WaitFor("\r\n"));
    run.Quit();

    const std::string plain = Plain(run.session());
    const bool unicode = plain.find("\u2665\u2666\u2663\u2660\u2500") != std::string::npos;
    const bool cp437 = plain.find("\x03\x04\x05\x06\xc4") != std::string::npos;
    EXPECT_EQ(unicode, c.local) << Printable(plain);
    EXPECT_EQ(cp437, !c.local) << Printable(plain);
    const bool status = plain.find("Tuskgrave's Bar - Node 1") != std::string::npos &&
                        plain.find(kWorldCaller) != std::string::npos &&
                        std::regex_search(plain, clock);
    EXPECT_EQ(status, c.local) << Printable(plain);
  }
}

// With STATUS OFF there is no time-limit check; the fallback control file
// and a value in lower case count as well.
TEST(KitTest, StatusOffNeverEndsTheRunForTime) {
  struct Case {
    const char* name;
    std::optional<std::string> control;
    std::optional<std::string> ddplus;
  };
  const Case cases[] = {
      {"node1.dat", ControlTextWithStatus("OFF"), std::nullopt},
      {"lower case", ControlTextWithStatus("off"), std::nullopt},
      {"ddplus.ctl when node1.dat is missing", std::nullopt, ControlTextWithStatus("OFF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRun run({.minutes = 0, .control = c.control, .ddplus = c.ddplus});
    run.Command("m");
    EXPECT_TRUE(run.session().WaitFor("minutes=0\r\n")) << Printable(run.session().Output());
    run.Command("k");
    run.session().Send("a");
    EXPECT_TRUE(run.session().WaitFor("key=97\r\n"));
    run.Quit();
    EXPECT_EQ(Plain(run.session()).find("Time limit"), std::string::npos);
  }
}

// stdout; stderr, the local screen of a remote run; or either, for a kit
// that fails before it knows whether the run is remote.
enum class Screen { kCaller, kLocal, kEither };

std::string Seen(PtySession& session, Screen screen) {
  switch (screen) {
    case Screen::kCaller:
      return StripAnsi(session.Output());
    case Screen::kLocal:
      return session.Stderr();
    case Screen::kEither:
      break;
  }
  return StripAnsi(session.Output()) + "\n--- stderr ---\n" + session.Stderr();
}

struct EndCase {
  const char* name;
  KitSetup setup;
  bool wait_for_prompt;                // the driver has started the kit
  std::string send;                    // keys sent at the prompt
  std::vector<std::string> fragments;  // in this order, on `screen`
  Screen screen;
  int exit_code;
};

void EndsAndRestores(const EndCase& c) {
  SCOPED_TRACE(c.name);
  KitRun run(c.setup);
  PtySession& session = run.session();
  if (c.wait_for_prompt) {
    ASSERT_TRUE(session.WaitFor(kPrompt));
    EXPECT_TRUE(IsRawMode(session.SlaveModes()));
  }
  if (!c.send.empty()) session.Send(c.send);
  EXPECT_EQ(session.WaitExit(), c.exit_code);
  const std::string seen = Seen(session, c.screen);
  EXPECT_TRUE(ContainsInOrder(seen, c.fragments)) << Printable(seen);
  // A line end written while the pty still translates LF would reach the
  // caller as CR CR LF.
  EXPECT_EQ(session.Output().find("\r\r\n"), std::string::npos) << Printable(seen);
  EXPECT_TRUE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
}

// The ways out that only wait (the 2 s a failed start shows its error for,
// the idle time-out) run on the tests' clock; the idle caller on the
// kernel's is RealTimeKit's. On the tests' clock the idle time-out comes as
// soon as the prompt is out, so that case does not look at the modes in
// between: the quit does.
TEST(KitTest, EveryWayOutRestoresTheTerminal) {
  const std::string kCut = "\x07\x07";
  const EndCase cases[] = {
      {"quit", {}, true, "q", {"bye\r\n"}, Screen::kCaller, 0},
      {"time limit with STATUS ON",
       {.minutes = 0},
       false,
       "",
       {"(*** Time limit exceeded ***)\r\n\r\n"},
       Screen::kCaller,
       0},
      {"idle caller",
       {.idle_seconds = 1, .test_clock = true},
       false,
       "",
       {kTimeoutMessage},
       Screen::kCaller,
       0},
      {"no control file",
       {.control = std::nullopt, .test_clock = true},
       false,
       "",
       {kCut + "ERROR: Configuration file, /", "/lord/node1.dat, is missing!", kCut},
       Screen::kEither,
       103},
      {"STATUS MAYBE",
       {.control = ControlTextWithStatus("MAYBE"), .test_clock = true},
       false,
       "",
       {kCut + "ERROR: Invalid parameter", kCut},
       Screen::kEither,
       0},
  };
  for (const EndCase& c : cases) EndsAndRestores(c);
}

// The idle time-out on the kernel's clock, over the real line.
TEST(RealTimeKit, AnIdleCallerIsLetGoAndTheTerminalRestored) {
  EndsAndRestores(
      {"idle caller", {.idle_seconds = 1}, true, "", {kTimeoutMessage}, Screen::kCaller, 0});
}

TEST(KitTest, LostCallerEndsTheRunWithExitCodeZero) {
  enum class How { kHangUpAtPrompt, kHangUpInLine, kSigterm };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {
      {"hang-up while waiting for a command", How::kHangUpAtPrompt},
      {"hang-up in the middle of a line", How::kHangUpInLine},
      {"SIGTERM", How::kSigterm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRun run({});
    PtySession& session = run.session();
    ASSERT_TRUE(session.WaitFor(kPrompt));
    if (c.how == How::kHangUpInLine) {
      session.Send("l");
      ASSERT_TRUE(session.WaitFor("Line? "));
      session.SendKeys("ab");
    }
    if (c.how == How::kSigterm) {
      kill(session.pid(), SIGTERM);
    } else {
      session.HangUp();
    }
    EXPECT_EQ(session.WaitExit(), 0);
    const std::string seen = Seen(session, Screen::kLocal);
    EXPECT_NE(seen.find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(seen);
    if (c.how == How::kSigterm) {
      EXPECT_TRUE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
    }
  }
}

// Minutes that do not fit are cut to MAXTIME, never wrapped into a time
// limit that ends the run at once.
TEST(KitTest, HugeMinutesAreCutToMaxTime) {
  for (const char* minutes : {"4294967295", "99999999999999999999"}) {
    SCOPED_TRACE(minutes);
    KitSetup setup;
    setup.info = NodeInfoLines(kWorldCaller, 60, false);
    setup.info[4] = minutes;
    KitRun run(setup);
    run.Command("m");
    EXPECT_TRUE(run.session().WaitFor("minutes=999\r\n")) << Printable(run.session().Output());
    run.Command("k");
    run.session().Send("a");
    EXPECT_TRUE(run.session().WaitFor("key=97\r\n"));
    run.Quit();
  }
}

// A caller who stops reading cannot hold the kit in a write: it gives up
// after the idle time-out, or at once on SIGTERM, as for a lost carrier.
TEST(KitTest, ACallerWhoStopsReadingIsLetGo) {
  struct Case {
    const char* name;
    int idle_seconds;
    bool sigterm;
  };
  const Case cases[] = {
      {"idle time-out", 2, false},
      {"SIGTERM", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRun run({.idle_seconds = c.idle_seconds});
    PtySession& session = run.session();
    run.Command("b");
    if (c.sigterm) {
      ASSERT_TRUE(WaitUntilWaitingToWrite(session.pid()));
      kill(session.pid(), SIGTERM);
    }
    const std::optional<int> code = session.WaitExitWithoutReading(milliseconds(30000));
    ASSERT_TRUE(code.has_value()) << "still blocked in a write";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Plain(session).find("flooded"), std::string::npos);
    EXPECT_NE(session.Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session.Stderr());
    EXPECT_TRUE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
  }
}

// A caller lost while a screen goes out (a signal, the line gone) ends the
// run at the next key wait, never inside the step that writes: what the
// step pays for and what it buys are not cut apart.
TEST(KitTest, ACallerLostWhileAStepWritesEndsTheRunAtTheNextKeyWait) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    KitRun run({});
    PtySession& session = run.session();
    run.Command("d");
    ASSERT_TRUE(WaitUntilWaitingToWrite(session.pid()));  // the flood fills the line
    kill(session.pid(), sig);
    const std::optional<int> code = session.WaitExitWithoutReading(milliseconds(30000));
    ASSERT_TRUE(code.has_value()) << "still blocked in a write";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(Exists(run.lord_dir() + "/step.done"));
    EXPECT_NE(session.Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session.Stderr());
  }
}

// The setup program reads a key, then a line, from the local console: keys
// typed ahead in one go reach the line, with the console's editing.
TEST(KitTest, LocalKeysTypedAheadReachTheLocalLine) {
  struct Case {
    const char* name;
    std::string typed;  // in one write, after the key prompt
    std::string echo;
    std::string line;
  };
  const Case cases[] = {
      {"a key, then a line", "ahello\r", "hello", "hello"},
      {"Backspace edits the line",
       "xab\x7f"
       "c\r",
       "ab\b \bc", "ac"},
      {"control keys are not kept", "x\x01q\x1b[A\r", "q", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession session(
        {.program = KIT_DRIVER_BINARY, .args = {"--local-console"}, .working_dir = dir.path()});
    ASSERT_TRUE(session.WaitFor("Key? \r\n"));
    session.Send(c.typed);
    ASSERT_TRUE(
        session.WaitFor("key=" + std::to_string(static_cast<unsigned char>(c.typed[0])) + "\r\n"));
    const size_t from = session.Mark();
    ASSERT_TRUE(session.WaitFor("line=[" + c.line + "]\r\n")) << Printable(session.Output());
    EXPECT_EQ(Printable(session.Output().substr(from, session.Mark() - from)),
              Printable(c.echo + "\r\nline=[" + c.line + "]\r\n"));
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_TRUE(SameLineDiscipline(session.InitialModes(), session.SlaveModes()));
  }
}

}  // namespace
}  // namespace tusk::test_support

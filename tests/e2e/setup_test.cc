// The setup program of the real binary on a pseudo-terminal, started without
// arguments in a module directory beside a throw-away LORD directory: what
// the sysop sees, and what is left in tuskden.cfg and 3RDPARTY.DAT.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/plain_run.h"
#include "support/pty_session.h"
#include "terminal/text.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

// The last line of the menu. Once it has arrived the whole menu is on the screen, so a key sent
// after this wait meets the menu and not a screen before it.
constexpr char kMenuEnd[] = "(Q)uit da CONFIG, Play the BAR!\r\n";
constexpr char kEditorPrompt[] = "Pick Your Poison, or Q to Quit > \r\n";
// Each row of the editor's screen also holds "] ", as in "1] Path". This wait finds the question's
// own prompt because the screen has already been consumed up to kEditorPrompt.
constexpr char kAnswerPrompt[] = "] ";
// The second of the two lines an install writes, spelled as the file holds it, with its backtick
// codes.
constexpr char kDisplayName[] = "`0Tuskgrave's `2Bar`0!";

// The program's path as the running program reports it, and the lines it
// writes into LORD's list.
const std::string& ProgramPath() {
  // Resolved once and kept for the whole run. fs::canonical follows links and throws when the file
  // does not exist, so the binary must be built before any test asks for a path.
  static const std::string path = fs::canonical(TUSKDEN_BINARY).string();
  return path;
}
std::string ProgramDir() { return fs::path(ProgramPath()).parent_path().string(); }
// For a program /b/tuskden this gives "/b/tuskden /b /n* *". The tests compare whole lines, so
// each space counts.
std::string CommandLine() { return ProgramPath() + " " + ProgramDir() + " /n* *"; }
// The same line without "/n*", as the upgrade tests plant it: "/b/tuskden /b *".
std::string OldCommandLine() { return ProgramPath() + " " + ProgramDir() + " *"; }

// Starts the setup program and waits for its menu.
std::unique_ptr<PtySession> StartAtMenu(const SetupWorld& sysop) {
  std::unique_ptr<PtySession> session = sysop.Start();
  // EXPECT, since gtest's ASSERT macros need a function that returns void; the session is returned
  // even when the menu did not come. A start that stops for a key before the menu, as the upgrade
  // does, must use Start() itself.
  EXPECT_TRUE(session->WaitForPlain(kMenuEnd)) << Printable(session->Output());
  return session;
}

// The plain text that arrived since the previous wait, up to and
// including `text`.
std::string PlainUpTo(PtySession& session, std::string_view text) {
  // The mark is taken before the wait because a successful wait moves it on. The two marks cut the
  // raw output, and the escape sequences are stripped only after the cut, so the offsets stay
  // those of Output().
  const size_t from = session.Mark();
  if (!session.WaitForPlain(text)) {
    // The failure shows everything after the old mark, and the empty result makes the caller's
    // comparison fail too.
    ADD_FAILURE() << "no " << Printable(text) << " in "
                  << Printable(StripAnsi(session.Output().substr(from)));
    return "";
  }
  return StripAnsi(session.Output().substr(from, session.Mark() - from));
}

// A menu key whose answer ends in a pause, and the list after it.
struct MenuStep {
  const char* key;
  std::string wait;               // up to the pause
  // Left empty, the step checks only that `wait` arrives, and text before it goes unchecked.
  std::string shown;              // when given, all the plain text from the key to `wait`
  std::vector<std::string> list;  // 3RDPARTY.DAT once the menu is back
};

// Each step from the menu and back to it past the pause.
void TakeMenuSteps(PtySession& session, const SetupWorld& sysop,
                   const std::vector<MenuStep>& steps) {
  for (const MenuStep& step : steps) {
    SCOPED_TRACE(step.key);
    session.Send(step.key);
    if (step.shown.empty()) {
      // A fatal failure returns from this helper alone, so callers wrap it in
      // ASSERT_NO_FATAL_FAILURE to stop the test as well.
      ASSERT_TRUE(session.WaitForPlain(step.wait));
    } else {
      EXPECT_EQ(PlainUpTo(session, step.wait), step.shown);
    }
    session.Send(" ");
    ASSERT_TRUE(session.WaitForPlain(kMenuEnd));
    // The list is read after the menu is back, when the step's work on the file is over; reading
    // it at the pause could catch it too early.
    EXPECT_EQ(sysop.List(), step.list);
  }
}

void QuitFromMenu(PtySession& session) {
  // The menu must be waiting for a key here, since a "q" sent at a pause would merely end the
  // pause.
  session.Send("q");
  EXPECT_EQ(session.WaitExit(), 0) << Printable(session.Output());
}

// --- The menu --------------------------------------------------------------

TEST(SetupMenuEndToEnd, QuitLeavesEveryFileAsItWas) {
  SetupWorld sysop;
  sysop.Configure();
  // The module is already listed in its current form, so the start has no old entry to upgrade and
  // the menu is the first thing shown.
  sysop.WriteList({"; LORD's modules", CommandLine(), kDisplayName});
  // Taken before the program starts, so that a write during its start would show up as well as one
  // made at the menu.
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  // Start() rather than StartAtMenu(), whose wait would consume the menu; the comparison below
  // covers all text from the first byte on.
  std::unique_ptr<PtySession> session = sysop.Start();
  EXPECT_EQ(PlainUpTo(*session, kMenuEnd),
            "Tuskgrave's Bar -- The Freeware MOD for Lord!\r\n"
            "\r\n"
            "\r\n"
            "      (I)nstall Me Baby!\r\n"
            "      (G)eneral Configuration\r\n"
            "\r\n"
            "      (U)ninstall Me :(\r\n"
            "\r\n"
            "      (Q)uit da CONFIG, Play the BAR!\r\n");
  session->Send("x");  // not offered: the menu again
  EXPECT_TRUE(session->WaitForPlain(kMenuEnd));
  session->Send("Q");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

// A signal that ends the setup program while it waits for the sysop's key
// or answer still ends it as the signal does, but with the console as it
// was found: raw mode left behind would keep the sysop's shell from
// echoing.
TEST(SetupMenuEndToEnd, ASignalAtAKeyWaitPutsTheConsoleBack) {
  const struct {
    const char* name;
    int signal;
    bool in_the_editor;  // at the editor's answer, else at the menu
  } cases[] = {
      {"SIGTERM at the menu", SIGTERM, false},
      {"SIGHUP at the menu", SIGHUP, false},
      {"SIGINT at the menu", SIGINT, false},
      {"SIGTERM at an answer", SIGTERM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld sysop;
    sysop.Configure();
    // Compared after the signal to show that an answer still being typed does not reach
    // tuskden.cfg.
    const std::vector<std::string> config_before = sysop.Config();
    std::unique_ptr<PtySession> session = StartAtMenu(sysop);
    if (c.in_the_editor) {
      session->Send("g");
      ASSERT_TRUE(session->WaitForPlain(kEditorPrompt));
      session->Send("7");
      ASSERT_TRUE(session->WaitForPlain(kAnswerPrompt));
      // No Enter follows, so the signal arrives in the middle of an answer.
      session->Send("2");
    }
    // Shows that there is something to put back. Without it, the comparison of modes after the
    // exit would also pass for a program that never left the terminal's first mode.
    EXPECT_TRUE(IsRawMode(session->SlaveModes()));
    kill(session->pid(), c.signal);
    // The exit code expected for a signal is 128 plus its number: SIGTERM, 15, gives 143 and
    // SIGHUP, 1, gives 129.
    EXPECT_EQ(session->WaitExit(), 128 + c.signal) << Printable(session->Output());
    EXPECT_TRUE(SameLineDiscipline(session->InitialModes(), session->SlaveModes()));
    EXPECT_EQ(sysop.Config(), config_before);
  }
}

TEST(SetupMenuEndToEnd, InstallAndUninstallNeedAConfigurationFirst) {
  SetupWorld sysop;
  // The list exists and Configure() is not called, so the missing configuration is the one thing
  // that can stop the install.
  sysop.WriteList({"; LORD's modules"});
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  // One key in each case, to show that the menu takes both.
  for (const char* key : {"i", "U"}) {
    session->Send(key);
    EXPECT_EQ(PlainUpTo(*session, "<MORE>"),
              "\r\nNot so fast, my man!  Do the <G>eneral Config thing first!\r\n\r\n<MORE>");
    session->Send(" ");
    EXPECT_TRUE(session->WaitForPlain(kMenuEnd));
  }
  QuitFromMenu(*session);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

TEST(SetupMenuEndToEnd, WithoutATerminalItSaysSoAndFails) {
  SetupWorld sysop;
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  // An empty argument list asks for the setup program, as in the other tests, but RunPlain gives
  // it no terminal to read keys from.
  const PlainRun run = RunPlain(TUSKDEN_BINARY, {}, sysop.module);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("standard input is not one"), std::string::npos) << run.err;
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

TEST(SetupMenuEndToEnd, LordsCommandLineNeverOpensTheSetupToACaller) {
  // Configure() is left out on purpose: a run without tuskden.cfg is the one that might be tempted
  // to offer the setup.
  SetupWorld sysop;
  WriteNodeInfo(sysop.lord, "1", NodeInfoLines(kWorldCaller, 60, false));
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  // The arguments are those of CommandLine() with 1 in place of each star, and the run starts in
  // the LORD directory.
  PtySession session(PtyOptions{.program = TUSKDEN_BINARY,
                                .args = {sysop.module, "/n1", "1"},
                                .working_dir = sysop.lord,
                                .stderr_to_pipe = true});
  EXPECT_EQ(session.WaitExit(), 1);
  EXPECT_EQ(session.Output().find("Play the BAR!"), std::string::npos)
      << Printable(session.Output());
  // The message must name the module's directory, given as the first argument, and not the working
  // directory.
  EXPECT_NE(session.Stderr().find("no tuskden.cfg in " + fs::canonical(sysop.module).string()),
            std::string::npos)
      << session.Stderr();
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

// --- The configuration editor -------------------------------------------------

// What the editor showed for one answer: the question, and its screen
// after the answer.
struct Answered {
  std::string asked;
  std::string screen;
};

// Presses `key` in the editor, answers `answer` and waits for the editor's
// screen again.
Answered Answer(PtySession& session, std::string_view key, std::string_view answer) {
  // The editor must be waiting at its own prompt. The question is awaited before the answer is
  // typed, which keeps the text of the question apart from the screen that follows it.
  session.Send(key);
  Answered answered;
  answered.asked = PlainUpTo(session, kAnswerPrompt);
  // The carriage return is Enter, so an empty answer sends Enter alone.
  session.Send(std::string(answer) + "\r");
  answered.screen = PlainUpTo(session, kEditorPrompt);
  return answered;
}

std::vector<std::string> FirstRunLines(const SetupWorld& sysop) {
  return {fs::canonical(sysop.root.path()).string() + "/",
          "L*L*300",
          "L*L*L*L*300",
          "L*L*300",
          "L*L*L*L*500",
          "L*L*L*L*1000",
          "10",
          "L*L*L*L*300",
          "L*L*L*L*300",
          "L*L*300",
          "L*L*L*L*100",
          "L*L*300",
          "L*L*L*L*10",
          "L*L*L*L*3000",
          "L*L*L*L*700",
          "L*L*L*L*L*1000",
          "L*L*L*L*900",
          "L*L*L*L*1000",
          "L*L*L*L*L*10000",
          "L*L*L*L*10000",
          "L*L*L*L*10000",
          "",
          ""};
}

TEST(EditConfigurationEndToEnd, FirstRunWritesTheDefaultsAndQuitSavesLine14OnLine13) {
  SetupWorld sysop;
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  // With no tuskden.cfg in place, opening the editor is what creates it.
  session->Send("G");
  const std::string screen = PlainUpTo(*session, kEditorPrompt);
  std::vector<std::string> lines = FirstRunLines(sysop);
  bool well_formed = false;
  // Read while the editor still waits for its first key, so the defaults are on disk before any
  // answer or quit.
  EXPECT_EQ(ReadCrLfLines(sysop.config_file, &well_formed), lines);
  EXPECT_TRUE(well_formed);
  EXPECT_EQ(screen, "1] Path to LORD files         : " + lines[0] +
                        "\r\n"
                        "2] BarCoin Cost of Name Change: L*L*300\r\n"
                        "3] BarCoin Cost per Hit Point : L*L*L*L*300\r\n"
                        "4] BarCoin Cost to See Master : L*L*300\r\n"
                        "5] BarCoin Cost / Forest Fight: L*L*L*L*500\r\n"
                        "6] BarCoin Cost / User Fight  : L*L*L*L*1000\r\n"
                        "7] BarCoins per Gold Piece    : 10\r\n"
                        "8] BarCoin Cost / Defense     : L*L*L*L*300\r\n"
                        "9] BarCoin Cost / Strength    : L*L*L*L*300\r\n"
                        "0] BarCoin Cost / Charm       : L*L*300\r\n"
                        "A] BarCoin Cost to Flirt Again: L*L*L*L*100\r\n"
                        "B] BarCoins to Die            : L*L*L*L*10000\r\n"
                        "C] BarCoin Cost / Gem         : L*L*300\r\n"
                        "D] BarCoin Cost / Exp Point   : L*L*L*L*3000\r\n"
                        "E] BarCoin Cost For Sex Change: L*L*L*L*700\r\n"
                        "F] BarCoin Cost / Hear Bard   : L*L*L*L*900\r\n"
                        "G] BarCoin Cost / Class Change: L*L*L*L*L*1000\r\n"
                        "H] BarCoin Cost / Skill Point : L*L*L*L*1000\r\n"
                        "I] BarCoin Cost / Fairy       : L*L*L*L*L*10000\r\n"
                        "J] BarCoin Cost / Horse       : L*L*L*L*10000\r\n"
                        "\r\n"
                        "Pick Your Poison, or Q to Quit > \r\n");
  session->Send("Q");
  EXPECT_TRUE(session->WaitForPlain(kMenuEnd));
  lines[12] = lines[13];
  EXPECT_EQ(ReadCrLfLines(sysop.config_file, &well_formed), lines);
  EXPECT_TRUE(well_formed);
  QuitFromMenu(*session);
}

TEST(EditConfigurationEndToEnd, LordDirectoryAnswers) {
  struct Case {
    const char* answer;
    const char* stored;
  };
  // The order matters: all answers go to one session, and an answer that keeps the old path is
  // checked against the one stored before it. The "/" is appended even after a path written with
  // backslashes.
  const Case cases[] = {
      {"/srv/lord", "/srv/lord/"},               // "/" appended
      {"/srv/games/lord/", "/srv/games/lord/"},  // kept as typed
      {"", "/srv/games/lord/"},                  // Enter alone keeps the old one
      {"d:\\games\\lord\\", "d:\\games\\lord\\"},
      {"/", "d:\\games\\lord\\"},  // a lone separator keeps it too
      {"\\", "d:\\games\\lord\\"},
      {"d:\\games\\lord", "d:\\games\\lord/"},
  };
  SetupWorld sysop;
  sysop.Configure();
  sysop.WriteList({});
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  session->Send("g");
  ASSERT_TRUE(session->WaitForPlain(kEditorPrompt));
  for (const Case& c : cases) {
    const Answered answered = Answer(*session, "1", c.answer);
    EXPECT_EQ(answered.asked, "\r\nThis is the path to your LORD directory!\r\n] ") << c.answer;
    const std::string& shown = answered.screen;
    // The closing "\r\n" makes this match the whole row, so a path with something left over at its
    // end does not pass.
    EXPECT_NE(shown.find(std::string("1] Path to LORD files         : ") + c.stored + "\r\n"),
              std::string::npos)
        << "answer " << Printable(c.answer) << " in " << Printable(shown);
  }
  session->Send("q");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd));
  // After the quit the file must hold the last path, not just the screen.
  EXPECT_EQ(sysop.Config().at(0), cases[std::size(cases) - 1].stored);
  QuitFromMenu(*session);
}

TEST(EditConfigurationEndToEnd, PriceAnswersAndKeys) {
  SetupWorld sysop;
  ConfigFile config{.lord_path = sysop.lord};
  config.Line(13) = "L*13";
  WriteConfig(sysop.module, config);
  sysop.WriteList({});
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  session->Send("g");
  ASSERT_TRUE(session->WaitForPlain(kEditorPrompt));

  // Fifteen times "L*" and a "1". The answer is expected back cut to 30 characters, which drops
  // the "1" and leaves a formula that ends in "*".
  const std::string thirty_one = "L*L*L*L*L*L*L*L*L*L*L*L*L*L*L*1";  // 31 characters
  EXPECT_EQ(Answer(*session, "2", thirty_one).asked,
            "\r\nThis is the cost of changing your name in LORD in BarCoins!\r\n"
            "Use L (capital) for the player's level\r\n"
            "Use * for multiplication, / for division, + and - for add and sub!\r\n"
            "] ");
  Answer(*session, "3", "");        // kept
  Answer(*session, "a", "L+7");     // line 11, lower-case key
  Answer(*session, "b", "L*L*99");  // line 21, listed between A and C
  Answer(*session, "d", "12");      // lines 13 and 14
  // Expected in the file word for word: the editor does not check that an answer is a formula.
  Answer(*session, "j", "not a formula at all");
  Answer(*session, "f", "L*9");  // line 17, listed before G
  session->Send("z");            // not offered: the screen again
  ASSERT_TRUE(session->WaitForPlain(kEditorPrompt));
  session->Send("q");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd));

  std::vector<std::string> expected = {sysop.lord + "/"};
  for (int line = 2; line <= 21; ++line) expected.push_back(config.Line(line));
  expected.push_back(config.reserved_1);
  expected.push_back(config.reserved_2);
  expected[1] = thirty_one.substr(0, 30);
  expected[10] = "L+7";
  expected[20] = "L*L*99";
  expected[12] = expected[13] = "12";
  expected[19] = "not a formula at all";
  expected[16] = "L*9";
  EXPECT_EQ(sysop.Config(), expected);
  QuitFromMenu(*session);
}

// --- Install and uninstall -------------------------------------------------

// `count` entry lines: command lines and display names of other modules.
std::vector<std::string> OtherEntries(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Even numbers give command lines and odd ones the names under them: 0 gives
    // "/opt/lord/util0/util /n* *" and 1 gives "`2Util 1". An even count therefore makes whole
    // pairs.
    lines.push_back(i % 2 == 0 ? "/opt/lord/util" + std::to_string(i) + "/util /n* *"
                               : "`2Util " + std::to_string(i));
  }
  return lines;
}

TEST(InstallModuleEndToEnd, WhatTheInstallDoesToTheList) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    const char* shown;  // the text before the key
    bool installed;
  };
  std::vector<std::string> sixteen = OtherEntries(16);
  // Placed after two whole pairs. The list now has 18 lines but still 16 entry lines, because
  // comments and empty lines do not count towards the limit.
  sixteen.insert(sixteen.begin() + 4, {"; a comment between", ""});
  std::vector<std::string> seventeen = OtherEntries(16);
  // One entry line more than the last count that is accepted, so this case and the one above mark
  // both sides of the limit.
  seventeen.push_back("/opt/lord/odd/odd /n* *");
  // What counts as installed is the program a line runs. "/other/tuskden" counts, in lower case
  // and in another directory, while tuskden in a comment or in another program's argument does
  // not.
  const Case cases[] = {
      {"only comments",
       {"; LORD's list of modules", ";", "; the end"},
       "\r\nInstalled!\r\n<MORE>",
       true},
      {"16 entry lines, a comment and an empty line", sixteen, "\r\nInstalled!\r\n<MORE>", true},
      {"17 entry lines", seventeen,
       "You currently have too many Lord Utils installed!\r\n\r\n"
       "Please remove one (from the 3RDPARTY.DAT file in the LORD directory).\r\n",
       false},
      {"a comment mentioning the module",
       {"; TUSKDEN lives in bar/", "/x/y /n* *", "Y"},
       "\r\nInstalled!\r\n<MORE>",
       true},
      {"another module's line mentioning it",
       {"/x/y /opt/tuskden /n* *", "Y"},
       "\r\nInstalled!\r\n<MORE>",
       true},
      {"already installed in lower case",
       {"/other/tuskden /other /n* *", kDisplayName, "/x/y /n* *", "Y"},
       "You've already installed Tuskgrave's Bar!\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld sysop;
    sysop.Configure();
    sysop.WriteList(c.before);
    std::unique_ptr<PtySession> session = StartAtMenu(sysop);
    session->Send("I");
    // The equality covers all text since the key, so nothing may be shown before the expected
    // words.
    EXPECT_EQ(PlainUpTo(*session, c.shown), c.shown);
    session->Send("\r");
    EXPECT_TRUE(session->WaitForPlain(kMenuEnd));
    std::vector<std::string> expected = c.before;
    // The two new lines go to the very top, ahead of any comment, and the old lines keep their
    // order.
    if (c.installed) expected.insert(expected.begin(), {CommandLine(), kDisplayName});
    EXPECT_EQ(sysop.List(), expected);
    QuitFromMenu(*session);
  }
}

TEST(InstallModuleEndToEnd, AWrongLordDirectoryIsNotVerified) {
  SetupWorld sysop;
  // The LORD directory is configured but WriteList() is not called, so there is no 3RDPARTY.DAT to
  // find.
  sysop.Configure();
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  session->Send("i");
  EXPECT_EQ(PlainUpTo(*session, "Path NOT VERIFIED!\r\n"), "Path NOT VERIFIED!\r\n");
  const std::string looked_for = "Looked for " + sysop.lord +
                                 "/3rdparty.dat (in any letter case); G sets the LORD "
                                 "directory.\r\n";
  // Continues where the previous wait ended, so this sentence must follow the first line directly.
  EXPECT_EQ(PlainUpTo(*session, looked_for), looked_for);
  session->Send("x");
  EXPECT_TRUE(session->WaitForPlain(kMenuEnd));
  QuitFromMenu(*session);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

TEST(InstallModuleEndToEnd, AModuleDirectoryWithASpaceIsRefusedUnchanged) {
  // The program itself in "my bar", beside the LORD directory.
  TempDir root;
  const std::string lord = root.MakeSubdir("lord");
  const std::string module = root.MakeSubdir("my bar");
  // The path to install comes from where the running program lies, so the binary itself has to
  // stand in the directory with the space.
  fs::copy_file(ProgramPath(), module + "/tuskden");
  WriteConfig(module, ConfigFile{.lord_path = lord});
  WriteFile(lord + "/3RDPARTY.DAT", CrLfLines({"; modules", "/opt/lord/a/a /n* *", "`2A"}));
  const TreeSnapshot before = SnapshotTree(root.path());
  PtySession session(
      PtyOptions{.program = module + "/tuskden", .working_dir = module, .stderr_to_pipe = true});
  ASSERT_TRUE(session.WaitForPlain(kMenuEnd)) << Printable(session.Output());
  session.Send("i");
  // Broken at words within 79 columns, the directory whole on one line.
  const std::string refusal_end = "module's path.\r\n";
  const std::string refusal = PlainUpTo(session, refusal_end);
  std::string joined;
  // Takes the refusal apart at each line end and joins the lines with single spaces. An empty line
  // at the start adds nothing, while one further on would leave two spaces and fail the
  // comparison.
  for (size_t start = 0, end; (end = refusal.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = refusal.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, "Can't install from \"" + fs::canonical(module).string() +
                        "\": LORD cuts a command line at each space, so no space may "
                        "stand in the module's path.");
  // The joined text cannot show a break at the space in "my bar", since joining would put the same
  // space back. This looks in the text as it was shown, and needs the quoted path to fit within
  // the 79 columns itself.
  EXPECT_NE(refusal.find("\"" + fs::canonical(module).string() + "\":"), std::string::npos);
  session.Send(" ");
  EXPECT_TRUE(session.WaitForPlain(kMenuEnd));
  QuitFromMenu(session);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(root.path())), "");
}

TEST(InstallModuleEndToEnd, InstallUninstallInstallKeepsTheOtherLinesInOrder) {
  SetupWorld sysop;
  sysop.Configure();
  const std::vector<std::string> others = {"; modules", "/opt/lord/a/a /n* *", "`2A",
                                           "; more",    "/opt/lord/b/b /n* *", "`2B"};
  sysop.WriteList(others);
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  std::vector<std::string> installed = others;
  installed.insert(installed.begin(), {CommandLine(), kDisplayName});

  // The second "u" must leave the list alone, and the last install must give the very list the
  // first one gave.
  ASSERT_NO_FATAL_FAILURE(TakeMenuSteps(
      *session, sysop,
      {{"i", "Installed!\r\n<MORE>", "", installed},
       {"u", "<MORE>\r\n", "\r\nUninstalled!\r\n<MORE>\r\n", others},
       {"u", "<MORE>\r\n", "TUSKDEN has not been installed yet!\r\n<MORE>\r\n", others},
       {"I", "Installed!\r\n<MORE>", "", installed}}));
  QuitFromMenu(*session);
}

TEST(UninstallModuleEndToEnd, ACommentNamingTheModuleAndTheNextModuleStay) {
  SetupWorld sysop;
  sysop.Configure();
  const std::vector<std::string> others = {"; tuskden added by its setup program",
                                           "/opt/lord/other/other /n* *", "`2Other Module"};
  std::vector<std::string> before = others;
  // The comment that names the module stands right under the module's two lines, so an uninstall
  // that removed a line too many, or went by the name alone, would take it away.
  before.insert(before.begin(), {CommandLine(), kDisplayName});
  sysop.WriteList(before);
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  // After the first, only the comment is left: the module is not installed.
  ASSERT_NO_FATAL_FAILURE(TakeMenuSteps(
      *session, sysop,
      {{"u", "<MORE>\r\n", "\r\nUninstalled!\r\n<MORE>\r\n", others},
       {"u", "<MORE>\r\n", "TUSKDEN has not been installed yet!\r\n<MORE>\r\n", others}}));
  QuitFromMenu(*session);
}

TEST(UninstallModuleEndToEnd, AMissingListIsAnIoError) {
  SetupWorld sysop;
  // No list is written. Install reports this and goes back to the menu, but uninstall ends the
  // program with exit code 2 and a runtime error on standard error.
  sysop.Configure();
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  session->Send("u");
  EXPECT_EQ(session->WaitExit(), 2);
  EXPECT_NE(session->Stderr().find("Runtime error 2: "), std::string::npos) << session->Stderr();
}

// --- The upgrade of an old entry -----------------------------------------------

TEST(UpgradeOldEntryEndToEnd, WhatTheStartDoesToTheList) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;  // empty: unchanged, and nothing shown
  };
  const std::vector<std::string> around = {"; modules", "/opt/lord/a/a /n* *", "`2A"};
  // Puts the given lines after the first comment and before the other module, so each case also
  // shows that the neighbours on both sides stay.
  auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> lines = around;
    lines.insert(lines.begin() + 1, middle.begin(), middle.end());
    return lines;
  };
  // A line is upgraded when it names this program and its own directory in the old form, in any
  // letter case, and it is rewritten in the program's own spelling. Of two such lines the last is
  // changed and the first stays. The name under a line is kept, whatever it is.
  const Case cases[] = {
      {"nothing of the module", around, {}},
      {"the current form", with({CommandLine(), kDisplayName}), {}},
      {"the old form", with({OldCommandLine(), kDisplayName}), with({CommandLine(), kDisplayName})},
      {"the old form in capitals", with({terminal::UpperCaseText(OldCommandLine()), kDisplayName}),
       with({CommandLine(), kDisplayName})},
      {"the old form of another directory",
       with({ProgramPath() + " /opt/lord/elsewhere *", kDisplayName}),
       {}},
      {"the old form as a comment", with({";" + OldCommandLine(), kDisplayName}), {}},
      {"two old lines", with({OldCommandLine(), "first", OldCommandLine(), "second"}),
       with({OldCommandLine(), "first", CommandLine(), "second"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld sysop;
    sysop.Configure();
    sysop.WriteList(c.before);
    // The notice comes before the menu and waits for a key, so StartAtMenu() would wait for a menu
    // that cannot come yet.
    std::unique_ptr<PtySession> session = sysop.Start();
    if (!c.after.empty()) {
      EXPECT_EQ(PlainUpTo(*session, "Hit Enter!\r\n"),
                "Detected 0.6B format or before!\r\n"
                "\r\n"
                "Now the simply splendid programming of this EXE is happenin'!\r\n"
                "\r\n"
                "Wait just a second, and we'll update this proggy for ya!\r\n"
                "\r\n"
                "Done!... Hit Enter!\r\n");
      session->Send("x");  // any key, not only Enter
    }
    ASSERT_TRUE(session->WaitForPlain(kMenuEnd));
    if (c.after.empty()) {
      // Searches the whole output, since the wait for the menu has already moved the mark past
      // anything shown before it.
      EXPECT_EQ(StripAnsi(session->Output()).find("Detected"), std::string::npos);
    }
    EXPECT_EQ(sysop.List(), c.after.empty() ? c.before : c.after);
    QuitFromMenu(*session);
  }
}

TEST(UpgradeOldEntryEndToEnd, ALordDirectoryWithoutTheListStillReachesTheMenu) {
  SetupWorld sysop;
  // The start looks for an old entry in a list that is not there; unlike uninstall, it must go on
  // to the menu and must not create the file.
  sysop.Configure();
  const TreeSnapshot before = SnapshotTree(sysop.root.path());
  std::unique_ptr<PtySession> session = StartAtMenu(sysop);
  QuitFromMenu(*session);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(sysop.root.path())), "");
}

}  // namespace
}  // namespace tusk::test_support

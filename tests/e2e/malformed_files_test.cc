// The real program on malformed LORD and module files: a player file cut
// in the middle of a record, a short node information file, a configuration
// file full of binary junk and overlong lines, a list of modules of 500
// lines. Each gives a clear message or the program's ordinary behaviour;
// nothing crashes and nothing of the files is lost.
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

using lord::kRecordSize;
using lord::PlayerRecord;

// What a visit that only exchanges and leaves changes. The node
// information file is rewritten as it was: the minutes left are the same.
constexpr char kVisitChanges[] = "removed: lord/dorinfo1.def\nchanged: lord/player.dat\n";

// Bytes of every value but the ones that end a line or a DOS text, from a
// fixed seed.
std::string Junk(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string junk;
  while (junk.size() < size) {
    const char c = static_cast<char>(random() % 256);
    if (c != '\r' && c != '\n' && c != '\x1a') junk += c;
  }
  return junk;
}

// tuskden.cfg with the LORD directory on line 1, junk on every formula
// line (some of it thousands of bytes long) but the exchange rate's, and
// overlong junk on the two reserved lines.
std::vector<std::string> JunkConfigLines(const std::string& lord) {
  std::vector<std::string> lines = {lord + "/"};
  for (int line = 2; line <= 21; ++line) {
    lines.push_back(line == 7 ? "10" : Junk(line % 3 == 0 ? 5000 : 40, line));
  }
  lines.push_back(Junk(8000, 22));
  lines.push_back(Junk(3000, 23));
  return lines;
}

struct MalformedVisit {
  const char* label;
  // After the world's files are written.
  std::function<void(CallerWorld&)> arrange;
  // A whole visit typed once the walk's screen is up; empty: the run ends
  // before the walk, Enter is pressed until it does.
  std::string keys;
  int exit_code;
  std::vector<std::string> shown;  // plain texts, in this order
  std::string changes;
  // Further checks of the files after the run.
  std::function<void(const CallerWorld&, const TreeSnapshot& before)> check;
};

void NoMoreChecks(const CallerWorld&, const TreeSnapshot&) {}

TEST(MalformedFilesTest, VisitsOnMalformedFiles) {
  const std::string cut_tail =
      RecordFileBytes(MakePlayer("Half a record", 3, 1, 2, 3)).substr(0, 100);
  const MalformedVisit cases[] = {
      {"a player file cut in the middle of the record after the caller's",
       [&](CallerWorld& w) {
         WriteFile(w.Lord("player.dat"), ReadFile(w.Lord("player.dat")) + cut_tail);
       },
       kKeysToBar + std::string(kKeysToLeave),
       0,
       {"You get 7000 gold"},
       kVisitChanges,
       [&](const CallerWorld& w, const TreeSnapshot& before) {
         const std::string& old_file = before.at("lord/player.dat");
         const std::string new_file = ReadFile(w.Lord("player.dat"));
         ASSERT_EQ(new_file.size(), old_file.size());
         // The other whole records and the cut one are as they were.
         EXPECT_EQ(new_file.substr(0, kRecordSize), old_file.substr(0, kRecordSize));
         EXPECT_EQ(new_file.substr(2 * kRecordSize), old_file.substr(2 * kRecordSize));
         const PlayerRecord caller = RecordAt(new_file, 1);
         EXPECT_EQ(caller.Gold, 0);
         EXPECT_EQ(caller.Bank, 7000);
       }},
      {"a player file cut in the middle of the caller's record",
       [](CallerWorld& w) {
         WriteFile(w.Lord("player.dat"), ReadFile(w.Lord("player.dat")).substr(0, 400));
       },
       "",
       0,
       {"Please tell your sysop that no player named ", kWorldCaller, "player.dat!"},
       "",
       NoMoreChecks},
      {"a node information file of 3 lines",
       [](CallerWorld& w) {
         WriteNodeInfo(w.lord, "1", {w.info.begin(), w.info.begin() + 3});
       },
       // No minutes line: the time is over before the caller's name matters.
       "",
       0,
       {"(*** Time limit exceeded ***)"},
       "",
       NoMoreChecks},
      {"a node information file of 6 lines, the name the last",
       [](CallerWorld& w) {
         WriteNodeInfo(w.lord, "1", {w.info.begin(), w.info.begin() + 6});
       },
       kKeysToBar + std::string(kKeysToLeave),
       0,
       {"You get 7000 gold"},
       "removed: lord/dorinfo1.def\nchanged: lord/info.1\nchanged: lord/player.dat\n",
       [](const CallerWorld& w, const TreeSnapshot&) {
         // No port on the file: a local run, and the file comes back whole
         // with the 14 lines of the node information.
         std::vector<std::string> expected(w.info.begin(), w.info.begin() + 6);
         expected.resize(14);
         bool well_formed = false;
         EXPECT_EQ(ReadCrLfLines(w.Lord("info.1"), &well_formed), expected);
         EXPECT_TRUE(well_formed);
       }},
      {"a player file whose names hold control bytes",
       [](CallerWorld& w) {
         w.players[0].Name = "Griz\x07\x1b[5melda";
         w.players[1].Name = "Sir\x1b[2JTest";
         w.info[5] = w.players[1].Name;
         WritePlayerFile(w.lord, w.players);
         WriteNodeInfo(w.lord, "1", w.info);
       },
       // Every player offered (the caller too) and refused: the coins come back.
       kKeysToBar + std::string("ocy\rnnnl") + kKeysToLeave,
       0,
       {"Your Move, Sir.[2JTest > ", "Griz..[5melda [Y] ", "You get 7000 gold"},
       kVisitChanges,
       NoMoreChecks},
      {"a configuration file of binary junk and lines of thousands of bytes",
       [](CallerWorld& w) {
         WriteFile(w.module + "/tuskden.cfg", CrLfLines(JunkConfigLines(w.lord)));
       },
       // The black market's first counter shows four junk prices.
       kKeysToBar + std::string("bcr") + kKeysToLeave,
       0,
       {"General Warez", "(H)it points", "(C)harm", "You get 7000 gold"},
       kVisitChanges,
       NoMoreChecks},
      {"a configuration file with junk for the exchange rate",
       [](CallerWorld& w) {
         std::vector<std::string> lines = JunkConfigLines(w.lord);
         lines[6] = "\x01\xfe junk \x7f\x80";
         WriteFile(w.module + "/tuskden.cfg", CrLfLines(lines));
       },
       "",
       0,
       {"exchange rate of Tuskgrave's bar is not set up"},
       "",
       NoMoreChecks},
      {"a configuration file whose LORD directory runs to 5000 characters",
       [](CallerWorld& w) {
         std::vector<std::string> lines = JunkConfigLines(w.lord);
         lines[0] = w.lord + "/" + std::string(5000, 'x');
         WriteFile(w.module + "/tuskden.cfg", CrLfLines(lines));
       },
       "",
       3,
       {"--- stderr ---", "Runtime error 3: "},
       "",
       NoMoreChecks},
  };
  for (const MalformedVisit& c : cases) {
    SCOPED_TRACE(c.label);
    CallerWorld world;
    world.WriteFiles();
    c.arrange(world);
    const TreeSnapshot before = SnapshotTree(world.root.path());
    std::optional<int> code;
    std::string seen;
    if (c.keys.empty()) {
      PtySession session(world.Options());
      code = FinishRun(session);
      seen = Seen(session);
    } else {
      code = RunVisit(world.Options(), c.keys, &seen);
    }
    EXPECT_EQ(code, c.exit_code) << Printable(Tail(seen));
    EXPECT_TRUE(ContainsInOrder(seen, c.shown)) << Printable(Tail(seen));
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), c.changes);
    c.check(world, before);
  }
}

constexpr char kMenuEnd[] = "(Q)uit da CONFIG, Play the BAR!\r\n";

TEST(MalformedFilesTest, TheEditorCutsAJunkConfigurationToItsWidthsAndKeepsTheRest) {
  SetupWorld world;
  const std::vector<std::string> lines = JunkConfigLines(world.lord);
  WriteFile(world.config_file, CrLfLines(lines));
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd)) << Printable(Tail(Seen(*session)));
  session->Send("g");
  ASSERT_TRUE(session->WaitForPlain("Pick Your Poison, or Q to Quit > "))
      << Printable(Tail(Seen(*session)));
  session->Send("q");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd)) << Printable(Tail(Seen(*session)));
  session->Send("q");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(Tail(Seen(*session)));

  // Each line keeps what fits its width: 255 for the path, 30 for a
  // formula, 60 for a reserved line; the experience price of line 14 is
  // written on line 13 as well.
  std::vector<std::string> expected;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t width = i == 0 ? 255 : i < 21 ? 30 : 60;
    expected.push_back(lines[i == 12 ? 13 : i].substr(0, width));
  }
  bool well_formed = false;
  EXPECT_EQ(ReadCrLfLines(world.config_file, &well_formed), expected);
  EXPECT_TRUE(well_formed);
}

// 500 lines: comments (the last ones longer than any line of a DOS table) and
// `entries` two-line entries of other modules spread among them.
std::vector<std::string> LongModuleList(int entries) {
  std::vector<std::string> lines;
  const int spacing = 500 / (2 * entries);
  for (int entry = 0; entry < entries; ++entry) {
    for (int i = 0; i < spacing - 2; ++i) {
      lines.push_back("; comment " + std::to_string(lines.size()) + " of the sysop's");
    }
    lines.push_back("C:\\LORD\\MOD" + std::to_string(entry) + "\\RUNME.EXE /n* *");
    lines.push_back("`2Module number `0" + std::to_string(entry));
  }
  while (lines.size() < 500) lines.push_back(";" + std::string(300, '-'));
  return lines;
}

TEST(MalformedFilesTest, AListOf500LinesLosesNoLine) {
  SetupWorld world;
  world.Configure();
  const std::string original = CrLfLines(LongModuleList(5));
  WriteFile(world.list_file, original);
  std::unique_ptr<PtySession> session = world.Start();

  ASSERT_TRUE(session->WaitForPlain(kMenuEnd)) << Printable(Tail(Seen(*session)));
  session->Send("i");
  ASSERT_TRUE(session->WaitForPlain("Installed!\r\n<MORE>")) << Printable(Tail(Seen(*session)));
  const std::vector<std::string> installed = ReadCrLfLines(world.list_file, nullptr);
  ASSERT_EQ(installed.size(), 502u);
  EXPECT_NE(installed[0].find("tuskden"), std::string::npos) << installed[0];
  EXPECT_EQ(CrLfLines({installed.begin() + 2, installed.end()}), original);

  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd));
  session->Send("u");
  ASSERT_TRUE(session->WaitForPlain("Uninstalled!\r\n<MORE>")) << Printable(Tail(Seen(*session)));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd));
  EXPECT_EQ(ReadFile(world.list_file), original);
  session->Send("q");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(Tail(Seen(*session)));
}

TEST(MalformedFilesTest, AListOf500EntryLinesRefusesTheInstallUnchanged) {
  SetupWorld world;
  world.Configure();
  const std::string original = CrLfLines(LongModuleList(250));
  WriteFile(world.list_file, original);
  std::unique_ptr<PtySession> session = world.Start();

  ASSERT_TRUE(session->WaitForPlain(kMenuEnd)) << Printable(Tail(Seen(*session)));
  session->Send("i");
  ASSERT_TRUE(session->WaitForPlain("You currently have too many Lord Utils installed!"))
      << Printable(Tail(Seen(*session)));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kMenuEnd));
  session->Send("q");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(Tail(Seen(*session)));
  EXPECT_EQ(ReadFile(world.list_file), original);
}

}  // namespace
}  // namespace tusk::test_support

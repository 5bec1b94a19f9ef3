// Whole visits of the real program on a pseudo-terminal, in throw-away LORD
// directories: what the caller sees, and what is left in LORD's files.
#include <algorithm>
#include <cstdio>
#include <functional>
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

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

// NextScreen's result is compared with this text as a whole, so an extra or missing row fails the
// test, not just a changed word.
const std::string kWalkScreen =
    CrLfLines({
        "You stumble down the path to Tuskgrave's bar.",
        " ",
        "You see Tuskgrave himself give a bearhug to one of his waitresses and drag her",
        "upstairs.",
        " ",
        "As you straighten yourself at the front step, a woman pops out of nowhere.",
        " ",
    }) +
    kMorePrompt;

// The rate text carries both number and noun, so the caller of this function picks "10 pieces" or
// "1 piece". The affordable count is gold on hand plus bank divided by the rate and rounded down:
// 155 at a rate of 10 gives 15.
std::string ExchangeScreen(const std::string& rate_text, int affordable) {
  return CrLfLines({
             "Pssssst!  Mister!",
             " ",
             "Those gold pieces won't do you any good in Tuskgrave's bar!",
             "He'll throw you out if he sees you with any -- Turgon's gold, he says.",
             " ",
             "I'll give you one BarCoin for every " + rate_text + " of gold.",
             " ",
             "You can afford " + std::to_string(affordable) + " BarCoins.",
         }) +
         "How many you want, pal? ";
}

// The coin count is the only part that varies, so comparing this screen before and after a key
// shows whether the key cost or gave coins.
std::string MenuScreen(int coins) {
  return CrLfLines({
             "  The air in Tuskgrave's bar stinks of opium and cigars.",
             "  The whole place is incredibly crowded, you'll have to",
             "  dig your way through.",
             " ",
             "          (H)it the gambling table",
             "          (T)alk to Tuskgrave",
             "          (B)lack Market",
             "          (O)ld Witch",
             " ",
             "          (L)eave the bar",
             " ",
             "  You have " + std::to_string(coins) + " BarCoins.",
             " ",
         }) +
         kWorldMenuPrompt;
}

// The gold here is the coins still held times the rate, not the caller's whole wealth: 7 coins at
// 10 each give 70.
std::string LeaveScreen(int gold) {
  return CrLfLines({"On your way out, you stop at the exchange table.", " ",
                    "You get " + std::to_string(gold) + " gold with the exchange woman"}) +
         kMorePrompt;
}

// The record bytes outside [begin, end) ranges are the same in both.
void ExpectSameBytesExcept(std::string_view before, std::string_view after,
                           const std::vector<std::pair<size_t, size_t>>& changed) {
  // This must stop the function on a mismatch, because the loop indexes both views by the length
  // of the first and string_view does not check bounds.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // The ranges are half open: {105, 107} lets bytes 105 and 106 differ, while byte 107 is
    // compared again.
    const bool allowed = std::any_of(changed.begin(), changed.end(), [&](const auto& range) {
      return i >= range.first && i < range.second;
    });
    if (!allowed) {
      // A non-fatal check, so one run reports the offset of each byte that differs, not only the
      // first.
      EXPECT_EQ(before[i], after[i]) << "byte " << i;
    }
  }
}

// ForestFights, Gold and Bank: what a visit that only exchanges may change.
const std::vector<std::pair<size_t, size_t>> kVisitFields = {{105, 107}, {109, 117}};

// The sums to follow: 100 on hand and 55 in the bank make 155. Seven coins cost 70 and leave 85;
// leaving turns the coins back into 70, and the bank ends with 155 and the hand with 0.
TEST(VisitTest, FullVisitBanksTheGoldAndRewritesTheNodeFile) {
  PlainWorld world;
  world.WriteFiles();
  const std::string players_before = world.PlayerFile();
  // Taken after the world is written and before the program starts, so the differences found at
  // the end belong to the visit and to the node file edit made below.
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session = world.Start();

  EXPECT_EQ(NextScreen(*session, kMorePrompt), kWalkScreen);
  session->Send("\r");
  // 100 gold on hand and 55 in the bank buy 15 coins at 10 each.
  EXPECT_EQ(NextScreen(*session, "pal? "), ExchangeScreen("10 pieces", 15));
  // One coin over the limit: 16 coins would cost 160 and the caller has 155.
  session->Send("16\r");  // refused: the two lines come again, nothing else
  ASSERT_TRUE(session->WaitForPlain("pal? "));
  session->Send("7\r");
  // The mark still stands where the last wait ended, just behind the second "pal? ", which is why
  // the text cut out below begins with the echoed 7.
  const size_t after_answer = session->Mark();
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  EXPECT_EQ(StripAnsi(session->Output().substr(after_answer, session->Mark() - after_answer)),
            "7\r\n \r\n \r\nOK, mister.  You're down to 85 gold.\r\n \r\n<MORE>");
  // This searches the whole output, since the refusal came before the mark taken above.
  EXPECT_NE(StripAnsi(session->Output())
                .find("pal? 16\r\nYou can afford 15 BarCoins.\r\nHow many you want, pal? 7\r\n"),
            std::string::npos);
  session->Send("\r");

  // Read before NextScreen moves the mark on, so that the raw bytes of the menu can be cut out
  // afterwards.
  const size_t menu_start = session->Mark();
  EXPECT_EQ(NextScreen(*session, kWorldMenuPrompt), MenuScreen(7));
  // One line in exact bytes: the spaces in the colour in force, then each
  // code as an SGR sequence and nothing else.
  const std::string menu_bytes = session->Output().substr(menu_start);
  // The outer group leaves out the line breaks on both sides, so match.str(1) is the row alone.
  // Each text piece after the spaces needs at least one colour code in front of it, and no other
  // bytes may stand between them.
  const std::regex table_line(
      "\r\n( {10}(\x1b\\[[0-9;]*m)+\\((\x1b\\[[0-9;]*m)+H(\x1b\\[[0-9;]*m)+\\)"
      "(\x1b\\[[0-9;]*m)+it the gambling table)\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(menu_bytes, match, table_line)) << Printable(menu_bytes);
  // The 2 passed in is the colour already in force when the row starts; the ten spaces come before
  // the row's first code, so the row itself cannot tell their colour.
  EXPECT_EQ(DecodeColours(match.str(1), 2),
            (std::vector<ColouredText>{
                {2, "          "}, {10, "("}, {13, "H"}, {10, ")"}, {2, "it the gambling table"}}))
      << Printable(match.str(1));

  // The node file changes on disk during the visit: line 4 is the program's
  // own, every other line takes the value on disk.
  std::vector<std::string> info_on_disk = world.info;
  info_on_disk[2] = "changed on disk: three";
  info_on_disk[3] = "changed on disk: four";
  WriteNodeInfo(world.lord, "1", info_on_disk);

  session->Send("x");  // not offered: the menu again
  EXPECT_EQ(NextScreen(*session, kWorldMenuPrompt), MenuScreen(7));
  session->Send("l");
  EXPECT_EQ(NextScreen(*session, kMorePrompt), LeaveScreen(70));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const std::string players_after = world.PlayerFile();
  ASSERT_EQ(players_after.size(), players_before.size());
  // The records on either side of the caller's must keep their bytes, which catches a write at a
  // wrong offset or of a wrong length.
  EXPECT_EQ(RecordBytesAt(players_after, 0), RecordBytesAt(players_before, 0));
  EXPECT_EQ(RecordBytesAt(players_after, 2), RecordBytesAt(players_before, 2));
  const PlayerRecord caller = RecordAt(players_after, 1);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 155);
  EXPECT_EQ(caller.ForestFights, 2);
  // The fields checked above are the ones allowed to differ; this covers the rest of the record,
  // including bytes that PlayerRecord may not show.
  ExpectSameBytesExcept(RecordBytesAt(players_before, 1), RecordBytesAt(players_after, 1),
                        kVisitFields);

  bool well_formed = false;
  std::vector<std::string> expected_info = info_on_disk;
  expected_info[3] = world.info[3];
  expected_info[4] = "60";
  EXPECT_EQ(ReadCrLfLines(world.lord + "/info.1", &well_formed), expected_info);
  EXPECT_TRUE(well_formed);

  // The list is compared in full, so a leftover temporary file or a touched file elsewhere under
  // the root fails here too.
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())),
            "removed: lord/dorinfo1.def\nchanged: lord/info.1\nchanged: lord/player.dat\n");
}

// Zero gold in both places passes the cash check, and a rate of 1 is
// announced in the singular.
TEST(VisitTest, PennilessCallerAtRateOneBuysNothing) {
  PlainWorld world;
  world.config.Line(kExchangeRateLine) = "1";
  // The last argument is the caller's forest fights. One is needed to set out at all, and the walk
  // spends it, hence the 0 at the end.
  world.players[1] = MakePlayer(kWorldCaller, 5, 0, 0, 1);
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();

  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(NextScreen(*session, "pal? "), ExchangeScreen("1 piece", 0));
  session->Send("\r");  // an empty answer counts as 0
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(NextScreen(*session, kWorldMenuPrompt), MenuScreen(0));
  // The capital letter is used here and the small one in the other visits, so both are shown to
  // work.
  session->Send("L");
  EXPECT_EQ(NextScreen(*session, kMorePrompt), LeaveScreen(0));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0);

  const PlayerRecord caller = RecordAt(world.PlayerFile(), 1);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 0);
  EXPECT_EQ(caller.ForestFights, 0);
}

TEST(VisitTest, TheLastRecordWithTheCallersNameIsTheOneWritten) {
  PlainWorld world;
  // The new record goes to index 3 and shares its name with the one at index 1. Its 30 gold and
  // empty bank give figures that tell the two apart.
  world.players.push_back(MakePlayer(kWorldCaller, 9, 30, 0, 5));
  world.WriteFiles();
  const std::string players_before = world.PlayerFile();
  std::unique_ptr<PtySession> session = world.Start();

  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  // Three coins come from 30 gold at 10 each; had the record at index 1 been read, the offer would
  // be 15.
  EXPECT_EQ(NextScreen(*session, "pal? "), ExchangeScreen("10 pieces", 3));
  session->Send("3\r");
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kWorldMenuPrompt));
  session->Send("l");
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0);

  const std::string players_after = world.PlayerFile();
  // Index 1 matters most here: it bears the caller's name too and must stay as it was, even its
  // forest fights.
  for (size_t index : {0u, 1u, 2u}) {
    EXPECT_EQ(RecordBytesAt(players_after, index), RecordBytesAt(players_before, index)) << index;
  }
  const PlayerRecord caller = RecordAt(players_after, 3);
  // All 30 gold went into coins, came back at the door and was banked; the fights go from 5 to 4.
  EXPECT_EQ(caller.Bank, 30);
  EXPECT_EQ(caller.ForestFights, 4);
}

// A hang-up once the walk has taken its forest fight is no undo: the fight
// stays spent, the gold is banked, the dorinfo file goes, as on leaving.
TEST(VisitTest, HangingUpMidVisitSavesAsLeavingWould) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> go_to;
  };
  const Case cases[] = {
      {"at the coins question",
       [](PtySession& s) {
         // A fatal assertion leaves only this lambda, not the test, so the hang-up and the checks
         // in the loop still run after a failure here.
         ASSERT_TRUE(s.WaitForPlain(kMorePrompt));
         s.Send("\r");
         ASSERT_TRUE(s.WaitForPlain("pal? "));
       }},
      {"at the bar menu",
       [](PtySession& s) { ASSERT_TRUE(WalkToTheMenu(s, "5", kWorldMenuPrompt)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainWorld world;
    world.WriteFiles();
    const std::string players = world.PlayerFile();
    std::unique_ptr<PtySession> session = world.Start();
    c.go_to(*session);
    session->HangUp();
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session->Stderr());
    // Both cases expect the same file, whether or not coins were bought, because the exchange back
    // leaves the total unchanged.
    EXPECT_EQ(world.PlayerFile(), AsLeftUntouched(players, 1));
    EXPECT_FALSE(Exists(world.lord + "/dorinfo1.def"));
  }
}

// Presses Enter while the program waits for a key, so a run that pauses
// after its message still comes to an end.
std::optional<int> FinishRun(PtySession& session) {
  // The number of tries is bounded so that a program asking for keys without end cannot hang the
  // test.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (std::optional<int> code = session.TryWaitExitOrKeyWait(milliseconds(300))) return code;
    session.Send("\r");
    session.WaitForAnswer(milliseconds(300));
  }
  return session.WaitExit(milliseconds(3000));
}

// The LORD directory is made anew for each case, so its path is unknown when the table is written
// and is filled in by the loop.
constexpr char kLordToken[] = "{lord}";

TEST(VisitTest, RunsThatEndBeforeTheBarWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(PlainWorld&)> arrange;
    // Plain text on the caller's or the local screen; kLordToken stands for
    // the LORD path as the configuration gives it.
    std::vector<std::string> fragments;
    int exit_code;
    // A file of the LORD directory taken away once the world is written.
    const char* missing = nullptr;
  };
  const Case cases[] = {
      {"too tired",
       [](PlainWorld& w) { w.players[1].ForestFights = 0; },
       {"You feel too tired to make the journey.", kMorePrompt},
       0},
      {"no cash in the bank",
       [](PlainWorld& w) { w.players[1].Bank = -1; },
       {"You got no cash kid!\r\n", "<MORE>\r\n"},
       0},
      {"no cash on hand",
       [](PlainWorld& w) {
         // Only the hand is negative here. In the case before, 100 on hand outweighs the -1 in the
         // bank and the caller is still refused, so each amount counts by itself, not their sum.
         w.players[1].Gold = -1;
         w.players[1].Bank = 0;
       },
       {"You got no cash kid!\r\n", "<MORE>\r\n"},
       0},
      {"no info file",
       [](PlainWorld&) {},
       {"Please tell your sysop that {lord}info.1 does not exist!"},
       0,
       "info.1"},
      {"no node control file", [](PlainWorld&) {}, {}, 103, "node1.dat"},
      {"empty player file", [](PlainWorld& w) { w.players.clear(); }, {}, 100},
      {"no record with the caller's name in that case",
       [](PlainWorld& w) { w.players[1].Name = "sir testalot"; },
       {},
       0},
      {"exchange rate 0",
       [](PlainWorld& w) { w.config.Line(kExchangeRateLine) = "0"; },
       {"sysop"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainWorld world;
    // The arrangement changes the world in memory, so it has to come before WriteFiles puts it on
    // disk.
    c.arrange(world);
    world.WriteFiles();
    if (c.missing != nullptr) {
      // Removal has to follow WriteFiles, which would otherwise create the file again, and precede
      // the snapshot, so that it does not count as a change by the program.
      ASSERT_EQ(std::remove(world.Lord(c.missing).c_str()), 0);
    }
    const TreeSnapshot before = SnapshotTree(world.root.path());
    std::unique_ptr<PtySession> session = world.Start();
    // An empty optional is equal to no exit code, so a run that does not end fails here as well.
    EXPECT_EQ(FinishRun(*session), c.exit_code);

    // A message may reach the caller's screen or the local one, so both are joined, the caller's
    // first, which is also the order in which the fragments are looked for.
    const std::string plain =
        StripAnsi(session->Output()) + "\n--- stderr ---\n" + session->Stderr();
    // The cases are const, so the token is replaced in a copy: "{lord}info.1" becomes the LORD
    // path, a slash and "info.1". Taking the size through string_view leaves out the closing null
    // character.
    std::vector<std::string> fragments = c.fragments;
    for (std::string& fragment : fragments) {
      const size_t at = fragment.find(kLordToken);
      if (at != std::string::npos) {
        fragment.replace(at, std::string_view(kLordToken).size(), world.lord + "/");
      }
    }
    EXPECT_TRUE(ContainsInOrder(plain, fragments)) << Printable(plain);
    // The first words of the walk must be absent, which shows that the run ended before setting
    // out.
    EXPECT_EQ(plain.find("You stumble"), std::string::npos);
    EXPECT_NE(plain.find_first_not_of(" \r\n"), std::string::npos) << "no message at all";
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  }
}

TEST(VisitTest, NodeNumbersThatAreNotNumbersAreRefused) {
  // The first begins with a digit, so a parser that stops at the first bad character would take it
  // for node 1. The second would change the path if it were put into a file name such as info.1.
  for (const char* node : {"1x", "../1"}) {
    SCOPED_TRACE(node);
    PlainWorld world;
    world.WriteFiles();
    const TreeSnapshot before = SnapshotTree(world.root.path());
    PtyOptions options = world.Options();
    // The bad value goes into both places where a normal start has the node number, the /n switch
    // and the bare argument after it.
    options.args = {world.module, std::string("/n") + node, node};
    std::unique_ptr<PtySession> session = world.Start(options);
    const std::optional<int> code = FinishRun(*session);
    // The value is dereferenced on the next line, so a run without an exit code must stop the test
    // here.
    ASSERT_TRUE(code.has_value());
    EXPECT_GT(*code, 0) << Printable(session->Output()) << Printable(session->Stderr());
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  }
}

}  // namespace
}  // namespace tusk::test_support

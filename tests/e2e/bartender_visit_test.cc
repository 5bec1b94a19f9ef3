// Sitting with Tuskgrave in whole visits of the real program on a
// pseudo-terminal: the coins the drinks cost, the stories, the hit points
// swearing costs, two nodes at his table at once, and callers who hang up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

// Ends with the prompt itself, so once it matches, the question is fully out and the caller can
// type.
constexpr char kRequest[] = "waiting for your next request.\r\n] ";
constexpr char kStandUp[] = "[S]tand up and leave the table.\r\n";

// What a caller brings into the visit. The name goes into both the node's file and the player
// record, and the expected sums below start from this gold and these hit points.
struct Caller {
  int node;
  std::string name;
  int32_t gold;
  int16_t hit_points;
};

// Barak the Strong, then the callers, in the player file of `world`; every
// caller calls in remotely on a node of their own, so each pty carries only
// what that caller sees.
void Seat(VisitWorld& world, const std::vector<Caller>& callers) {
  // Barak takes record 0, so the callers follow from record 1 in the order given; the tests index
  // RecordAt by that.
  world.players = {MakePlayer("Barak the Strong", 12, 0, 99999, 0)};
  for (const Caller& caller : callers) {
    world.WriteNode(caller.node, caller.name);
    PlayerRecord record = MakePlayer(caller.name, 5, caller.gold, 0, 3);
    record.HitPoints = caller.hit_points;
    world.players.push_back(record);
  }
  // Comes after the loop, so that the player file holds Barak and all the callers before any
  // program starts.
  world.WriteFiles();
}

std::string MenuPrompt(const Caller& caller) { return "  Your Move, " + caller.name + " > "; }

// From the bar menu to Tuskgrave's first question, buying the first drink.
void SitDown(PtySession& session, char drink) {
  // Each step is the keys to send and the text that must show before the next step. A failed
  // ASSERT here returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  ASSERT_TRUE(TakeSteps(session, {{"t", kMorePrompt},
                                  {"\r", kStandUp},
                                  {"b", " BarCoins.\r\n"},
                                  {std::string(1, drink), kMorePrompt},
                                  {"\r", kRequest}}));
}

// The bar menu again, showing the coins the caller has left.
void BackAtTheMenu(PtySession& session, const Caller& caller, int coins) {
  // Matches the coins and the prompt as one text, so the number belongs to the menu the caller now
  // stands at. The waitress's own "You have" line has no indent and no such prompt after it.
  ASSERT_TRUE(session.WaitForPlain("  You have " + std::to_string(coins) + " BarCoins.\r\n \r\n" +
                                   MenuPrompt(caller)));
}

// Leaves the bar from its menu, changing the coins into `gold`, and ends
// the run.
void Leave(PtySession& session, int gold) {
  session.Send("l");
  // A coin is changed back at 10 gold, so 2 coins left are 20 here and 7 are 70.
  ASSERT_TRUE(
      session.WaitForPlain("You get " + std::to_string(gold) + " gold with the exchange woman"));
  ASSERT_TRUE(session.WaitForPlain(kMorePrompt));
  session.Send("\r");
  EXPECT_EQ(session.WaitExit(), 0) << Printable(session.Stderr());
}

// Everything from the clear screen to the coin line. The 15 on that last line fits only a caller
// who bought 15 coins and has spent none, so later rounds cannot be compared with it.
const std::string kWaitressScreen = CrLfLines({
    "",
    "Tuskgrave looks sadly at his empty beer glass.",
    "",
    "Now he's looking at you...  What will you do?",
    "",
    "[B]uy the man another beer!",
    "[S]tand up and leave the table.",
    "",
    "",
    "A good-looking waitress comes over to your table.",
    "She takes one glance at Tuskgrave, and then at you.",
    "\"Buying a drink for the boss?\"",
    "",
    "  We got...",
    "                 (P)hlegm Nog -    3 BarCoins",
    "                 (N)yte-Quill -   10 BarCoins",
    "                 (S)ake       -   25 BarCoins",
    "                 (R)ed Dawg   -   50 BarCoins",
    "                 (H)urricane  -  100 BarCoins",
    "                 (E)verClear  - 1000 BarCoins",
    "",
    "Or if you wish to leave the boss [A]lone, I understand.",
    "",
    "You have 15 BarCoins.",
});

TEST(BartenderVisit, DrinksAStoryAndTheGoldThatIsLeft) {
  const Caller caller{1, kWorldCaller, 155, 20};
  VisitWorld bar;
  Seat(bar, {caller});
  // Both the file and the tree are read after Seat and before the program starts, so they show
  // what the visit finds, the drop file included.
  const std::string players_before = bar.PlayerFile();
  const TreeSnapshot before = SnapshotTree(bar.root.path());
  std::unique_ptr<PtySession> session = bar.Start(caller.node);
  // 150 gold buys them; 5 stay on hand.
  ASSERT_TRUE(WalkToTheMenu(*session, "15", MenuPrompt(caller)));

  session->Send("T");
  EXPECT_EQ(NextScreen(*session, kMorePrompt),
            CrLfLines({"You timidly approach Tuskgrave, who is currently nursing a beer",
                       "in the corner.  He takes one last gulp, and motions for you to",
                       "take a seat."}) +
                kMorePrompt);
  session->Send("\r");
  // Uses the raw wait, because a clear screen is an escape sequence and has no plain text to wait
  // for. The mark taken after it is where the compared scene begins.
  ASSERT_TRUE(session->WaitFor(kClearScreen));
  const size_t scene = session->Mark();
  ASSERT_TRUE(session->WaitForPlain(kStandUp));
  session->Send("b");
  ASSERT_TRUE(session->WaitForPlain("You have 15 BarCoins.\r\n"));
  // Cuts the scene out of the whole output between the two marks, so the text that the waits in
  // between have already passed is compared too.
  EXPECT_EQ(StripAnsi(session->Output().substr(scene, session->Mark() - scene)), kWaitressScreen);
  session->Send("n");  // Nyte-Quill, 10
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");

  ASSERT_TRUE(session->WaitForPlain(kRequest));
  session->SendKeys("Shit!\r");
  // The typed line is echoed first, then comes the answer. This takes the hit points from 20 to 18
  // and costs no coins.
  ASSERT_TRUE(session->WaitForPlain(
      "Shit!\r\n \r\n \r\n"
      "Tuskgrave stands up and strikes you down!  You lose two hit points!\r\n<MORE>"));
  session->Send("\r");

  ASSERT_TRUE(session->WaitForPlain(kRequest));
  session->SendKeys("tell me a story\r");
  // The drink bought on sitting down does not pay for a story: asking for one leads back to the
  // empty glass and a new round.
  ASSERT_TRUE(session->WaitForPlain("I like stories too.  But first, a drink!\r\n<MORE>"));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kStandUp));
  // A capital here and a small b in the first round: the table takes either.
  session->Send("B");
  ASSERT_TRUE(session->WaitForPlain("You have 5 BarCoins.\r\n"));
  session->Send("P");  // Phlegm Nog, 3
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(
      NextScreen(*session, "Pick a story, my child: "),
      CrLfLines({"I know lots of stories!", "", "     (H)alder's Story", "     (T)he Barak Life",
                 "     (A)ragorn vs. Olodrin", "     (C)hance's Exile", ""}) +
          "Pick a story, my child: ");
  session->Send("t");
  EXPECT_EQ(
      NextScreen(*session, kMorePrompt),
      CrLfLines({"   My child, you seem interested in Barak.  Well, everyone",
                 "is.  He walked in out of the snow one winter, a book under his",
                 "arm, and he has kept his own counsel ever since.  A prince?  A",
                 "runaway monk?  Nobody knows where he comes from, and I don't know", "either."}) +
          kMorePrompt);
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kRequest));
  session->SendKeys("quit\r");
  ASSERT_NO_FATAL_FAILURE(BackAtTheMenu(*session, caller, 2));
  ASSERT_NO_FATAL_FAILURE(Leave(*session, 20));

  const std::string players_after = bar.PlayerFile();
  // Must stop the test on a difference, since the records are cut from both files at the same
  // places below.
  ASSERT_EQ(players_after.size(), players_before.size());
  EXPECT_EQ(RecordBytesAt(players_after, 0), RecordBytesAt(players_before, 0));
  const PlayerRecord after = RecordAt(players_after, 1);
  EXPECT_EQ(after.Gold, 0);
  // 155 gold less 150 for 15 coins leaves 5. The drinks cost 10 + 3 coins, so 2 come back as 20
  // gold, and 5 + 20 = 25 all ends up in the bank.
  EXPECT_EQ(after.Bank, 25);
  EXPECT_EQ(after.HitPoints, 18);
  EXPECT_EQ(after.ForestFights, 2);
  // Hit points, forest fights, gold and bank; nothing else of the record.
  const std::string_view old_record = RecordBytesAt(players_before, 1);
  const std::string_view new_record = RecordBytesAt(players_after, 1);
  for (size_t i = 0; i < kRecordSize; ++i) {
    // The ranges are half-open: bytes 78 and 79, 105 and 106, and 109 to 116, which makes two
    // 16-bit numbers and two 32-bit ones.
    const bool changes = (i >= 78 && i < 80) || (i >= 105 && i < 107) || (i >= 109 && i < 117);
    if (!changes) {
      EXPECT_EQ(old_record[i], new_record[i]) << "byte " << i;
    }
  }
  // No hand-back file is left, nor any other: only the drop file is gone.
  TreeSnapshot names_before = before;
  // The visit is expected to remove the drop file, so it is taken out of the old list before
  // comparing.
  names_before.erase("lord/dorinfo1.def");
  TreeSnapshot names_after = SnapshotTree(bar.root.path());
  // Goes through pointers so that the maps themselves are emptied, not copies. With the contents
  // cleared only the names count, since the visit rightly changes what some files hold.
  for (auto* names : {&names_before, &names_after}) {
    for (auto& [name, bytes] : *names) bytes.clear();
  }
  EXPECT_EQ(DescribeChanges(names_before, names_after), "");
}

TEST(BartenderVisit, TwoNodesAtTheTableAtOnceKeepTheirOwnCoins) {
  const Caller first{1, kWorldCaller, 150, 20};
  const Caller second{2, "Grizelda", 200, 20};
  VisitWorld bar;
  Seat(bar, {first, second});
  std::unique_ptr<PtySession> one = bar.Start(first.node);
  std::unique_ptr<PtySession> two = bar.Start(second.node);
  ASSERT_TRUE(WalkToTheMenu(*one, "15", MenuPrompt(first)));
  ASSERT_TRUE(WalkToTheMenu(*two, "20", MenuPrompt(second)));

  ASSERT_NO_FATAL_FAILURE(SitDown(*one, 'N'));  // 15 - 10
  ASSERT_NO_FATAL_FAILURE(SitDown(*two, 'P'));  // 20 - 3
  // Both lines are sent before either answer is awaited, so the two programs are at work at the
  // same time.
  one->SendKeys("hello\r");
  two->SendKeys("hello\r");
  ASSERT_TRUE(one->WaitForPlain("Greetings, Sir Testalot\r\n<MORE>"));
  ASSERT_TRUE(two->WaitForPlain("Greetings, Grizelda\r\n<MORE>"));
  one->Send("\r");
  two->Send("\r");
  ASSERT_TRUE(one->WaitForPlain(kRequest));
  ASSERT_TRUE(two->WaitForPlain(kRequest));
  // The first leaves the table while the second still sits there, then the
  // second buys another round and leaves too.
  one->SendKeys("quit\r");
  // The first program stays running at its menu while the second goes on, so both visits are still
  // open when the second buys again.
  ASSERT_NO_FATAL_FAILURE(BackAtTheMenu(*one, first, 5));
  two->SendKeys("a story\r");
  ASSERT_TRUE(two->WaitForPlain(kMorePrompt));
  two->Send("\r");
  ASSERT_TRUE(two->WaitForPlain(kStandUp));
  two->Send("b");
  ASSERT_TRUE(two->WaitForPlain("You have 17 BarCoins.\r\n"));
  two->Send("n");  // 17 - 10
  ASSERT_TRUE(two->WaitForPlain(kMorePrompt));
  two->Send("\r");
  ASSERT_TRUE(two->WaitForPlain("Pick a story, my child: "));
  // A key that names no story goes straight back to the question, but the drink stays paid: 17 -
  // 10 = 7.
  two->Send("x");  // no story
  ASSERT_TRUE(two->WaitForPlain(kRequest));
  two->SendKeys("exit\r");

  ASSERT_NO_FATAL_FAILURE(BackAtTheMenu(*two, second, 7));
  ASSERT_NO_FATAL_FAILURE(Leave(*one, 50));
  ASSERT_NO_FATAL_FAILURE(Leave(*two, 70));
  // Read after both programs have ended. A second save that wrote back an old copy of the whole
  // file would show here as the first caller's 50 missing.
  const std::string players = bar.PlayerFile();
  EXPECT_EQ(RecordAt(players, 1).Bank, 50);
  EXPECT_EQ(RecordAt(players, 2).Bank, 70);
  EXPECT_EQ(RecordAt(players, 1).Gold, 0);
  EXPECT_EQ(RecordAt(players, 2).Gold, 0);
}

// A dropped line is no undo: what was drunk is paid, and the hit points
// that swearing cost stay lost.
TEST(BartenderVisit, HangingUpAtTheTableKeepsWhatWasPaid) {
  const Caller caller{1, kWorldCaller, 155, 20};
  struct Case {
    const char* name;
    // Leads from the bar menu to the point where the line drops; the two numbers after it are what
    // the visit has cost and left by then.
    std::function<void(PtySession&)> go_to;
    int32_t coins_spent;
    int16_t hit_points;
  };
  const Case cases[] = {
      {"at the empty glass",
       [](PtySession& s) {
         ASSERT_TRUE(TakeSteps(s, {{"t", kMorePrompt}, {"\r", kStandUp}}));
       },
       0, 20},
      {"after swearing",
       [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(SitDown(s, 'P'));
         ASSERT_TRUE(
             TakeSteps(s, {{"fuck\r", "two hit points!\r\n<MORE>", true}, {"\r", kRequest}}));
       },
       3, 18},
      {"in the middle of a story",
       [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(SitDown(s, 'N'));
         // Swearing is answered before the story asked for in the same line. The next line,
         // "history", does ask for one, because it contains "story".
         ASSERT_TRUE(TakeSteps(s, {{"shit, a story\r", "two hit points!\r\n<MORE>", true},
                                   {"\r", kRequest},
                                   {"history\r", kMorePrompt, true},
                                   {"\r", kStandUp},
                                   {"bp", kMorePrompt},
                                   {"\r", "Pick a story, my child: "},
                                   {"c", "under your hat.\r\n"}}));
       },
       10 + 3, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case, since every visit changes the player file.
    VisitWorld bar;
    Seat(bar, {caller});
    const std::string players = bar.PlayerFile();
    std::unique_ptr<PtySession> session = bar.Start(caller.node);
    ASSERT_TRUE(WalkToTheMenu(*session, "15", MenuPrompt(caller)));
    // The ASSERTs inside a case return only from its lambda; this wrapper ends the test before
    // hanging up at the wrong point.
    ASSERT_NO_FATAL_FAILURE(c.go_to(*session));
    session->HangUp();
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session->Stderr());
    // Starts from the record as it was and sets only the four fields that may change, so the
    // whole-file comparison below also catches a stray write to any other byte or to Barak.
    PlayerRecord saved = RecordAt(players, 1);
    saved.ForestFights = 2;
    saved.Gold = 0;
    // Coins are bought and changed back at the same 10 gold, so only the spent ones count: 155
    // with none spent, 125 after 3, and 25 after 13.
    saved.Bank = 155 - c.coins_spent * 10;
    saved.HitPoints = c.hit_points;
    EXPECT_EQ(bar.PlayerFile(), WithRecord(players, 1, saved));
  }
}

}  // namespace
}  // namespace tusk::test_support

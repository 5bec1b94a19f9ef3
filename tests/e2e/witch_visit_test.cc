// A visit of the real program on a pseudo-terminal that goes to the old
// witch: the mail she leaves and the victim's record, on disk, as LORD will
// find them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

constexpr char kWitchMenuEnd[] = "         (L)eave!\r\n\r\n";

TEST(WitchVisitTest, CurseAndAbandonmentReachLordsFiles) {
  // A level-1 caller: the curse costs 100 BarCoins, Abandonment 500.
  PlainWorld world(WealthyCaller(), 9);
  world.dorinfo = false;
  world.WriteFiles();
  const std::string& lord = world.lord;
  const std::string player_dat = lord + "/player.dat";
  const std::string players_before = ReadFile(player_dat);
  const TreeSnapshot before = SnapshotTree(world.root.path());

  PtySession session(world.Options());
  ASSERT_TRUE(session.WaitForPlain(kMorePrompt));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForPlain("You can afford 650 BarCoins."));
  ASSERT_TRUE(session.WaitForPlain("pal? "));
  session.Send("650\r");
  ASSERT_TRUE(session.WaitForPlain(kMorePrompt));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForPlain(kWorldMenuPrompt));

  session.Send("o");
  ASSERT_TRUE(session.WaitForPlain("As you approach the Old Witch"));
  ASSERT_TRUE(session.WaitForPlain(kWitchMenuEnd));
  // The curse on Grizelda, then Abandonment on Barak, each back at her menu.
  const struct {
    const char* key;     // on her menu
    const char* yes;     // the answer to both questions
    const char* cost;    // the first question
    const char* search;  // the part of the name typed
    const char* victim;  // the second question
    const char* done;
  } spells[] = {
      {"c", "y", "This will cost 100 BarCoins.\r\nWill you do it? [Y/n] ", "griz\r",
       "Grizelda [Y] ", "That was a wicked thing... !\r\n<MORE>"},
      {"A", "Y", "This will cost 500 BarCoins.", "barak\r", "Barak the Strong [Y] ", kMorePrompt},
  };
  for (const auto& spell : spells) {
    SCOPED_TRACE(spell.key);
    session.Send(spell.key);
    ASSERT_TRUE(session.WaitForPlain(spell.cost));
    session.Send(spell.yes);
    ASSERT_TRUE(session.WaitForPlain("Partial Name? "));
    session.SendKeys(spell.search);
    ASSERT_TRUE(session.WaitForPlain(spell.victim));
    session.Send(spell.yes);
    ASSERT_TRUE(session.WaitForPlain(spell.done));
    session.Send("\r");
    ASSERT_TRUE(session.WaitForPlain(kWitchMenuEnd));
  }

  // Written at once, while the visit goes on: Barak's level, and with it
  // the caller's record as leaving now would save it (the two spells paid,
  // the 50 BarCoins left changed back, the walk's forest fight spent).
  const std::string players_mid = ReadFile(player_dat);
  EXPECT_EQ(RecordBytesAt(players_mid, 0), RecordBytesAt(players_before, 0));
  PlayerRecord paid = RecordAt(players_before, 1);
  paid.Gold = 0;
  paid.Bank = 500;
  paid.ForestFights = 2;
  EXPECT_EQ(RecordBytesAt(players_mid, 1), RecordFileBytes(paid));
  PlayerRecord barak = RecordAt(players_before, 2);
  barak.Level = 11;
  EXPECT_EQ(RecordBytesAt(players_mid, 2), RecordFileBytes(barak));
  EXPECT_FALSE(Exists(lord + "/player.daX"));

  session.Send("l");
  ASSERT_TRUE(session.WaitForPlain("  You have 50 BarCoins."));
  ASSERT_TRUE(session.WaitForPlain(kWorldMenuPrompt));
  session.Send("l");
  ASSERT_TRUE(session.WaitForPlain("You get 500 gold with the exchange woman"));
  session.Send("\r");
  EXPECT_EQ(session.WaitExit(), 0) << Printable(session.Stderr());

  EXPECT_EQ(ReadFile(lord + "/mail0.dat"),
            "\r\n"
            "`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.\r\n"
            "`#  You feel weak....\r\n"
            "`2  Rumor has it that `%Sir Testalot `2was responsible.\r\n"
            "`D-16\r\n"
            "\r\n");
  EXPECT_EQ(ReadFile(lord + "/mail2.dat"),
            "\r\n"
            "`2  You feel strangely alone... like everyone is better than you.\r\n"
            "\r\n");
  const std::string players_after = ReadFile(player_dat);
  EXPECT_EQ(RecordBytesAt(players_after, 0), RecordBytesAt(players_before, 0));
  EXPECT_EQ(RecordBytesAt(players_after, 2), RecordBytesAt(players_mid, 2));
  const PlayerRecord caller = RecordAt(players_after, 1);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 500);
  EXPECT_EQ(caller.Level, 1);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())),
            "changed: lord/player.dat\n"
            "made: lord/mail0.dat\n"
            "made: lord/mail2.dat\n");
}

}  // namespace
}  // namespace tusk::test_support

// Visits to the black market on the real program and a pseudo-terminal:
// what the caller buys reaches LORD's files at the end of the visit, and
// only then.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

constexpr char kMarketPrompt[] = "The old man looks up at you inquiringly: ";
constexpr char kExpectantly[] = "The Old Man looks at you expectantly.";

// Cheap hit points (L*2) and fairies (L*L) at level 5; the caller has 6000
// gold, 20 hit points, strength 30 and a Stick.
void StockTheMarket(PlainWorld& world) {
  world.config.Line(3) = "L*2";
  world.config.Line(19) = "L*L";
  PlayerRecord& caller = world.players[1];
  caller.Gold = 5000;
  caller.Bank = 1000;
  caller.HitPoints = 20;
  caller.Strength = 30;
  caller.WeaponNumber = 1;
  caller.WeaponName = "Stick";
}

// The Forest Specialities at level 5, up to the old man's look; the fairy's
// line while the caller has none.
std::string ForestSpecialities(bool fairy_offered) {
  std::vector<std::string> lines = {"\"Ahh... You are interested in Forest Specialities...\"",
                                    " ",
                                    "            (H)orsies       - 6250000 BarCoins",
                                    " ",
                                    "            (R)eturn to the Bar",
                                    " ",
                                    " "};
  if (fairy_offered) lines.insert(lines.begin() + 2, "            (F)airies       - 25 BarCoins");
  return CrLfLines(lines) + kExpectantly;
}

// Four hit points at 10 and a fairy at 25.
void BuyHitPointsAndAFairy(PtySession& session) {
  ASSERT_TRUE(TakeSteps(session, {{"b", kMarketPrompt},
                                  {"c", kExpectantly},
                                  {"h", "You can afford to buy 60 of 'em.\"\r\nHow Many? "},
                                  {"4\r", "Sold!\r\n<MORE>"},
                                  {"\r", kExpectantly},
                                  {"r", kWorldMenuPrompt},
                                  {"B", kMarketPrompt}}));
  session.Send("F");
  EXPECT_EQ(NextScreen(session, kExpectantly), ForestSpecialities(true));
  session.Send("F");
  ASSERT_TRUE(session.WaitForPlain("Sold!\r\n<MORE>"));
  session.Send("\r");
  // The fairy is owned now: its line is gone.
  EXPECT_EQ(NextScreen(session, kExpectantly), ForestSpecialities(false));
}

TEST(MarketVisitTest, PurchasesReachTheRecordAndTheNodeFile) {
  PlainWorld world;
  StockTheMarket(world);
  world.WriteFiles();
  const std::string players_before = world.PlayerFile();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session, "600", kWorldMenuPrompt));  // all 6000 gold

  session->Send("b");
  EXPECT_EQ(NextScreen(*session, kMarketPrompt),
            CrLfLines({"You look at the old man, but he seems too tired to say anything.",
                       "He guestures to the list on the table.  It is apparent that you",
                       "must push down one of the lumps.", " ",
                       "      [C]haracter Enhancements       [L]ooks",
                       "      [A]gain - Deja Vu              [D]ailies",
                       "      [E]xperience                   [G]ems",
                       "      [S]kills                       [F]orest Specialities",
                       "      [W]eapon Market                [N]ew Armor Market", "",
                       "                         [R]eturn to Bar", " "}) +
                kMarketPrompt);
  session->Send("r");
  ASSERT_TRUE(session->WaitForPlain(kWorldMenuPrompt));

  BuyHitPointsAndAFairy(*session);
  ASSERT_TRUE(TakeSteps(*session, {{"r", "You have 535 BarCoins."},
                                   {"", kWorldMenuPrompt},
                                   // The Sling Shot costs 150 BarCoins to ask for and is
                                   // paid in gold.
                                   {"b", kMarketPrompt},
                                   {"w", "(S)ling Shot      - 150 BarCoins"},
                                   {"", "The Old Man is twiddling his thumbs."}}));
  session->Send("s");
  const size_t trade_from = session->Mark();
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  EXPECT_EQ(StripAnsi(session->Output().substr(trade_from, session->Mark() - trade_from)),
            "\r\nYour Stick just sold for 100 gold.\r\n"
            "\r\nSling Shot is now in your possession.\r\n<MORE>");
  ASSERT_TRUE(TakeSteps(*session, {{"\r", "The Old Man is twiddling his thumbs."},
                                   {"r", "You have 535 BarCoins."},
                                   {"", kWorldMenuPrompt},
                                   {"l", "You get 5350 gold with the exchange woman"},
                                   {"", kMorePrompt}}));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const std::string players_after = world.PlayerFile();
  ASSERT_EQ(players_after.size(), players_before.size());
  EXPECT_EQ(players_after.substr(0, kRecordSize), players_before.substr(0, kRecordSize));
  EXPECT_EQ(players_after.substr(2 * kRecordSize), players_before.substr(2 * kRecordSize));

  const PlayerRecord before = RecordAt(players_before, 1);
  const PlayerRecord caller = RecordAt(players_after, 1);
  EXPECT_EQ(caller.HitPoints, 24);
  EXPECT_EQ(caller.WeaponNumber, 2);
  EXPECT_EQ(caller.WeaponName, "Sling Shot");
  EXPECT_EQ(caller.Strength, 30 - 5 + 15);
  EXPECT_EQ(caller.ForestFights, 2);
  EXPECT_EQ(caller.Gold, 0);
  // 6000 gold for 600 coins; 100 for the Stick, 1500 for the Sling Shot;
  // 535 coins back at 10.
  EXPECT_EQ(caller.Bank, 100 - 1500 + 5350);
  // Every other byte of the record is as it was.
  PlayerRecord expected = before;
  expected.HitPoints = caller.HitPoints;
  expected.WeaponNumber = caller.WeaponNumber;
  expected.WeaponName = caller.WeaponName;
  expected.Strength = caller.Strength;
  expected.ForestFights = caller.ForestFights;
  expected.Gold = caller.Gold;
  expected.Bank = caller.Bank;
  EXPECT_EQ(lord::EncodePlayerRecord(expected), lord::EncodePlayerRecord(caller));

  bool well_formed = false;
  std::vector<std::string> expected_info = world.info;
  expected_info[3] = "FAIRY YES";
  EXPECT_EQ(ReadCrLfLines(world.lord + "/info.1", &well_formed), expected_info);
  EXPECT_TRUE(well_formed);
}

// Walks in, changes `coins` BarCoins, buys the Sling Shot and walks out;
// the sale and purchase lines of the trade, as shown.
std::string TradeForASlingShot(PtySession& session, const std::string& coins,
                               const std::string& price_line) {
  EXPECT_TRUE(WalkToTheMenu(session, coins, kWorldMenuPrompt));
  EXPECT_TRUE(TakeSteps(
      session,
      {{"b", kMarketPrompt}, {"w", price_line}, {"", "The Old Man is twiddling his thumbs."}}));
  session.Send("s");
  const size_t trade_from = session.Mark();
  EXPECT_TRUE(session.WaitForPlain(kMorePrompt));
  const std::string shown =
      StripAnsi(session.Output().substr(trade_from, session.Mark() - trade_from));
  EXPECT_TRUE(TakeSteps(session, {{"\r", "The Old Man is twiddling his thumbs."},
                                  {"r", kWorldMenuPrompt},
                                  {"l", kMorePrompt}}));
  session.Send("\r");
  return shown;
}

// The world written, a visit that trades for the Sling Shot
// (TradeForASlingShot), checked to show `shown` and to end well; the
// caller's record after it.
PlayerRecord AfterTheTrade(const PlainWorld& world, const std::string& coins,
                           const std::string& price_line, const std::string& shown) {
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  EXPECT_EQ(TradeForASlingShot(*session, coins, price_line), shown);
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
  return RecordAt(world.PlayerFile(), 1);
}

TEST(MarketVisitTest, ASaleThatOverflowsTheHandPutsTheRestInTheBank) {
  // 2,100,000,000 gold on hand after the exchange; the Heirloom (number 15)
  // sells for 200,000,000 and the Sling Shot costs 1,500.
  PlainWorld world;
  StockTheMarket(world);
  PlayerRecord& caller = world.players[1];
  caller.Gold = 2'100'006'000;
  caller.Bank = 0;
  caller.WeaponNumber = 15;
  caller.WeaponName = "Heirloom";
  caller.Strength = 2000;
  const PlayerRecord after = AfterTheTrade(world, "600", "(S)ling Shot      - 150 BarCoins",
                                           "\r\nYour Heirloom just sold for 200000000 gold.\r\n"
                                           "\r\nSling Shot is now in your possession.\r\n<MORE>");
  EXPECT_EQ(int64_t{after.Gold} + after.Bank, 2'100'006'000LL + 200'000'000 - 1500);
  EXPECT_EQ(after.Bank, INT32_MAX);
  EXPECT_EQ(after.WeaponName, "Sling Shot");
}

TEST(MarketVisitTest, ASaleThatFitsNeitherOnHandNorInTheBankIsRefused) {
  PlainWorld world;
  StockTheMarket(world);
  PlayerRecord& caller = world.players[1];
  caller.Gold = INT32_MAX;
  caller.Bank = INT32_MAX;
  caller.WeaponNumber = 15;
  caller.WeaponName = "Heirloom";
  const PlayerRecord after = AfterTheTrade(
      world, "600", "(S)ling Shot      - 150 BarCoins",
      "\r\nThe old man shakes his head.  \"That won't fit in your purse or bank.\"\r\n"
      "<MORE>");
  EXPECT_EQ(after.Gold, INT32_MAX);
  EXPECT_EQ(after.Bank, INT32_MAX);
  EXPECT_EQ(after.WeaponNumber, 15);
  EXPECT_EQ(after.WeaponName, "Heirloom");
}

TEST(MarketVisitTest, AWeaponWhoseCoinPriceRoundsToZeroIsSoldForItsGold) {
  // At 2,000 gold a coin the Sling Shot (1,500 gold) shows 0 BarCoins.
  PlainWorld world;
  StockTheMarket(world);
  world.config.Line(kExchangeRateLine) = "2000";
  const PlayerRecord after = AfterTheTrade(world, "3", "(S)ling Shot      - 0 BarCoins",
                                           "\r\nYour Stick just sold for 100 gold.\r\n"
                                           "\r\nSling Shot is now in your possession.\r\n<MORE>");
  EXPECT_EQ(after.WeaponNumber, 2);
  EXPECT_EQ(after.WeaponName, "Sling Shot");
  EXPECT_EQ(after.Strength, 30 - 5 + 15);
  EXPECT_EQ(int64_t{after.Gold} + after.Bank, 6000 + 100 - 1500);
}

// A dropped line is no undo: twin visits buy the same, then one leaves
// and the other is cut off at the bar menu; both leave the same records,
// the fairy in the node file included.
TEST(MarketVisitTest, AVisitCutOffAfterItsPurchasesIsSavedAsLeavingWould) {
  auto buy = [](PlainWorld& world) {
    StockTheMarket(world);
    world.WriteFiles();
    std::unique_ptr<PtySession> session = world.Start();
    EXPECT_TRUE(WalkToTheMenu(*session, "600", kWorldMenuPrompt));
    BuyHitPointsAndAFairy(*session);
    session->Send("r");
    EXPECT_TRUE(session->WaitForPlain(kWorldMenuPrompt));
    return session;
  };
  PlainWorld left;
  std::unique_ptr<PtySession> leaving = buy(left);
  leaving->Send("l");
  ASSERT_TRUE(leaving->WaitForPlain(kMorePrompt));
  leaving->Send("\r");
  ASSERT_EQ(leaving->WaitExit(), 0);
  for (Ending ending : {Ending::kHangUp, Ending::kSighup, Ending::kSigterm}) {
    SCOPED_TRACE(NameOf(ending));
    PlainWorld cut;
    std::unique_ptr<PtySession> session = buy(cut);
    EndCall(*session, ending);
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session->Stderr());
    EXPECT_EQ(RecordsAndMail(cut.lord), RecordsAndMail(left.lord));
    EXPECT_EQ(ReadCrLfLines(cut.lord + "/info.1", nullptr).at(3), "FAIRY YES");
  }
}

}  // namespace
}  // namespace tusk::test_support

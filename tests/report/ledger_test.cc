// What the log's lines add up to: per visit, per player, for the house.
#include "report/ledger.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/errors.h"
#include "report/log_builder.h"
#include "report/report_text.h"
#include "support/lord_fixture.h"

namespace tusk::report {
namespace {

namespace ts = tusk::test_support;
using platform::Ending;
using testing::Event;
using testing::LogBuilder;
using testing::UtcZone;

constexpr size_t kLeft = static_cast<size_t>(Ending::kLeft);
constexpr size_t kCutOff = static_cast<size_t>(Ending::kCutOff);
constexpr size_t kTurnedAway = static_cast<size_t>(Ending::kTurnedAway);
constexpr size_t kError = static_cast<size_t>(Ending::kError);

Ledger Read(const std::string& text, std::string since = {}) {
  LedgerReader reader(std::move(since));
  reader.AddText(text);
  return reader.Close();
}

Endings EndingsOf(std::initializer_list<std::pair<size_t, int64_t>> counts) {
  Endings endings{};
  for (const auto& [ending, n] : counts) endings[ending] = n;
  return endings;
}

// The guide's sample visit: 650 BarCoins at 10, hit points, two spells, a
// drink, a lost game, the way out with 29 BarCoins.
void SampleVisit(LogBuilder& log, std::string_view node, std::string_view caller) {
  log.Add(node, caller, Event::kVisitStarts, {int64_t{6500}, int64_t{650}, int64_t{6500}})
      .Add(node, caller, Event::kPurchase, {int64_t{4}, "Hit points", int64_t{8}})
      .Add(node, caller, Event::kSpell, {"Curse", "Grizelda", int64_t{100}})
      .Add(node, caller, Event::kAbandonment,
           {"Abandonment", "Barak the Strong", int64_t{500}, int64_t{11}})
      .Add(node, caller, Event::kBartender, {int64_t{10}})
      .Add(node, caller, Event::kGameLost, {"Elimination", int64_t{3}, int64_t{29}})
      .Add(node, caller, Event::kChangesBack, {int64_t{29}, int64_t{290}})
      .Add(node, caller, Event::kSaved, {int64_t{290}, int64_t{0}});
}

TEST(Ledger, AVisitLeftByTheExitAddsUpItsEveryLine) {
  UtcZone utc;
  LogBuilder log;
  SampleVisit(log, "1", "Sir Testalot");
  const Ledger ledger = Read(log.text);
  EXPECT_EQ(ledger.lines_read, 8);
  EXPECT_EQ(ledger.unread_lines, 0);
  EXPECT_EQ(ledger.first_stamp, "2026-12-18 16:30:05 +0000");
  EXPECT_EQ(ledger.last_stamp, "2026-12-18 16:30:12 +0000");
  ASSERT_EQ(ledger.players.size(), 3u);
  const PlayerTally& p = ledger.players.at("Sir Testalot");
  EXPECT_EQ(p.visits, 1);
  EXPECT_EQ(p.coins_bought, 650);
  EXPECT_EQ(p.coins_changed_back, 29);
  EXPECT_EQ(p.gold, 290 - 6500);
  EXPECT_EQ(p.market_coins, 8);
  EXPECT_EQ(p.witch_coins, 600);
  EXPECT_EQ(p.bartender_coins, 10);
  EXPECT_EQ(p.spells_cast, 2);
  EXPECT_EQ(p.spells_received, 0);
  EXPECT_EQ(p.endings, EndingsOf({{kLeft, 1}}));
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_EQ(p.games.at("Elimination").games, 1);
  EXPECT_EQ(p.games.at("Elimination").won, 0);
  EXPECT_EQ(ledger.players.at("Grizelda").spells_received, 1);
  EXPECT_EQ(ledger.players.at("Grizelda").visits, 0);
  EXPECT_EQ(ledger.players.at("Barak the Strong").spells_received, 1);
  ASSERT_EQ(ledger.spells.size(), 2u);
  EXPECT_EQ(ledger.spells[1].caster, "Sir Testalot");
  EXPECT_EQ(ledger.spells[1].spell, "Abandonment");
  EXPECT_EQ(ledger.spells[1].victim, "Barak the Strong");
  EXPECT_FALSE(ledger.biggest_win.has_value());
}

// Gold won or lost is what a visit's last save wrote less the gold on hand
// at its start; a visit that saved nothing, or whose start or save is not
// in the log, changed no gold that the log can tell.
TEST(Ledger, GoldCountsOnlyTheVisitsWhoseStartAndSaveAreLogged) {
  UtcZone utc;
  LogBuilder log;
  // Cut by a hang-up and saved: the coins in hand changed back.
  log.Add("1", "Grizelda", Event::kVisitStarts, {int64_t{500}, int64_t{50}, int64_t{500}})
      .Add("1", "Grizelda", Event::kGamePaid, {"Blackjack", int64_t{10}, int64_t{60}, int64_t{100}})
      .Add("1", "Grizelda", Event::kChangesBack, {int64_t{100}, int64_t{1000}})
      .Add("1", "Grizelda", Event::kSavedAfter, {"a hang-up", int64_t{1000}, int64_t{0}});
  // Lost before the walk: nothing saved.
  log.Add("1", "Grizelda", Event::kEnds, {"hang-up"});
  // A run-time error after the exchange: nothing saved.
  log.Add("2", "Grizelda", Event::kVisitStarts, {int64_t{900}, int64_t{90}, int64_t{900}})
      .Add("2", "Grizelda", Event::kRunTimeError, {int64_t{101}, "Disk write error", "x"});
  // Killed: its start, and the next visit on the node.
  log.Add("3", "Grizelda", Event::kVisitStarts, {int64_t{70}, int64_t{7}, int64_t{70}})
      .Add("3", "Grizelda", Event::kVisitStarts, {int64_t{70}, int64_t{7}, int64_t{70}})
      .Add("3", "Grizelda", Event::kChangesBack, {int64_t{7}, int64_t{70}})
      .Add("3", "Grizelda", Event::kSaved, {int64_t{70}, int64_t{0}});
  // Too tired, and a visit still under way when the log ends.
  log.Add("4", "Grizelda", Event::kEnds, {"too tired for the walk"})
      .Add("4", "Grizelda", Event::kVisitStarts, {int64_t{10}, int64_t{1}, int64_t{10}});
  const Ledger ledger = Read(log.text);
  const PlayerTally& p = ledger.players.at("Grizelda");
  EXPECT_EQ(p.visits, 7);
  EXPECT_EQ(p.gold, 1000 - 500 + 70 - 70);
  EXPECT_EQ(p.coins_bought, 50 + 90 + 7 + 7 + 1);
  EXPECT_EQ(p.coins_changed_back, 107);
  EXPECT_EQ(
      p.endings,
      EndingsOf({{kLeft, 1}, {kCutOff, 2}, {kTurnedAway, 1}, {kError, 1}, {kNoEndLogged, 2}}));
  ASSERT_TRUE(ledger.biggest_win.has_value());
  EXPECT_EQ(ledger.biggest_win->player, "Grizelda");
  EXPECT_EQ(ledger.biggest_win->paid, 60);
  EXPECT_EQ(ledger.biggest_win->bet, 10);
}

// A spell and a name change write the caller's record as leaving would: a
// visit killed after one counts up to that save, as the record on disk does.
TEST(Ledger, AVisitKilledAfterASaveCountsUpToIt) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "Hexer", Event::kVisitStarts, {int64_t{10000}, int64_t{1000}, int64_t{10000}})
      .Add("1", "Hexer", Event::kSavedWith, {"a spell", int64_t{9000}, int64_t{0}})
      .Add("1", "Hexer", Event::kSpell, {"Curse", "Grizelda", int64_t{100}});
  log.Add("2", "Oldname", Event::kVisitStarts, {int64_t{200000}, int64_t{20000}, int64_t{200000}})
      .Add("2", "Oldname", Event::kSavedWith, {"a name change", int64_t{197000}, int64_t{0}})
      .Add("2", "Oldname", Event::kNameChange, {int64_t{1}, "Name change", int64_t{300}, "Newname"})
      // A second spell's save, then the visit's own end: the end counts.
      .Add("3", "Hexer", Event::kVisitStarts, {int64_t{9000}, int64_t{900}, int64_t{9000}})
      .Add("3", "Hexer", Event::kSavedWith, {"a spell", int64_t{8000}, int64_t{0}})
      .Add("3", "Hexer", Event::kChangesBack, {int64_t{800}, int64_t{8000}})
      .Add("3", "Hexer", Event::kSavedAfter, {"a hang-up", int64_t{16000}, int64_t{0}});
  const Ledger ledger = Read(log.text);
  EXPECT_EQ(ledger.players.at("Hexer").gold, (9000 - 10000) + (16000 - 9000));
  EXPECT_EQ(ledger.players.at("Hexer").endings, EndingsOf({{kNoEndLogged, 1}, {kCutOff, 1}}));
  EXPECT_EQ(ledger.players.at("Oldname").gold, 197000 - 200000);
}

TEST(Ledger, TheLinesOfNodesAtOnceGoToTheirOwnVisits) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "Sir Testalot", Event::kVisitStarts, {int64_t{700}, int64_t{70}, int64_t{700}})
      .Add("2", "Grizelda", Event::kVisitStarts, {int64_t{500}, int64_t{50}, int64_t{500}})
      .Add("2", "Grizelda", Event::kChangesBack, {int64_t{20}, int64_t{200}})
      .Add("1", "Sir Testalot", Event::kChangesBack, {int64_t{90}, int64_t{900}})
      .Add("1", "Sir Testalot", Event::kSaved, {int64_t{900}, int64_t{0}})
      .Add("2", "Grizelda", Event::kSaved, {int64_t{200}, int64_t{0}})
      // Another caller on node 2 without an end before: that visit was lost.
      .Add("2", "Barak", Event::kVisitStarts, {int64_t{10}, int64_t{1}, int64_t{10}})
      .Add("1", "Barak", Event::kBartender, {int64_t{1}});
  const Ledger ledger = Read(log.text);
  EXPECT_EQ(ledger.players.at("Sir Testalot").gold, 200);
  EXPECT_EQ(ledger.players.at("Grizelda").gold, -300);
  EXPECT_EQ(ledger.players.at("Barak").visits, 2);
  EXPECT_EQ(ledger.players.at("Barak").endings, EndingsOf({{kNoEndLogged, 2}}));
}

TEST(Ledger, TheHouseTakesEveryGameAndItsPayout) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "A", Event::kGamePaid, {"Blackjack", int64_t{10}, int64_t{60}, int64_t{150}})
      .Add("1", "A", Event::kGameLost, {"Blackjack", int64_t{20}, int64_t{130}})
      .Add("2", "B", Event::kGamePaidCutShort,
           {"Elimination", int64_t{5}, int64_t{35}, int64_t{35}})
      .Add("2", "B", Event::kGameLostCutShort, {"Five Card Draw", int64_t{3}, int64_t{0}})
      .Add("2", "B", Event::kGamePaid, {"Blackjack", int64_t{1}, int64_t{70}, int64_t{70}});
  const Ledger ledger = Read(log.text);
  ASSERT_EQ(ledger.house.size(), 3u);
  const GameTally& blackjack = ledger.house.at("Blackjack");
  EXPECT_EQ(blackjack.games, 3);
  EXPECT_EQ(blackjack.won, 2);
  EXPECT_EQ(blackjack.bet, 31);
  EXPECT_EQ(blackjack.paid, 130);
  EXPECT_EQ(ledger.house.at("Elimination").paid, 35);
  EXPECT_EQ(ledger.house.at("Five Card Draw").bet, 3);
  EXPECT_EQ(ledger.players.at("A").games.at("Blackjack").games, 2);
  EXPECT_EQ(ledger.players.at("B").games.at("Blackjack").won, 1);
  ASSERT_TRUE(ledger.biggest_win.has_value());
  EXPECT_EQ(ledger.biggest_win->player, "B");
  EXPECT_EQ(ledger.biggest_win->paid, 70);
}

TEST(Ledger, LinesItCannotReadAreCountedAndSkipped) {
  UtcZone utc;
  static const char kJunk[] =
      "\x7f"
      "ELF\x02\x01\0\0\x1b[2J junk\n";
  LogBuilder log;
  log.Add("1", "A", Event::kBartender, {int64_t{1}})
      .Raw("\n")
      .Raw(std::string(kJunk, sizeof kJunk - 1))
      .Raw("2026-12-18 18:00:00 +0000 node 1 \"A\": bartender: many BarCoins spent\n")
      .Add("1", "A", Event::kBartender, {int64_t{2}})
      .Raw("2026-12-18 18:00:00 +0000 node 1 \"A\": bartender: 4 BarC");
  const Ledger ledger = Read(log.text);
  EXPECT_EQ(ledger.lines_read, 2);
  EXPECT_EQ(ledger.unread_lines, 4);
  EXPECT_EQ(ledger.players.at("A").bartender_coins, 3);
}

TEST(Ledger, LinesOfAnEarlierVersionAreReadAndCounted) {
  const Ledger ledger = Read(
      "2026-12-18 18:37:54 +0000 node 1 Sir Testalot: visit starts: 100 gold on hand, 10 "
      "BarCoins bought for 100 gold\n"
      "2026-12-18 18:37:55 +0000 node 1 Sir Testalot: changes back 12 BarCoins for 120 gold\n"
      "2026-12-18 18:37:55 +0000 node 1 \"Sir Testalot\": visit ends, saved: 120 gold in the "
      "bank, 0 on hand\n");
  EXPECT_EQ(ledger.lines_read, 3);
  EXPECT_EQ(ledger.older_lines, 2);
  EXPECT_EQ(ledger.players.at("Sir Testalot").gold, 20);
  EXPECT_EQ(ledger.players.at("Sir Testalot").endings, EndingsOf({{kLeft, 1}}));
}

// Earlier versions logged a black-market item with the menu's padding
// ("Charm     "), quoted and, before that, bare: both still read.
TEST(Ledger, AnItemLoggedWithItsPaddingIsStillRead) {
  const Ledger ledger = Read(
      "2026-12-18 18:37:54 +0000 node 1 \"Sir Testalot\": black market: 2 \"Charm     \" for 8 "
      "BarCoins\n"
      "2026-12-18 18:37:55 +0000 node 1 Sir Testalot: black market: 1 Skill Change  for 7 "
      "BarCoins, class 2\n"
      "2026-12-18 18:37:56 +0000 node 1 \"Sir Testalot\": black market: 3 \"Charm\" for 12 "
      "BarCoins\n");
  EXPECT_EQ(ledger.lines_read, 3);
  EXPECT_EQ(ledger.unread_lines, 0);
  EXPECT_EQ(ledger.players.at("Sir Testalot").market_coins, 8 + 7 + 12);
}

TEST(Ledger, SinceLeavesOutTheDaysBefore) {
  UtcZone utc;
  LogBuilder log;
  SampleVisit(log, "1", "Old Timer");
  log.NextDay();
  // A visit over midnight: only its end is in the period, so no gold.
  log.Add("2", "Night Owl", Event::kVisitStarts, {int64_t{100}, int64_t{10}, int64_t{100}});
  log.NextDay();
  log.Add("2", "Night Owl", Event::kChangesBack, {int64_t{10}, int64_t{100}})
      .Add("2", "Night Owl", Event::kSaved, {int64_t{100}, int64_t{0}});
  SampleVisit(log, "1", "Sir Testalot");
  const Ledger ledger = Read(log.text, "2026-12-20");
  EXPECT_EQ(ledger.since, "2026-12-20");
  EXPECT_EQ(ledger.earlier_lines, 9);
  EXPECT_EQ(ledger.lines_read, 10);
  EXPECT_EQ(ledger.first_stamp.substr(0, 10), "2026-12-20");
  EXPECT_FALSE(ledger.players.contains("Old Timer"));
  EXPECT_EQ(ledger.players.at("Night Owl").visits, 1);
  EXPECT_EQ(ledger.players.at("Night Owl").gold, 0);
  EXPECT_EQ(ledger.players.at("Night Owl").coins_bought, 0);
  EXPECT_EQ(ledger.players.at("Sir Testalot").gold, -6210);
  EXPECT_EQ(ledger.spells.size(), 2u);
}

TEST(Ledger, AVisitBeforeTheNodeFileIsCountedApart) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "", Event::kEnds, {"turned away, no node information file"})
      .Add("2", "", Event::kRunTimeError, {int64_t{2}, "File not found", "/l/player.dat"});
  const Ledger ledger = Read(log.text);
  EXPECT_TRUE(ledger.players.empty());
  EXPECT_EQ(ledger.nameless_endings, EndingsOf({{kTurnedAway, 1}, {kError, 1}}));
}

// The rotation splits a visit over the two files; the report reads the
// older one first and goes on into the newer one.
TEST(Ledger, ReadsTheOldGenerationFirstAndGoesOnIntoTheLog) {
  UtcZone utc;
  ts::TempDir dir;
  LogBuilder old_part, new_part;
  old_part.Add("1", "A", Event::kVisitStarts, {int64_t{100}, int64_t{10}, int64_t{100}});
  new_part.when = old_part.when;
  new_part.Add("1", "A", Event::kChangesBack, {int64_t{15}, int64_t{150}})
      .Add("1", "A", Event::kSaved, {int64_t{150}, int64_t{0}});
  ts::WriteFile(dir.File("tuskden.log.1"), old_part.text);
  // Letter case as the sysop's tools left it.
  ts::WriteFile(dir.File("TUSKDEN.LOG"), new_part.text);
  const Ledger ledger = ReadLedger(::tusk::platform::PosixFiles(), dir.path(), "");
  EXPECT_EQ(ledger.lines_read, 3);
  EXPECT_EQ(ledger.players.at("A").gold, 50);
  EXPECT_EQ(ledger.players.at("A").endings, EndingsOf({{kLeft, 1}}));
  EXPECT_EQ(ts::ReadFile(dir.File("TUSKDEN.LOG")), new_part.text);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"TUSKDEN.LOG", "tuskden.log.1"}));
}

TEST(Ledger, AMissingLogIsAnErrorAMissingOldGenerationIsNot) {
  ts::TempDir dir;
  try {
    ReadLedger(::tusk::platform::PosixFiles(), dir.path(), "");
    ADD_FAILURE() << "no IoError";
  } catch (const platform::IoError& error) {
    EXPECT_EQ(error.number, platform::kFileNotFound);
    EXPECT_EQ(error.path, dir.File("tuskden.log"));
  }
  ts::WriteFile(dir.File("tuskden.log"), "");
  EXPECT_EQ(ReadLedger(::tusk::platform::PosixFiles(), dir.path(), "").lines_read, 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tuskden.log"});
}

// A junk log of the largest numbers a line may carry: every sum stops at
// the largest one, none wraps round to a loss.
TEST(Ledger, SumsOfHugeNumbersStopAtTheLargest) {
  UtcZone utc;
  LogBuilder log;
  constexpr int64_t kHuge = 999'999'999'999'999'999;  // 18 digits
  for (int i = 0; i < 12; ++i) {
    log.Add("1", "Bob", Event::kVisitStarts, {kHuge, kHuge, kHuge})
        .Add("1", "Bob", Event::kGamePaid, {"Blackjack", kHuge, kHuge, kHuge})
        .Add("1", "Bob", Event::kBartender, {kHuge})
        .Add("1", "Bob", Event::kChangesBack, {kHuge, kHuge})
        .Add("1", "Bob", Event::kSaved, {kHuge, kHuge});
  }
  const Ledger ledger = Read(log.text);
  ASSERT_EQ(ledger.unread_lines, 0);
  const PlayerTally& p = ledger.players.at("Bob");
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(p.visits, 12);
  EXPECT_EQ(p.coins_bought, kLargest);
  EXPECT_EQ(p.coins_changed_back, kLargest);
  EXPECT_EQ(p.bartender_coins, kLargest);
  EXPECT_EQ(p.gold, kLargest);  // each visit saved kHuge more than it brought
  EXPECT_EQ(p.games.at("Blackjack").bet, kLargest);
  EXPECT_EQ(ledger.house.at("Blackjack").paid, kLargest);
  EXPECT_EQ(ReportText(ledger).find("-9"), std::string::npos) << ReportText(ledger);
}

}  // namespace
}  // namespace tusk::report

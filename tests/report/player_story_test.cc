// One player's story: which lines are the player's, across name changes
// and a name another player takes later, and how each visit reads.
#include "report/player_story.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/log_builder.h"
#include "report/report_text.h"

namespace tusk::report {
namespace {

using testing::Event;
using testing::LogBuilder;
using testing::UtcZone;

// Sets only the fields the stories print or search by. Whatever isn't set here keeps its default,
// which is why the report text in the first test has "gold 0" beside the level and bank given
// here.
lord::PlayerRecord Record(std::string name, int32_t bank) {
  lord::PlayerRecord record;
  record.Name = std::move(name);
  record.Bank = bank;
  record.Level = 3;
  return record;
}

// A short visit: in with `coins`, out with them.
void Visit(LogBuilder& log, const std::string& node, const std::string& name, int64_t coins) {
  // Ten gold make one BarCoin: Visit(log, "1", "Bob", 10) logs 100 gold turned into 10 coins, 10
  // coins turned back into 100 gold, and a save with 100 in the bank. The three lines must stay in
  // this order to read as one complete visit.
  log.Add(node, name, Event::kVisitStarts, {coins * 10, coins, coins * 10})
      .Add(node, name, Event::kChangesBack, {coins, coins * 10})
      .Add(node, name, Event::kSaved, {coins * 10, int64_t{0}});
}

// Cuts the text at each line feed and leaves the line feed out. Anything after the last line feed
// is dropped without a word, so a caller sees complete lines only.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The story's entries, each as its pieces joined.
std::vector<std::string> Entries(const PlayerStory& story) {
  std::vector<std::string> entries;
  for (const StoryEntry& entry : story.entries) {
    std::string text;
    // The separator goes in only once the text has something in it, so an entry never starts with
    // " | ". Comparing joined strings lets one expected list check the order and the wording of
    // the pieces together.
    for (const std::string& piece : entry.pieces) text += (text.empty() ? "" : " | ") + piece;
    entries.push_back(text);
  }
  return entries;
}

// Lines of nodes 1 and 2 are mixed in the log on purpose, so that the story has to sort them by
// node and by player. The names differ in letter case and colour codes between the log, the
// question and the record, and must still be taken as one player.
TEST(PlayerStory, EveryLineOfAVisitInOrderAndTheSpellsCastOnThePlayer) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "Grizelda", Event::kVisitStarts, {int64_t{6500}, int64_t{650}, int64_t{6500}})
      .Add("2", "Barak", Event::kVisitStarts, {int64_t{100}, int64_t{10}, int64_t{100}})
      .Add("1", "Grizelda", Event::kPurchase, {int64_t{4}, "Charm     ", int64_t{8}})
      .Add("2", "Barak", Event::kSpell, {"Curse", "grizelda", int64_t{5}})
      .Add("1", "Grizelda", Event::kTrade, {"Bow of Thorns", int64_t{10000}, "Stick", int64_t{50}})
      .Add("1", "Grizelda", Event::kGamePaid, {"Blackjack", int64_t{10}, int64_t{25}, int64_t{647}})
      .Add("1", "Grizelda", Event::kGameLostCutShort, {"Elimination", int64_t{3}, int64_t{644}})
      // A game a dropped line left in play, played out; an earlier version's cut one.
      .Add("1", "Grizelda", Event::kGamePaidPlayedOut,
           {"Five Card Draw", int64_t{5}, int64_t{10}, int64_t{649}, "a hang-up"})
      .Add("1", "Grizelda", Event::kAbandonment,
           {"Abandonment", "Barak", int64_t{500}, int64_t{11}})
      .Add("1", "Grizelda", Event::kBartender, {int64_t{10}})
      .Add("1", "Grizelda", Event::kChangesBack, {int64_t{134}, int64_t{1340}})
      .Add("1", "Grizelda", Event::kSavedAfter, {"a hang-up", int64_t{1340}, int64_t{0}})
      // The next caller on node 2 ends Barak's visit, unlogged.
      .Add("2", "Tom", Event::kVisitStarts, {int64_t{100}, int64_t{10}, int64_t{100}})
      .Add("3", "", Event::kEnds, {"turned away, no node information file"})
      .Add("1", "GRIZELDA", Event::kEnds, {"too tired for the walk"});
  // Grizelda stands second so that the record number expected below, 2, shows that counting starts
  // at one. Her record's name has a colour code the log lacks, and the story takes the record's
  // spelling.
  const std::vector<lord::PlayerRecord> records = {Record("Barak", 1), Record("`5Grizelda", 1340)};
  const PlayerStory story = StoryOf({.older = "", .newer = log.text}, "Grizelda", "", &records);
  EXPECT_EQ(story.name, "`5Grizelda");
  // The two visits are the full one and the lone "too tired" ending, which counts without a start
  // line. Barak's curse makes a third entry but is no visit.
  EXPECT_EQ(story.visits, 2);
  EXPECT_EQ(story.spells_received, 1);
  ASSERT_TRUE(story.record);
  EXPECT_EQ(story.record_number, 2u);
  // An entry stands where its first line stood in the log: the visit comes before the curse,
  // though it was saved after it. The end of a visit is told near the front of its entry, and the
  // padding of "Charm     " is gone.
  EXPECT_EQ(Entries(story),
            (std::vector<std::string>{
                "node 1 | saved after a hang-up | as Grizelda | bought 650 BarCoins for 6500 gold"
                " | 4 Charm for 8 | Bow of Thorns for 10000 gold, Stick sold for 50 gold"
                " | Blackjack bet 10 paid 25 | Elimination bet 3 lost (cut short)"
                " | Five Card Draw bet 5 paid 10 (played out after a hang-up)"
                " | cast Abandonment on Barak for 500, now level 11 | drinks 10"
                " | changed back 134 for 1340 gold | bank 1340",
                "node 2 | Barak cast Curse on grizelda",
                "node 1 | ended: too tired for the walk | as GRIZELDA",
            }));
  const std::string text = StoryText(story);
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), kReportWidth) << line;
  // The line feeds at both ends of the sought text pin a whole line: the next piece, the BarCoins
  // bought, has to wrap onto a line of its own.
  EXPECT_NE(text.find("\n2026-12-18 16:30:05 +0000  node 1  saved after a hang-up  as Grizelda\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Visits: 2, spells cast on the player: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("`5Grizelda  level 3  gold 0  bank 1340"), std::string::npos) << text;
}

// The story runs across a name change both ways: asked by the old name or
// the new, in any case and colours. A name given up and later taken by
// another player is that player's from then on.
TEST(PlayerStory, ANameChangeIsFollowedAndAFreedNameIsAnothersLater) {
  UtcZone utc;
  LogBuilder log;
  Visit(log, "1", "Bob", 10);
  // 200 gold buy 20 coins, the new name costs 5, and the 15 left change back to 150 gold. The
  // lines after the change still carry the old name, so they must stay with this player until the
  // visit ends.
  log.Add("1", "Bob", Event::kVisitStarts, {int64_t{200}, int64_t{20}, int64_t{200}})
      .Add("1", "Bob", Event::kNameChange, {int64_t{1}, "Name Change", int64_t{5}, "`4Robin"})
      .Add("1", "Bob", Event::kChangesBack, {int64_t{15}, int64_t{150}})
      .Add("1", "Bob", Event::kSaved, {int64_t{150}, int64_t{0}});
  // Puts what follows on 2026-12-19, the day the last block of this test uses as its starting
  // date.
  log.NextDay();
  Visit(log, "2", "`4Robin", 15);
  Visit(log, "1", "Bob", 30);  // a new player who took the name
  // Node 3 has neither a start nor an end for this Bob. The line gives Robin a spell received and
  // gives the new Bob a second visit, one with no end logged.
  log.Add("3", "Bob", Event::kSpell, {"Curse", "`4robin", int64_t{5}});
  const std::vector<lord::PlayerRecord> records = {Record("`4Robin", 150), Record("Bob", 300)};
  // Neither spelling equals the record's "`4Robin" byte for byte: one lacks the colour code and
  // the capital, the other has a different colour and is all capitals.
  for (const char* asked : {"robin", "`2ROBIN"}) {
    SCOPED_TRACE(asked);
    const PlayerStory story = StoryOf({.older = "", .newer = log.text}, asked, "", &records);
    EXPECT_EQ(story.name, "`4Robin");
    // Two visits as Bob on the first day and one as Robin on the second. The spell the new Bob
    // cast is the fourth entry.
    EXPECT_EQ(story.visits, 3);
    EXPECT_EQ(story.spells_received, 1);
    ASSERT_EQ(story.name_changes.size(), 1u);
    EXPECT_EQ(story.name_changes[0].old_name, "Bob");
    ASSERT_EQ(story.entries.size(), 4u);
    EXPECT_EQ(story.entries[1].pieces.back(), "bank 150");
    EXPECT_EQ(story.entries[2].pieces[0], "node 2");
    EXPECT_EQ(story.entries[3].pieces.back(), "Bob cast Curse on `4robin");
    EXPECT_TRUE(story.record);
  }
  {
    SCOPED_TRACE("the Bob of today");
    // With the player file at hand, "bob" matches a current record, so the story is the new
    // player's and leaves out the first day, when the name was someone else's.
    const PlayerStory story = StoryOf({.older = "", .newer = log.text}, "bob", "", &records);
    EXPECT_EQ(story.name, "Bob");
    EXPECT_EQ(story.visits, 2);
    EXPECT_EQ(story.spells_received, 0);
    EXPECT_TRUE(story.name_changes.empty());
    EXPECT_EQ(Entries(story), (std::vector<std::string>{
                                  "node 1 | left | bought 30 BarCoins for 300 gold"
                                  " | changed back 30 for 300 gold | bank 300",
                                  "node 3 | no end logged | cast Curse on `4robin for 5",
                              }));
  }
  {
    SCOPED_TRACE("no player file: where the changes lead from the name asked");
    // Without records nothing tells the two Bobs apart by their present names. The change is
    // followed forward from the name asked, which gives the same three visits as asking for Robin.
    const PlayerStory story = StoryOf({.older = "", .newer = log.text}, "Bob", "", nullptr);
    EXPECT_EQ(story.name, "`4Robin");
    EXPECT_EQ(story.visits, 3);
    EXPECT_FALSE(story.record);
  }
  {
    SCOPED_TRACE("since the second day");
    // The date limits the visits to the one on the second day, but the name change of the day
    // before is still counted.
    const PlayerStory story =
        StoryOf({.older = "", .newer = log.text}, "Robin", "2026-12-19", &records);
    EXPECT_EQ(story.visits, 1);
    EXPECT_EQ(story.name_changes.size(), 1u);
    EXPECT_NE(StoryText(story).find("Visits: 1 since 2026-12-19,"), std::string::npos);
  }
}

// A visit may start in tuskden.log.1 and end in tuskden.log; a name typed
// at a UTF-8 terminal finds the log's code page 437 name.
TEST(PlayerStory, AcrossTheTwoLogsAndInTheLogsCodePage) {
  UtcZone utc;
  LogBuilder older;
  // Byte 0x81 is u with an umlaut in code page 437, and c3 bc is the same letter in UTF-8. The hex
  // escape ends at the n, which is no hex digit.
  older.Add("1", "Gr\x81n", Event::kVisitStarts, {int64_t{100}, int64_t{10}, int64_t{100}});
  LogBuilder newer;
  // The second log carries on from the first one's clock, so its lines are later than the start
  // line they belong to.
  newer.when = older.when;
  newer.Add("1", "Gr\x81n", Event::kChangesBack, {int64_t{10}, int64_t{100}})
      .Add("1", "Gr\x81n", Event::kSaved, {int64_t{100}, int64_t{0}});
  const PlayerStory story =
      StoryOf({.older = older.text, .newer = newer.text}, "Gr\xc3\xbcn", "", nullptr);
  EXPECT_EQ(story.visits, 1);
  ASSERT_EQ(story.entries.size(), 1u);
  EXPECT_EQ(story.entries[0].pieces[1], "left");
  EXPECT_EQ(story.entries[0].pieces.back(), "bank 100");
  const std::string text = StoryText(story);
  EXPECT_NE(text.find("the story of Gr\xc3\xbcn\n"), std::string::npos) << text;
  // The unsigned type matters: where char is signed, the UTF-8 bytes from 0x80 up would be
  // negative and fail the comparison with 0x20.
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n') << int{c};

  // "Gr" is only the beginning of the logged name. A name has to match as a whole, and a name
  // nobody has gives an empty story.
  const PlayerStory nobody = StoryOf({.older = older.text, .newer = newer.text}, "Gr", "", nullptr);
  EXPECT_FALSE(nobody.Found());
  EXPECT_TRUE(nobody.entries.empty());
}

}  // namespace
}  // namespace tusk::report

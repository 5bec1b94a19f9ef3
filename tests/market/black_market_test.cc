/*
 * Plays whole sessions at the market from a string of typed keys. A MarketVisit is built with the
 * keys and a BarCoin balance, a test may then change prices or the caller's record, and
 * BlackMarket runs until the keys lead back to the bar. Afterwards the screen text, the record and
 * the balance are compared with what the purchase should have done. The key string has to match
 * the prompts exactly: main-menu key, item key, a count or name ended by Enter where one is asked
 * for, one key for a MORE prompt, and r to leave.
 */
#include "market/black_market.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lord/locked_player_file.h"
#include "market/market_fixture.h"
#include "platform/files.h"
#include "support/lord_fixture.h"
#include "support/screens.h"

namespace tusk::market {
namespace {

using lord::PlayerRecord;
using prices::VisitPrices;

// The expected screen is written out in full and not built from the market's own item table, so a
// changed colour code or space there makes the comparison fail. A backtick and the character after
// it form one of LORD's colour codes.
constexpr char kMainScreen[] =
    "\f`2You look at the old man, but he seems too tired to say anything.\n"
    "`2He guestures to the list on the table.  It is apparent that you\n"
    "`2must push down one of the lumps.\n"
    " \n"
    "      `2[`5C`2]haracter Enhancements       `2[`5L`2]ooks\n"
    "      `2[`5A`2]gain - Deja Vu              `2[`5D`2]ailies\n"
    "      `2[`5E`2]xperience                   `2[`5G`2]ems\n"
    "      `2[`5S`2]kills                       `2[`5F`2]orest Specialities\n"
    "      `2[`5W`2]eapon Market                `2[`5N`2]ew Armor Market\n"
    "\n"
    "                         `2[`5R`2]eturn to Bar\n"
    " \n"
    "`2The old man looks up at you inquiringly: ";

// The prices 11, 17, 16 and 18 are the ones a fresh MarketVisit has. The text ends without a line
// break, because the next output follows directly on the prompt.
constexpr char kWarezScreen[] =
    "\f`0\"`2Ahh... You are interested in General Warez...`0\"\n"
    " \n"
    "            `0(`2H`0)`2it points `5- `%11 `#BarCoins\n"
    "            `0(`2S`0)`2trength   `5- `%17 `#BarCoins\n"
    "            `0(`2D`0)`2efense    `5- `%16 `#BarCoins\n"
    "            `0(`2C`0)`2harm      `5- `%18 `#BarCoins\n"
    " \n"
    "            `0(`2R`0)`2eturn to the Bar\n"
    " \n"
    " \n"
    "`%The Old Man looks at you expectantly.";

using test_support::kMore;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BlackMarket, MainMenuIgnoresOtherKeysAndReturnsToTheBar) {
  // The keys z, q, 1 and Enter match nothing and must not even redraw the menu: the screen appears
  // once in the output, followed by the form feed sent when r leaves.
  MarketVisit v("zq1\rr", 100);
  BlackMarket(v.visit);
  EXPECT_EQ(v.term.output, std::string(kMainScreen) + "\f");
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.visit.CoinBalance, 100);
}

TEST(BlackMarket, ACountedPurchaseScreenByScreen) {
  // c opens General Warez; x only redraws it; h buys 3 hit points; r goes
  // straight back to the bar.
  MarketVisit v("zcxh3\rkr", 100);
  BlackMarket(v.visit);
  EXPECT_FALSE(v.term.keys_ran_out);
  // The Warez screen stands there twice because x redraws it, and once more after the sale. The
  // offer is 9, since 100 / 11 rounds down to 9.
  EXPECT_EQ(v.term.output, std::string(kMainScreen) + "\f" + kWarezScreen + kWarezScreen +
                               " \n \n"
                               "`%The old man looks back at his supply.\n"
                               "`0\"`2You can afford to buy `#9`2 of 'em.`0\"\n"
                               "`%How Many? `%3\n"
                               " \n"
                               "`0Sold!\n" +
                               kMore + kWarezScreen);
  EXPECT_EQ(v.caller().HitPoints, 3);
  EXPECT_EQ(v.visit.CoinBalance, 100 - 3 * 11);
}

// Each counted item: its menu line and price, the old man's opening line, and
// two points added to its own field only.
TEST(BlackMarket, EveryCountedItem) {
  // The accessor widens its field to 64 bits, so byte, 16-bit and 32-bit fields can be compared by
  // the same code.
  struct Case {
    const char* keys;  // main-menu key, item key
    const char* line;
    size_t slot;
    const char* opening;
    int64_t (*field)(const PlayerRecord&);
  };
  const char* const supply = "`%The old man looks back at his supply.";
  const char* const at_you = "`%The old man looks back at you.";
  // The three skills share one price slot, kSkillPoint, but each adds to a field of its own. The
  // first four items have a different opening line from the rest.
  const Case cases[] = {
      {"CH", "            `0(`2H`0)`2it points `5- `%", VisitPrices::kHitPoint, supply,
       [](const PlayerRecord& r) -> int64_t { return r.HitPoints; }},
      {"CS", "            `0(`2S`0)`2trength   `5- `%", VisitPrices::kStrengthPoint, supply,
       [](const PlayerRecord& r) -> int64_t { return r.Strength; }},
      {"CD", "            `0(`2D`0)`2efense    `5- `%", VisitPrices::kDefensePoint, supply,
       [](const PlayerRecord& r) -> int64_t { return r.Defense; }},
      {"CC", "            `0(`2C`0)`2harm      `5- `%", VisitPrices::kCharmPoint, supply,
       [](const PlayerRecord& r) -> int64_t { return r.Charm; }},
      {"DF", "            `0(`2F`0)`2orest Fights `5- `%", VisitPrices::kForestFight, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.ForestFights; }},
      {"DU", "            `0(`2U`0)`2ser Fights   `5- `%", VisitPrices::kUserFight, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.UserFights; }},
      {"EE", "            `0(`2E`0)`2xperience `5- `%", VisitPrices::kExperiencePoint, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.Experience; }},
      {"GG", "            `0(`2G`0)`2ems `5- `%", VisitPrices::kGem, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.Gems; }},
      {"SD", "            `0(`2D`0)`2eathknights `5- `%", VisitPrices::kSkillPoint, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.DeathKnightSkill; }},
      {"SM", "            `0(`2M`0)`2ystical     `5- `%", VisitPrices::kSkillPoint, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.MysticalSkill; }},
      {"ST", "            `0(`2T`0)`2heiving     `5- `%", VisitPrices::kSkillPoint, at_you,
       [](const PlayerRecord& r) -> int64_t { return r.ThievingSkill; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // For the first case the keys become "CH2", Enter, k and r: two hit points, the MORE prompt,
    // and back to the bar.
    MarketVisit v(std::string(c.keys) + "2\rkr", 1000);
    // A copy and not a reference, so that it keeps the values from before the purchase while
    // BlackMarket changes the record.
    const PlayerRecord before = v.caller();
    const int32_t price = v.price(c.slot);
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output, c.line + std::to_string(price) + " `#BarCoins\n"));
    EXPECT_TRUE(Contains(v.term.output, std::string(" \n \n") + c.opening + "\n`0\"`2You can "));
    EXPECT_EQ(c.field(v.caller()), c.field(before) + 2);
    EXPECT_EQ(v.visit.CoinBalance, 1000 - 2 * price);
    // Nothing else moved: the other items' fields keep their values.
    for (const Case& other : cases) {
      // The accessor pointer also serves to tell the items apart: another pointer means another
      // item's field, which must not have moved.
      if (other.field != c.field) {
        EXPECT_EQ(other.field(v.caller()), other.field(before));
      }
    }
  }
}

TEST(BlackMarket, DeathKnightAndMysticalPointsCountTheDayOnTheMysticalByte) {
  // Death Knight and Mystical points both count on MysticalToday.
  for (const char* keys : {"SD", "SM", "ST"}) {
    SCOPED_TRACE(keys);
    // Three points are bought at once, yet the counter is expected to go from 0 to 1: it counts
    // the purchase and not the points.
    MarketVisit v(std::string(keys) + "3\rkr", 1000);
    // The counter is one byte, so adding to 255 would wrap it to 0 and the day would look unused.
    // It has to stay at 255.
    v.caller().ThievingToday = 255;  // a full counter stays full
    BlackMarket(v.visit);
    // The second key picks the skill. Only for T does MysticalToday stay at 0.
    const bool thieving = keys[1] == 'T';
    EXPECT_EQ(v.caller().MysticalToday, thieving ? 0 : 1);
    EXPECT_EQ(v.caller().ThievingToday, 255);
  }
}

TEST(BlackMarket, TheOfferAndTheCountsItRefuses) {
  // 99 BarCoins at a price of 10: 9 are offered; a count outside 1..9 or
  // one that is not a number changes nothing and shows nothing.
  for (const char* answer : {"10", "0", "-1", "3x", "", " 4 ", "$A"}) {
    SCOPED_TRACE(answer);
    // There is no key for a MORE prompt here. A refused count goes straight back to the sub-menu,
    // so the next r already leaves.
    MarketVisit v(std::string("GG") + answer + "\rr", 99);
    v.price(VisitPrices::kGem) = 10;
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output,
                         "`0\"`2You can afford to buy `#9`2 of 'em.`0\"\n"
                         "`%How Many? `%" +
                             std::string(answer) + "\n\f"));
    EXPECT_FALSE(Contains(v.term.output, "Sold!"));
    EXPECT_EQ(v.caller().Gems, 0);
    EXPECT_EQ(v.visit.CoinBalance, 99);
  }
  // The highest count on offer is accepted: 9 gems at 10 take 90 of the 99 BarCoins and leave 9.
  MarketVisit v("GG9\rkr", 99);
  v.price(VisitPrices::kGem) = 10;
  BlackMarket(v.visit);
  EXPECT_EQ(v.caller().Gems, 9);
  EXPECT_EQ(v.visit.CoinBalance, 9);
}

TEST(BlackMarket, NoCountedPurchaseWrapsAField) {
  // The arrange function sets the field close to its limit. The full value is what the field holds
  // once everything on offer has been bought.
  struct Case {
    const char* keys;
    void (*arrange)(PlayerRecord&);
    int offered;
    int64_t (*field)(const PlayerRecord&);
    int64_t full;
  };
  // The offer is the smaller of what the coins buy and the room left in the field. Strength at
  // 32760 has room for 7 up to 32767, and a skill byte at 250 has room for 5 up to 255. Forest
  // fights at -32768 have room for far more than 1000, so there the coins set the limit.
  const Case cases[] = {
      {"CS", [](PlayerRecord& r) { r.Strength = 32760; }, 7,
       [](const PlayerRecord& r) -> int64_t { return r.Strength; }, 32767},
      {"DF", [](PlayerRecord& r) { r.ForestFights = -32768; },
       1000,  // room for more than the coins
       [](const PlayerRecord& r) -> int64_t { return r.ForestFights; }, -32768 + 1000},
      {"ST", [](PlayerRecord& r) { r.ThievingSkill = 250; }, 5,
       [](const PlayerRecord& r) -> int64_t { return r.ThievingSkill; }, 255},
      {"SD", [](PlayerRecord& r) { r.DeathKnightSkill = 0; }, 255,
       [](const PlayerRecord& r) -> int64_t { return r.DeathKnightSkill; }, 255},
      {"EE", [](PlayerRecord& r) { r.Experience = INT32_MAX - 3; }, 3,
       [](const PlayerRecord& r) -> int64_t { return r.Experience; }, INT32_MAX},
      {"GG", [](PlayerRecord& r) { r.Gems = 32767; }, 0,
       [](const PlayerRecord& r) -> int64_t { return r.Gems; }, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string offer =
        "`0\"`2You can afford to buy `#" + std::to_string(c.offered) + "`2 of 'em.`0\"\n";
    // One more than offered is refused.
    MarketVisit refused(std::string(c.keys) + std::to_string(c.offered + 1) + "\rr", 1000);
    // With every price at 1, the 1000 BarCoins would pay for up to 1000 points, so in the cases
    // near the top it is the field and not the money that limits the offer.
    for (int32_t& price : refused.visit.Prices.Prices) price = 1;
    c.arrange(refused.caller());
    const PlayerRecord before = refused.caller();
    BlackMarket(refused.visit);
    EXPECT_TRUE(Contains(refused.term.output, offer));
    EXPECT_EQ(c.field(refused.caller()), c.field(before));
    EXPECT_EQ(refused.visit.CoinBalance, 1000);
    // With nothing on offer there is no valid count to type, so the second half of the check does
    // not apply.
    if (c.offered == 0) continue;
    // All that is offered fills the field to the top and no further.
    MarketVisit bought(std::string(c.keys) + std::to_string(c.offered) + "\rkr", 1000);
    for (int32_t& price : bought.visit.Prices.Prices) price = 1;
    c.arrange(bought.caller());
    BlackMarket(bought.visit);
    EXPECT_EQ(c.field(bought.caller()), c.full);
    EXPECT_EQ(bought.visit.CoinBalance, 1000 - c.offered);
  }
}

TEST(BlackMarket, EveryOneOffItem) {
  struct Case {
    const char* keys;
    const char* line;  // shown before the purchase
    size_t slot;
    const char* word;  // the old man's word after the sale
    void (*check)(MarketVisit&);
  };
  const Case cases[] = {
      {"LS", "            `!(`$S`!)`2ex Change  `5- `%", VisitPrices::kSexChange, "`0Done!",
       [](MarketVisit& v) { EXPECT_EQ(v.caller().Sex, 5); }},
      {"AF", "            `0(`2F`0)`%lirt Again      `5- `2", VisitPrices::kFlirtAgain, "`0Done!",
       [](MarketVisit& v) { EXPECT_EQ(v.caller().Flirted, 0); }},
      {"AS", "            `0(`2S`0)`%ee Master Again `5- `2", VisitPrices::kSeeMaster, "`0Done!",
       [](MarketVisit& v) { EXPECT_EQ(v.caller().MasterSeen, 0); }},
      {"AH", "            `0(`2H`0)`%ear Bard Again `5- `2", VisitPrices::kHearBard, "`0Done!",
       [](MarketVisit& v) { EXPECT_EQ(v.caller().BardHeard, 0); }},
      {"FF", "            `0(`2F`0)`%airies       `5- `%", VisitPrices::kFairy, "`0Sold!",
       [](MarketVisit& v) { EXPECT_EQ(v.visit.NodeInfo[3], "FAIRY YES"); }},
      {"FH", "            `0(`2H`0)`%orsies       `5- `%", VisitPrices::kHorse, "`0Sold!",
       [](MarketVisit& v) { EXPECT_EQ(v.caller().HasHorse, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // One-off items ask for no count, so the item key is followed directly by the k that answers
    // the MORE prompt.
    MarketVisit v(std::string(c.keys) + "kr", 100);
    const int32_t price = v.price(c.slot);
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output, c.line + std::to_string(price) + " `#BarCoins\n"));
    // Among these items only those in the F menu have the old man look back first; the others go
    // straight to the blank line and his word.
    const std::string opening = c.keys[0] == 'F' ? "`%The old man looks back at you.\n" : "";
    EXPECT_TRUE(Contains(v.term.output,
                         "expectantly. \n \n" + opening + " \n" + c.word + "\n" + kMore + "\f"));
    c.check(v);
    EXPECT_EQ(v.visit.CoinBalance, 100 - price);
  }
}

TEST(BlackMarket, OneOffItemsTheCallerCannotAfford) {
  // The name change costs 10, so 9 BarCoins are one short of it. The money is checked before a
  // name is asked for: after LN the script holds no name and no Enter, only the k for the MORE
  // prompt.
  for (const char* keys : {"LN", "LS", "AF", "FF", "FH"}) {
    SCOPED_TRACE(keys);
    MarketVisit v(std::string(keys) + "kr", 9);
    const PlayerRecord before = v.caller();
    BlackMarket(v.visit);
    EXPECT_TRUE(Contains(v.term.output, "`2You cannot afford this!\n" + std::string(kMore) + "\f"));
    EXPECT_EQ(v.visit.CoinBalance, 9);
    // Comparing the encoded records covers every field at once, so a refused purchase that touched
    // anything in the record would be noticed.
    EXPECT_EQ(lord::EncodePlayerRecord(v.caller()), lord::EncodePlayerRecord(before));
    EXPECT_EQ(v.visit.NodeInfo[3], "");
  }
}

TEST(BlackMarket, SexChangeTurnsFiveIntoZeroAndAnythingElseIntoFive) {
  // The change is not a plain swap: 1 and 255 both become 5, and a second change would then make
  // them 0 and not the old value.
  for (const auto& [sex, changed] : {std::pair{0, 5}, {5, 0}, {1, 5}, {255, 5}}) {
    MarketVisit v("LSkr", 100);
    v.caller().Sex = static_cast<uint8_t>(sex);
    BlackMarket(v.visit);
    EXPECT_EQ(v.caller().Sex, changed) << sex;
  }
}

TEST(BlackMarket, HiddenLinesStillSell) {
  // Nothing to do again: the three lines are gone, the keys still work.
  MarketVisit again("AFkSkHkr", 1000);
  again.caller().Flirted = 3;
  again.caller().MasterSeen = 0;
  again.caller().BardHeard = 1;
  BlackMarket(again.visit);
  EXPECT_FALSE(Contains(again.term.output, "lirt Again"));
  EXPECT_FALSE(Contains(again.term.output, "ee Master Again"));
  EXPECT_FALSE(Contains(again.term.output, "ear Bard Again"));
  // With all three lines left out, only blank lines stand between the greeting and the return
  // line.
  EXPECT_TRUE(
      Contains(again.term.output, "again...`0\"\n \n \n            `!(`$R`!)`%eturn to the Bar\n"));
  EXPECT_EQ(again.caller().Flirted, 0);
  // MasterSeen was 0 already, so this purchase changes nothing in the record, but it is still sold
  // and its 12 BarCoins are still charged. With 19 and 24 for the others, 945 remain.
  EXPECT_EQ(again.caller().MasterSeen, 0);
  EXPECT_EQ(again.caller().BardHeard, 0);
  EXPECT_EQ(again.visit.CoinBalance, 1000 - 19 - 12 - 24);

  // A fairy already owned: the line is hidden, and F sells another.
  MarketVisit fairy("FFkr", 100);
  fairy.visit.NodeInfo[3] = "FAIRY YES";
  BlackMarket(fairy.visit);
  EXPECT_FALSE(Contains(fairy.term.output, "airies"));
  // The second fairy costs the full 26 although the flag cannot change any further.
  EXPECT_EQ(fairy.visit.CoinBalance, 100 - 26);
  EXPECT_EQ(fairy.visit.NodeInfo[3], "FAIRY YES");
}

TEST(BlackMarket, OwnedThingsLeaveTheMenuOnceBought) {
  MarketVisit v("FHkFkr", 100);
  // The comparison with the flag is exact, down to the case of its letters. The purchase of a
  // fairy then replaces this text, which is what takes the line off the menu.
  v.visit.NodeInfo[3] = "FAIRY yes";  // not exactly the flag: offered
  BlackMarket(v.visit);
  const std::string& out = v.term.output;
  const std::string horse = "orsies       `5- `%27 `#BarCoins";
  const std::string fairy = "airies       `5- `%26 `#BarCoins";
  const size_t first_sale = out.find("Sold!");
  // Were there no sale at all, first_sale + 1 would wrap to 0 and this search would fail too, so
  // the one assertion below covers both. It has to stop the test, because substr throws on a start
  // past the end.
  const size_t second_sale = out.find("Sold!", first_sale + 1);
  ASSERT_NE(second_sale, std::string::npos);
  // The two sales cut the output into three parts. Horse and fairy are both on offer before the
  // first, only the fairy between them, and neither after the second.
  EXPECT_TRUE(Contains(out.substr(0, first_sale), horse));
  EXPECT_TRUE(Contains(out.substr(0, first_sale), fairy));
  EXPECT_FALSE(Contains(out.substr(first_sale), horse));
  EXPECT_TRUE(Contains(out.substr(first_sale, second_sale - first_sale), fairy));
  EXPECT_FALSE(Contains(out.substr(second_sale), fairy));
  EXPECT_EQ(v.visit.CoinBalance, 100 - 27 - 26);
}

TEST(BlackMarket, NameChange) {
  struct Case {
    std::string typed;
    std::string name;
  };
  // A name is cut to 20 characters, and the dots that stand for control keys count towards them:
  // three dots leave room for 17 digits. An empty name is accepted and costs the same 10 BarCoins.
  const Case cases[] = {
      {"Lord `4Red", "Lord `4Red"},  // LORD's colour codes stay
      {"", ""},
      {"Twentyfive characters!!!", "Twentyfive character"},
      // No control bytes, so a name cannot send terminal commands: the line
      // input keeps a "." for each key it echoes as one, and a Tab is left out.
      {"Evil\x1b[2J\x07Name\x7f\tX", "Evil.[2J.Name.X"},
      {std::string("\x01\x02\x03", 3) + "123456789012345678901234", "...12345678901234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The Enter ends the name and the k after it answers the MORE prompt, so neither may become
    // part of the name.
    MarketVisit v("LN" + c.typed + "\rkr", 100);
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_EQ(v.caller().Name, c.name);
    EXPECT_EQ(v.visit.CoinBalance, 90);
    EXPECT_TRUE(Contains(v.term.output,
                         "expectantly. \n \n \n"
                         "`2What would you like to change it to? `%"));
    EXPECT_TRUE(Contains(v.term.output, "\n \n`0Done!\n" + std::string(kMore) + "\f"));
  }
  // Called directly, NewLordName drops control bytes instead of turning them into dots, and it
  // keeps bytes from 0x80 up. The literal is split because a hex escape takes in all the hex
  // digits after it: the d and the e would otherwise become part of the numbers.
  EXPECT_EQ(NewLordName("a\nb\rc\x1f"
                        "d\x7f"
                        "e\x80"),
            "abcde\x80");
}

// The new name is on disk at once, checked against the player file as it
// stands then: a name another node gave its caller since the start is
// taken.
TEST(BlackMarket, ANameChangeIsWrittenToThePlayerFileUnderItsLock) {
  MarketVisit v("LNZed\rkr", 100);
  BlackMarket(v.visit);
  EXPECT_EQ(v.caller().Name, "Zed");
  EXPECT_EQ(v.visit.CoinBalance, 90);
  const std::string path = lord::PlayerFileName(v.visit.Config.LordPath);
  // The caller's record is the first in the file, hence index 0.
  EXPECT_EQ(test_support::RecordAt(test_support::ReadFile(path), 0).Name, "Zed");

  MarketVisit taken("LNZed\rkr", 100);
  // The file is rewritten after the visit was set up, so it is the only place where this second
  // Zed was added. The refusal shows that the file is read again when the name is chosen.
  taken.lord_dir.WritePlayerFile({taken.caller(), test_support::NamedCaller("Zed")});
  BlackMarket(taken.visit);
  EXPECT_EQ(taken.caller().Name, test_support::kDemoCaller);
  // A refused name costs nothing.
  EXPECT_EQ(taken.visit.CoinBalance, 100);
  EXPECT_TRUE(Contains(taken.term.output, "Somebody already goes by that name."));
}

// A player file gone since the visit read it (a sysop's restore, another
// program's rewrite): nothing is written, and the names the visit read at
// its start are the ones a new name is checked against.
TEST(BlackMarket, ANameChangeAfterThePlayerFileVanishedGoesByTheNamesReadAtTheStart) {
  MarketVisit v("LNZed\rkr", 100);
  v.lord_dir.RemovePlayerFile();
  BlackMarket(v.visit);
  EXPECT_EQ(v.caller().Name, "Zed");
  EXPECT_EQ(v.visit.CoinBalance, 90);
  // The name change must not create the player file again with whatever the visit happens to
  // remember.
  EXPECT_FALSE(platform::FileExists(v.visit.fs, lord::PlayerFileName(v.visit.Config.LordPath)));

  MarketVisit taken("LNZed\rkr", 100);
  // Here Zed is added only to the table in memory and the file is removed, so a refusal can come
  // from nowhere but that table.
  taken.visit.PlayerTable.push_back(test_support::NamedCaller("Zed"));
  taken.lord_dir.RemovePlayerFile();
  BlackMarket(taken.visit);
  EXPECT_EQ(taken.caller().Name, test_support::kDemoCaller);
  EXPECT_EQ(taken.visit.CoinBalance, 100);
  EXPECT_TRUE(Contains(taken.term.output, "Somebody already goes by that name."));
}

TEST(BlackMarket, ClassChangeOffersTheOtherTwoAndAcceptsAny) {
  struct Case {
    uint8_t current;
    const char* key;
    uint8_t chosen;
    const char* offered;
  };
  // The classes are numbered 1 for D, 2 for M and 3 for T. The current one is left out of the
  // list, but its key still works, as the last two cases show, and the price is paid although the
  // class stays the same.
  const Case cases[] = {
      {1, "m", 2, "`0[`2M`0]`2ystical    \n`0[`2T`0]`2hieving\n"},
      {2, "d", 1, "`0[`2D`0]`2eathknights\n`0[`2T`0]`2hieving\n"},
      {3, "T", 3, "`0[`2D`0]`2eathknights\n`0[`2M`0]`2ystical    \n"},  // its own class
      {2, "xM", 2, "`0[`2D`0]`2eathknights\n`0[`2T`0]`2hieving\n"},     // x is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // No MORE prompt follows the choice, so after the class key the next r leaves the sub-menu.
    MarketVisit v(std::string("SS") + c.key + "r", 100);
    v.caller().SkillClass = c.current;
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output, "`5- `%23 `#BarCoins\n"));
    EXPECT_TRUE(Contains(v.term.output, std::string("for that day. \n \n`%The old man at you.\n"
                                                    "`2What skill you want?\n") +
                                            c.offered + "\f"));
    EXPECT_EQ(v.caller().SkillClass, c.chosen);
    EXPECT_EQ(v.visit.CoinBalance, 100 - 23);
  }
  // Not enough BarCoins: straight back to the sub-menu, without a word.
  MarketVisit poor("SSr", 22);
  BlackMarket(poor.visit);
  EXPECT_TRUE(Contains(poor.term.output, "`%The old man at you.\n\f"));
  EXPECT_EQ(poor.caller().SkillClass, 1);
  EXPECT_EQ(poor.visit.CoinBalance, 22);
}

TEST(BlackMarket, WeaponAndArmourPricesAreGoldOverTheRate) {
  // The balance is 0 and the prices are shown all the same. The rate here is 10 gold to a BarCoin,
  // so the Sling Shot at 1500 gold shows as 150.
  MarketVisit v("Wr", 0);
  BlackMarket(v.visit);
  EXPECT_TRUE(Contains(v.term.output,
                       "\f`0\"`2Ahh... You are interested in Weapons...\n"
                       " \n"
                       "            `0(`2S`0)`2ling Shot      `5- `%150 `#BarCoins\n"
                       "            `0(`2D`0)`2agger of Pain  `5- `%5000 `#BarCoins\n"
                       "            `0(`2L`0)`2ick of Flame   `5- `%30000 `#BarCoins\n"
                       "            `0(`2K`0)`2iss of Death   `5- `%200000 `#BarCoins\n"
                       "            `0(`2J`0)`2oust           `5- `%7500000 `#BarCoins\n"
                       "            `0(`2T`0)`2ouch of Light  `5- `%100000000 `#BarCoins\n"
                       " \n"
                       "            `0(`2R`0)`2eturn to the Bar\n"
                       " \n \n"
                       "`%The Old Man is twiddling his thumbs."));
  MarketVisit a("Nr", 0);
  // At a rate of 3 the division drops the remainder: 50000 / 3 shows as 16666 and 2000000 / 3 as
  // 666666.
  a.price(VisitPrices::kExchangeRate) = 3;
  BlackMarket(a.visit);
  EXPECT_TRUE(Contains(a.term.output,
                       "\f`0\"`2Ahh... You are interested in Armor...\n"
                       " \n"
                       "            `0(`2L`0)`2ead Pan        `5- `%500 `#BarCoins\n"
                       "            `0(`2P`0)`2orcupine Skin  `5- `%16666 `#BarCoins\n"
                       "            `0(`2W`0)`2eld Suit       `5- `%100000 `#BarCoins\n"
                       "            `0(`2G`0)`2hod Armor      `5- `%666666 `#BarCoins\n"
                       "            `0(`2H`0)`2and of Chance  `5- `%25000000 `#BarCoins\n"
                       "            `0(`2F`0)`2airy's Light   `5- `%333333333 `#BarCoins\n"
                       " \n"
                       "            `0(`2R`0)`2eturn to the Bar\n"
                       " \n \n"
                       "`%The Old Man is twiddling his thumbs."));
}

TEST(BlackMarket, WeaponsAndArmoursTradeForGoldOnceTheCoinsSuffice) {
  // 149 BarCoins do not buy a Sling Shot at 150.
  MarketVisit poor("WSkr", 149);
  BlackMarket(poor.visit);
  EXPECT_TRUE(Contains(poor.term.output,
                       "thumbs.\n`2You can't afford this!\n" + std::string(kMore) + "\f"));
  EXPECT_EQ(poor.caller().WeaponNumber, 0);
  EXPECT_EQ(poor.caller().Gold, 0);

  // 150 do; the trade takes gold, not coins, and hands over the low byte of
  // the weapon number (0x0101 is weapon 1).
  MarketVisit rich("wskr", 150);
  rich.caller().WeaponNumber = 0x0101;
  rich.caller().WeaponName = "Stick";
  rich.caller().Strength = 30;
  BlackMarket(rich.visit);
  EXPECT_TRUE(Contains(rich.term.output, "`2Your `0Stick`2 just sold for `$100`2 gold.\n"));
  // The balance only has to reach the coin price; nothing is taken from it.
  EXPECT_EQ(rich.visit.CoinBalance, 150);
  // The caller starts with no gold, gets 100 for the Stick and pays 1500. The result of -1400 is
  // accepted, so a trade may leave gold below zero.
  EXPECT_EQ(rich.caller().Gold, 100 - 1500);
  EXPECT_EQ(rich.caller().Strength, 40);
  EXPECT_EQ(rich.caller().WeaponNumber, 2);
  EXPECT_EQ(rich.caller().WeaponName, "Sling Shot");

  MarketVisit armour("NFkr", 100000000);
  // The armour is traded for one with the same number. It is still a full trade: the old one is
  // sold, its 1800 defence comes off, and the new one's 2800 is added. Only the name shows that
  // the piece was replaced.
  armour.caller().ArmorNumber = 15;
  armour.caller().ArmorName = "Old Light";
  armour.caller().Defense = 1900;
  armour.caller().Gold = 5;
  BlackMarket(armour.visit);
  EXPECT_EQ(armour.caller().ArmorNumber, 15);
  EXPECT_EQ(armour.caller().ArmorName, "Fairy's Light");
  EXPECT_EQ(armour.caller().Defense, 1900 - 1800 + 2800);
  // The sale brings 200000000 and the new armour costs 1000000000, so gold ends at -799999995.
  // Both sums still fit in 32 bits.
  EXPECT_EQ(armour.caller().Gold, 5 + 200000000 - 1000000000);
  // An armour trade must leave strength alone, just as a weapon trade works on strength and not on
  // defence.
  EXPECT_EQ(armour.caller().Strength, 100);
  EXPECT_EQ(armour.visit.CoinBalance, 100000000);
}

TEST(BlackMarket, ATradeWhoseCoinPriceRoundsToZeroSellsForItsGold) {
  // 1500 gold at 2000 a coin is 0 BarCoins, which any balance affords.
  for (const char* keys : {"WSkr", "NLkr"}) {
    SCOPED_TRACE(keys);
    MarketVisit v(keys, 0);
    // The division 1500 / 2000 gives 0. Unlike a price of 0 set in the price table, this 0 comes
    // from rounding at a valid rate, so the item is still sold.
    v.price(VisitPrices::kExchangeRate) = 2000;
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output, "`5- `%0 `#BarCoins"));
    EXPECT_FALSE(Contains(v.term.output, "not for sale"));
    // There is no old weapon or armour to sell, so the full 1500 comes off a purse of 0.
    EXPECT_EQ(v.caller().Gold, -1500);
    EXPECT_EQ(keys[0] == 'W' ? v.caller().WeaponNumber : v.caller().ArmorNumber, 2);
    EXPECT_EQ(v.visit.CoinBalance, 0);
  }
}

TEST(BlackMarket, APriceOfZeroIsNotForSale) {
  struct Case {
    const char* keys;
    const char* shown;  // the item's line still shows its price
    void (*arrange)(MarketVisit&);
  };
  const Case cases[] = {
      {"GG", "`0(`2G`0)`2ems `5- `%0 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kGem) = 0; }},
      {"LN", "`!(`$N`!)`2ame Change `5- `%0 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kNameChange) = 0; }},
      {"FH", "`0(`2H`0)`%orsies       `5- `%0 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kHorse) = 0; }},
      {"SS", "`0(`2S`0)`2kill Change `5- `%0 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kClassChange) = 0; }},
      // A trade's coin price comes from the rate: no rate, no price.
      {"WS", "`0(`2S`0)`2ling Shot      `5- `%0 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kExchangeRate) = 0; }},
      // A formula that wrapped to the smallest number is no price either.
      {"CS", "`0(`2S`0)`2trength   `5- `%-2147483648 `#BarCoins",
       [](MarketVisit& v) { v.price(VisitPrices::kStrengthPoint) = INT32_MIN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The refusal comes before any question: no count is asked for gems or strength and no name
    // for the name change. One k for the MORE prompt is therefore enough in every case.
    MarketVisit v(std::string(c.keys) + "kr", 1000);
    // The caller holds weapon 1 and armour 1, so a trade that went through in spite of the missing
    // price would show in the record.
    v.caller().WeaponNumber = 1;
    v.caller().ArmorNumber = 1;
    c.arrange(v);
    const PlayerRecord before = v.caller();
    BlackMarket(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_TRUE(Contains(v.term.output, c.shown));
    EXPECT_TRUE(Contains(v.term.output,
                         " \n \n`%The old man shakes his head.  "
                         "`0\"`2That one is not for sale.`0\"\n" +
                             std::string(kMore) + "\f"));
    // At a price of INT32_MIN, taking the price off the balance would add coins, so the refusal
    // has to cover negative prices and not just zero.
    EXPECT_EQ(v.visit.CoinBalance, 1000);
    EXPECT_EQ(lord::EncodePlayerRecord(v.caller()), lord::EncodePlayerRecord(before));
  }
  // The Dagger at that rate still costs 25 and sells.
  MarketVisit dagger("WDkr", 25);
  dagger.price(VisitPrices::kExchangeRate) = 2000;
  BlackMarket(dagger.visit);
  EXPECT_EQ(dagger.caller().WeaponNumber, 5);
}

// The log names an item as the menu shows it, without the padding that
// lines its price up.
TEST(BlackMarketLog, AnItemIsLoggedByItsNameAlone) {
  // Going through the whole table means that a new item is checked as well. Any colour code,
  // bracket or row of padding spaces left in its name fails here.
  for (const Item& item : kItems) {
    const std::string name = LoggedName(item);
    EXPECT_FALSE(name.empty()) << item.Line;
    EXPECT_NE(name.front(), ' ') << "\"" << name << "\"";
    EXPECT_NE(name.back(), ' ') << "\"" << name << "\"";
    EXPECT_EQ(name.find("  "), std::string::npos) << "\"" << name << "\"";
    EXPECT_EQ(name.find_first_of("`()"), std::string::npos) << name;
  }
  // The same key stands for different items in different menus, so the search needs both. A pair
  // that is not in the table gives "none", and the comparison then fails with a readable text.
  const auto named = [](char menu, char key) {
    for (const Item& item : kItems) {
      if (item.Menu == menu && KeyOf(item) == key) return LoggedName(item);
    }
    return std::string("none");
  };
  // The name is put together from the menu line: "`0(`2H`0)`2it points" loses its colour codes and
  // brackets, and the key letter joins the rest to give "Hit points".
  EXPECT_EQ(named('C', 'C'), "Charm");
  EXPECT_EQ(named('C', 'H'), "Hit points");
  EXPECT_EQ(named('L', 'S'), "Sex Change");
  EXPECT_EQ(named('A', 'S'), "See Master Again");
  EXPECT_EQ(named('W', 'J'), "Joust");
}

}  // namespace
}  // namespace tusk::market

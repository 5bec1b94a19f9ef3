/*
 * Plays the bar's rooms with scripted keys and compares the money, the coins and the screen text
 * that result. A test builds a DoorVisit, hands its visit to WalkToBar, BarMenu or ExitExchange,
 * and reads the outcome from the same object, because the rooms change the caller and CoinBalance
 * in place. The walk turns gold into BarCoins, the menu leads on to the rooms inside, and leaving
 * turns the remaining coins back into gold. Pauses use up keys too, so "x10\rx" reads as pause,
 * answer, pause.
 */
#include "bar/bar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "doubles/scripted_visit.h"
#include "platform/errors.h"

namespace tusk::bar {
namespace {

using platform::RunEnd;

// The preset of this room: the caller stands at the door with the given
// money.
struct DoorVisit : test_support::ScriptedVisit {
  // CoinBalance is not part of the preset, so a test that starts inside the bar sets it itself.
  // The default of three fights gets the caller past the tiredness check, and the walk takes one
  // of them.
  DoorVisit(std::string_view keys, int32_t gold, int32_t bank, int32_t rate,
            int16_t forest_fights = 3)
      : ScriptedVisitOn(keys, test_support::NamedCaller(), std::vector<int>{0}) {
    caller().Gold = gold;
    caller().Bank = bank;
    caller().ForestFights = forest_fights;
    visit.Prices.Prices[prices::VisitPrices::kExchangeRate] = rate;
  }
};

constexpr char kWalkScreen[] =
    "\f`2You stumble down the path to Tuskgrave's bar.\n"
    " \n"
    "`2You see Tuskgrave himself give a bearhug to one of his waitresses and drag her\n"
    "`2upstairs.\n"
    " \n"
    "`2As you straighten yourself at the front step, a woman pops out of nowhere.\n"
    " \n"
    "`2<`0MORE`2> \n";

// Hand and bank are pooled before the offer: 95 + 10 = 105 gold affords 10 coins at 10 each.
// Buying them costs 100, so 5 gold stays on hand and the bank is empty.
TEST(WalkToBar, TheWholeExchangeAtTheDoor) {
  DoorVisit v("x10\rx", 95, 10, 10, 1);
  WalkToBar(v.visit);
  EXPECT_EQ(v.caller().ForestFights, 0);
  EXPECT_EQ(v.caller().Gold, 5);
  EXPECT_EQ(v.caller().Bank, 0);
  EXPECT_EQ(v.visit.CoinBalance, 10);
  std::string expected =
      std::string(kWalkScreen) +
      "\f`2Pssssst!  Mister!\n"
      " \n"
      "`0Those gold pieces won't do you any good in Tuskgrave's bar!\n"
      "`0He'll throw you out if he sees you with any -- Turgon's gold, he says.\n"
      " \n"
      "`2I'll give you one BarCoin for every `$10`2 pieces of gold.\n"
      " \n"
      "`2You can afford `$10`2 BarCoins.\n"
      "`0How many you want, pal? `$`%10\n"
      " \n"
      " \n"
      "`2OK, mister.  You're down to `$5`2 gold.\n"
      " \n"
      "`2<`0MORE`2> \n";
  EXPECT_EQ(v.term.output, expected);
}

// With 105 gold at 10 a coin the upper limit is 10, so -1 and 11 fall on either side of the range.
// The 7 is taken and costs 70, which leaves 35.
TEST(WalkToBar, RefusedAnswersAskAgainWithoutAMessage) {
  DoorVisit v("x-1\r11\r7\rx", 95, 10, 10);
  WalkToBar(v.visit);
  EXPECT_EQ(v.visit.CoinBalance, 7);
  EXPECT_EQ(v.caller().Gold, 35);
  const std::string ask = "`2You can afford `$10`2 BarCoins.\n`0How many you want, pal? `$`%";
  std::string out = v.term.output;
  size_t first = out.find(ask);
  ASSERT_NE(first, std::string::npos);
  // The extra 8 characters are the echoed answers with their newlines, 3 + 3 + 2. Comparing one
  // unbroken stretch shows that nothing is printed between two asks.
  EXPECT_EQ(out.substr(first, 3 * ask.size() + 8), ask + "-1\n" + ask + "11\n" + ask + "7\n");
}

TEST(WalkToBar, AnswersThatAreNotNumbersBuyNothing) {
  // The last answer has a digit followed by a space: it buys none, not five, so a number at the
  // start of the text is not enough.
  for (const char* answer : {"0\r", "\r", "lots\r", "5 \r"}) {
    DoorVisit v(std::string("x") + answer + "x", 95, 10, 10);
    WalkToBar(v.visit);
    EXPECT_EQ(v.visit.CoinBalance, 0) << answer;
    // 105 and not 95, because the 10 from the bank came to hand although nothing was bought.
    EXPECT_EQ(v.caller().Gold, 105) << answer;
  }
}

TEST(WalkToBar, OnePieceOrMany) {
  DoorVisit one("x\rx", 10, 0, 1);
  WalkToBar(one.visit);
  EXPECT_NE(one.term.output.find("every `$1`2 piece of gold."), std::string::npos);
  DoorVisit two("x\rx", 10, 0, 2);
  WalkToBar(two.visit);
  EXPECT_NE(two.term.output.find("every `$2`2 pieces of gold."), std::string::npos);
}

// A count below zero is none: -32768 does not wrap to 32767 fights.
TEST(WalkToBar, TooTiredForTheJourney) {
  for (int16_t fights : {int16_t{0}, int16_t{-1}, int16_t{INT16_MIN}}) {
    DoorVisit v("x", 95, 10, 10, fights);
    EXPECT_THROW(WalkToBar(v.visit), RunEnd) << fights;
    EXPECT_EQ(v.term.output, "\f`2You feel too tired to make the journey.\n`2<`0MORE`2> \n");
    // A script that runs dry ends in RunEnd as well, so this check shows that the throw came from
    // the refusal and not from a missing key.
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_EQ(v.caller().ForestFights, fights);
    // The untouched bank shows that the refusal comes before hand and bank are pooled.
    EXPECT_EQ(v.caller().Bank, 10);
  }
}

// Gold takes what fits at the door and the rest stays in the bank: no gold
// piece is lost to the 32-bit bound.
TEST(WalkToBar, GoldAndBankAddUpWithoutLosingAny) {
  // Answering 0 buys nothing, so only the transfer from the bank shows. Here the hand is already
  // full and all 1000 stay in the bank; in the second visit there is room for exactly the 5 that
  // are there.
  DoorVisit v("x0\rx", INT32_MAX, 1000, 10);
  WalkToBar(v.visit);
  EXPECT_EQ(v.caller().Gold, INT32_MAX);
  EXPECT_EQ(v.caller().Bank, 1000);
  DoorVisit w("x0\rx", INT32_MAX - 5, 5, 10);
  WalkToBar(w.visit);
  EXPECT_EQ(w.caller().Gold, INT32_MAX);
  EXPECT_EQ(w.caller().Bank, 0);
}

TEST(BarMenu, DrawsTheMenuAndLeavesWithTheCoinsChangedBack) {
  DoorVisit v("lx", 3, 0, 10);
  v.visit.CoinBalance = 7;
  BarMenu(v.visit);
  EXPECT_EQ(v.visit.CoinBalance, 0);
  // 7 coins at 10 gold make 70, added to the 3 on hand. The message names the 70 received, not the
  // new total.
  EXPECT_EQ(v.caller().Gold, 73);
  EXPECT_EQ(v.term.output,
            "\f  `2The air in Tuskgrave's bar stinks of opium and cigars.\n"
            "  `2The whole place is incredibly crowded, you'll have to\n"
            "  `2dig your way through.\n"
            " \n"
            "          `0(`#H`0)`2it the gambling table\n"
            "          `0(`#T`0)`2alk to Tuskgrave\n"
            "          `0(`#B`0)`2lack Market\n"
            "          `0(`#O`0)`2ld Witch\n"
            " \n"
            "          `0(`#L`0)`2eave the bar\n"
            " \n"
            "`2  You have `07`2 BarCoins.\n"
            " \n"
            "`2  Your Move, `0Barak`2 > "
            "\f`2On your way out, you stop at the exchange table.\n"
            " \n"
            "`2You get `070`2 gold with the exchange woman\n"
            "`2<`0MORE`2> \n");
}

TEST(BarMenu, EveryOtherKeyRedrawsTheMenu) {
  // A key the menu does not offer redraws it; only L (either case) leaves.
  DoorVisit v("?\rxz1 Lx", 0, 0, 10);
  BarMenu(v.visit);
  size_t menus = 0;
  for (size_t at = v.term.output.find("Your Move"); at != std::string::npos;
       at = v.term.output.find("Your Move", at + 1)) {
    ++menus;
  }
  // One menu on entering, then one more after each of the six keys before L. The final x answers
  // the pause at the exchange table.
  EXPECT_EQ(menus, 7u);
  EXPECT_FALSE(v.term.keys_ran_out);
}

TEST(BarMenu, BOpensTheBlackMarketAndComesBack) {
  for (const char* keys : {"bRlx", "BrLx"}) {
    DoorVisit v(keys, 0, 0, 10);
    BarMenu(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out) << keys;
    EXPECT_NE(v.term.output.find("`2The old man looks up at you inquiringly: \f"),
              std::string::npos)
        << keys;
    // The menu that opens the run has a single form feed before it, so the doubled one can only
    // match a menu drawn after the market.
    EXPECT_NE(v.term.output.find("\f\f  `2The air in Tuskgrave's bar"), std::string::npos) << keys;
  }
}

TEST(BarMenu, OOpensTheOldWitch) {
  for (const char* keys : {"olLx", "OLlx"}) {
    DoorVisit v(keys, 0, 0, 10);
    BarMenu(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out) << keys;
    const std::string& out = v.term.output;
    const size_t witch = out.find("\f`2As you approach the Old Witch");
    // The next search starts at this position; from the beginning it would find the menu drawn
    // before the visit to the witch.
    ASSERT_NE(witch, std::string::npos) << keys;
    // Back from the witch to the bar menu, then out.
    EXPECT_NE(out.find("\f  `2The air in Tuskgrave's bar", witch), std::string::npos) << keys;
  }
}

// The coins the caller has left after the bartender's drinks are the ones
// the menu shows and changes back.
TEST(BarMenu, TalkingToTuskgraveSpendsTheCoinsOfTheDrinks) {
  for (const char* talk : {"t", "T"}) {
    // The approach's pause, a Nyte-Quill for 10, its pause, then back.
    DoorVisit v(std::string(talk) + "xBNx" + "quit\r" + "Lx", 0, 0, 10);
    // The drink takes 10 of the 25 coins, so the menu shows 15 on return, and these become 15 * 10
    // = 150 gold at the exit.
    v.visit.CoinBalance = 25;
    BarMenu(v.visit);
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_NE(v.term.output.find("`2  You have `015`2 BarCoins."), std::string::npos);
    EXPECT_EQ(v.caller().Gold, 150);
    EXPECT_EQ(v.visit.CoinBalance, 0);
  }
}

// What does not fit on hand goes to the bank; only what the record cannot
// hold at all is lost, and the caller is told what was received.
TEST(ExitExchange, GoldThatDoesNotFitOnHandGoesToTheBank) {
  // 5 coins are worth 50 gold: 10 fill the hand up to the bound and 40 go to the bank. The caller
  // is still told the full 50.
  DoorVisit fits("x", INT32_MAX - 10, 0, 10);
  fits.visit.CoinBalance = 5;
  ExitExchange(fits.visit);
  EXPECT_EQ(fits.caller().Gold, INT32_MAX);
  EXPECT_EQ(fits.caller().Bank, 40);
  EXPECT_NE(fits.term.output.find("`2You get `050`2 gold"), std::string::npos);

  // The coins are worth 1000000 * 1000000 gold, far more than 32 bits hold. The hand has room for
  // 2147483547 and the bank for 2147483647; their sum, 4294967194, is the amount told, so the
  // message needs a type wider than int32_t too.
  DoorVisit full("x", 100, 0, 1000000);
  full.visit.CoinBalance = 1000000;
  ExitExchange(full.visit);
  EXPECT_EQ(full.caller().Gold, INT32_MAX);
  EXPECT_EQ(full.caller().Bank, INT32_MAX);
  EXPECT_NE(full.term.output.find("`2You get `04294967194`2 gold"), std::string::npos);
}

TEST(BarMenu, NamesShowTheirControlBytesAsDots) {
  DoorVisit v("lx", 0, 0, 10);
  // Only the two escape bytes and the bell become dots. The printable rest of each sequence stays,
  // and without its escape byte a terminal shows it as plain text.
  v.caller().Name = "A\x1b[2JB\x1b]0;x\x07";
  BarMenu(v.visit);
  EXPECT_NE(v.term.output.find("Your Move, `0A.[2JB.]0;x.`2 > "), std::string::npos)
      << v.term.output;
}

}  // namespace
}  // namespace tusk::bar

/*
 * Checks what happens when the bartender's glass is looked at: nothing while drink is left,
 * otherwise a scene in which the caller buys a drink or leaves the table. CheckGlass reads keys
 * from a scripted terminal, returns the new drink level or kLeaveTable, and lowers the balance it
 * was given by reference. GlassCheck wraps one such call, so that level, balance and output can be
 * compared afterwards. Expected screens are put together from the empty-glass scene, the waitress
 * scene and the pause.
 */
#include "bartender/drinks.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "doubles/scripted_terminal.h"
#include "platform/errors.h"
#include "support/screens.h"

namespace tusk::bartender {
namespace {

using test_support::kPause;

constexpr char kEmptyGlassScene[] =
    "\n"
    "`2Tuskgrave looks sadly at his empty beer glass.\n"
    "\n"
    "`2Now he's looking at you...  What will you do?\n"
    "\n"
    "`0[`2B`0]`2uy the man another beer!\n"
    "`0[`2S`0]`2tand up and leave the table.\n"
    "\n";

// The balance comes in as text and is set in without padding, unlike the prices, which are aligned
// in a column.
std::string WaitressScene(const std::string& balance) {
  return "\n"
         "`2A good-looking waitress comes over to your table.\n"
         "She takes one glance at Tuskgrave, and then at you.\n"
         "`0\"`2Buying a drink for the boss?`0\"\n"
         "\n"
         "`2  We got...\n"
         "                 `0(`#P`0)`2hlegm Nog `!- `2   3 `#BarCoins\n"
         "                 `0(`#N`0)`2yte-Quill `!- `2  10 `#BarCoins\n"
         "                 `0(`#S`0)`2ake       `!- `2  25 `#BarCoins\n"
         "                 `0(`#R`0)`2ed Dawg   `!- `2  50 `#BarCoins\n"
         "                 `0(`#H`0)`2urricane  `!- `2 100 `#BarCoins\n"
         "                 `0(`#E`0)`2verClear  `!- `21000 `#BarCoins\n"
         "\n"
         "`2Or if you wish to leave the boss `#[`0A`#]`2lone, I understand.\n"
         "\n"
         "`2You have `%" +
         balance + "`2 BarCoins.\n";
}

struct GlassCheck {
  // The check runs during construction, so the script must already hold all its keys. From then on
  // balance is what the call left, not what was passed in.
  GlassCheck(std::string_view keys, DrinkLevel level, int32_t balance_in)
      : term(keys), balance(balance_in) {
    result = CheckGlass(term, level, balance);
  }
  size_t Pauses() const {
    size_t count = 0;
    for (size_t at = term.output.find("<`0MORE"); at != std::string::npos;
         at = term.output.find("<`0MORE", at + 1)) {
      ++count;
    }
    return count;
  }
  terminal::ScriptedTerminal term;
  int32_t balance;
  DrinkLevel result = 0;
};

// With an empty script and no output expected, even a single prompt or pause would show up here.
TEST(CheckGlass, DrinkLeftMeansNothingHappens) {
  for (DrinkLevel level : {DrinkLevel{1}, DrinkLevel{5}, DrinkLevel{79}}) {
    GlassCheck check("", level, 10);
    EXPECT_EQ(check.result, level);
    EXPECT_EQ(check.balance, 10);
    EXPECT_EQ(check.term.output, "");
    EXPECT_EQ(check.term.keys_read, 0);
  }
}

TEST(CheckGlass, TheWholeSceneOfABoughtDrink) {
  GlassCheck check("Bpx", 0, 3);
  EXPECT_EQ(check.result, 5);
  EXPECT_EQ(check.balance, 0);
  EXPECT_EQ(check.term.output, kEmptyGlassScene + WaitressScene("3") + kPause);
  EXPECT_FALSE(check.term.keys_ran_out);
}

// Each drink at exactly its price, and one coin short of it.
TEST(CheckGlass, EveryDrinkAtItsPriceAndOneCoinShort) {
  struct Drink {
    char key;
    int32_t price;
    DrinkLevel level;
  };
  const Drink drinks[] = {{'P', 3, 5},   {'N', 10, 11},  {'S', 25, 15},
                          {'R', 50, 29}, {'H', 100, 49}, {'E', 1000, 79}};
  for (const Drink& drink : drinks) {
    // Both cases of the letter must work; the shift by 'a' - 'A' turns 'P' into 'p'.
    for (char key : {drink.key, static_cast<char>(drink.key - 'A' + 'a')}) {
      SCOPED_TRACE(std::string(1, key));
      GlassCheck paid(std::string("B") + key + "x", 0, drink.price);
      EXPECT_EQ(paid.result, drink.level);
      EXPECT_EQ(paid.balance, 0);
      EXPECT_EQ(paid.Pauses(), 1u);

      GlassCheck rich(std::string("b") + key + "x", 0, drink.price + 500);
      EXPECT_EQ(rich.result, drink.level);
      EXPECT_EQ(rich.balance, 500);

      // One coin short ends the visit to the table instead of asking again: after the refusal one
      // x for the pause is enough, and the balance stays as it was.
      GlassCheck short_one(std::string("B") + key + "x", 0, drink.price - 1);
      EXPECT_EQ(short_one.result, kLeaveTable);
      EXPECT_EQ(short_one.balance, drink.price - 1);
      EXPECT_EQ(short_one.term.output, kEmptyGlassScene +
                                           WaitressScene(std::to_string(drink.price - 1)) +
                                           "`2You can't afford to pay this!\n" + kPause);
      EXPECT_FALSE(short_one.term.keys_ran_out);
    }
  }
}

// The cheapest drink is tried. INT32_MIN less its price of 3 would overflow, so the comparison
// must come before the subtraction.
TEST(CheckGlass, ANegativeBalanceBuysNothing) {
  for (int32_t balance : {-1, INT32_MIN}) {
    GlassCheck check("BPx", 0, balance);
    EXPECT_EQ(check.result, kLeaveTable);
    EXPECT_EQ(check.balance, balance);
    EXPECT_NE(check.term.output.find("`2You have `%" + std::to_string(balance) + "`2 BarCoins."),
              std::string::npos);
  }
}

TEST(CheckGlass, StandingUpOrLeavingTheBossAloneCostsNothing) {
  // Standing up is answered at the first prompt, so the waitress never appears. Leaving the boss
  // alone is her prompt's choice and needs the B first.
  for (const char* keys : {"Sx", "sx"}) {
    GlassCheck check(keys, 0, 40);
    EXPECT_EQ(check.result, kLeaveTable);
    EXPECT_EQ(check.balance, 40);
    EXPECT_EQ(check.term.output, std::string(kEmptyGlassScene) + kPause);
    EXPECT_FALSE(check.term.keys_ran_out);
  }
  for (const char* keys : {"BAx", "bax"}) {
    GlassCheck check(keys, 0, 40);
    EXPECT_EQ(check.result, kLeaveTable);
    EXPECT_EQ(check.balance, 40);
    EXPECT_EQ(check.term.output, kEmptyGlassScene + WaitressScene("40") + kPause);
  }
}

// Keys that are not offered are swallowed without a word, at both prompts.
TEST(CheckGlass, OtherKeysAreIgnored) {
  // Everything up to the Up key is ignored at the first prompt, then b brings the waitress. She
  // ignores Q, 9, Enter, x, space, z and 300, a key code too large for one byte. Finally r buys
  // the Red Dawg: 60 - 50 = 10 coins and level 29.
  terminal::ScriptedTerminal term("q1\r\x1b ");
  term.AddKey(terminal::kKeyUp);
  term.AddKeys("bQ9\rx z");
  term.AddKey(300);
  term.AddKeys("rx");
  int32_t balance = 60;
  EXPECT_EQ(CheckGlass(term, 0, balance), 29);
  EXPECT_EQ(balance, 10);
  EXPECT_EQ(term.output, kEmptyGlassScene + WaitressScene("60") + kPause);
  EXPECT_FALSE(term.keys_ran_out);
}

}  // namespace
}  // namespace tusk::bartender

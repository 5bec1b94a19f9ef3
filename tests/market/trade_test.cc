/*
 * Trades weapons and armour by calling TradeWeapon and TradeArmor directly, without the market's
 * menu, then checks the caller's record and the screen text. A trade sells the goods whose number
 * is passed as current for half their value and takes off their bonus, then charges for the new
 * goods and adds theirs. Selling and buying use different tables, so one number can have two
 * prices and two bonuses. Neither call refuses a caller for lack of gold, which may go negative;
 * the one refusal shown is for gold that fits nowhere.
 */
#include "market/trade.h"

#include <gtest/gtest.h>

#include <string>

#include "lord/player_record.h"
#include "market/market_fixture.h"
#include "support/screens.h"

namespace tusk::market {
namespace {

using test_support::kMore;

TEST(TradeWeapon, TheWorkedExample) {
  MarketVisit v("k");
  v.caller().WeaponNumber = 1;
  v.caller().WeaponName = "Stick";
  v.caller().Strength = 30;
  v.caller().Gold = 0;
  // Weapon 1 is worth 200 with a bonus of 5. Gold goes 0 + 100 - 1500 = -1400 and strength 30 - 5
  // + 15 = 40, so whether the caller can pay has to be settled before this call.
  TradeWeapon(v.visit, 1, 2, "Sling Shot");
  EXPECT_EQ(v.term.output, std::string("\n"
                                       "`2Your `0Stick`2 just sold for `$100`2 gold.\n"
                                       "\n"
                                       "`0Sling Shot`2 is now in your possession.\n") +
                               kMore);
  EXPECT_EQ(v.caller().Strength, 40);
  EXPECT_EQ(v.caller().Gold, -1400);
  EXPECT_EQ(v.caller().WeaponNumber, 2);
  EXPECT_EQ(v.caller().WeaponName, "Sling Shot");
  EXPECT_EQ(v.visit.CoinBalance, 0);
}

TEST(TradeWeapon, TheSaleTable) {
  struct Case {
    uint8_t number;
    int32_t value;
    int bonus;
  };
  // Full value and bonus by number; the sale pays half the value. Numbers past 15 are worth
  // nothing and take nothing off.
  const Case cases[] = {
      {1, 200, 5},         {2, 1000, 10},         {3, 3000, 20},         {4, 10000, 30},
      {5, 30000, 40},      {6, 100000, 60},       {7, 150000, 80},       {8, 200000, 120},
      {9, 400000, 180},    {10, 1000000, 250},    {11, 4000000, 350},    {12, 10000000, 500},
      {13, 40000000, 800}, {14, 100000000, 1200}, {15, 400000000, 1800}, {16, 0, 0},
      {255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.number));
    MarketVisit v("k");
    // High enough that even the largest bonus, 1800, leaves strength above zero; otherwise the
    // floor of the sale would hide a wrong bonus.
    v.caller().Strength = 5000;
    v.caller().WeaponName = "Old";
    TradeWeapon(v.visit, c.number, 2, "Sling Shot");
    // No starting sum appears here, so this relies on the scripted caller beginning with no gold
    // on hand.
    EXPECT_EQ(v.caller().Gold, c.value / 2 - 1500);
    EXPECT_EQ(v.caller().Strength, 5000 - c.bonus + 15);
    // Every number above 0 is sold, even one worth nothing.
    EXPECT_NE(v.term.output.find("`2Your `0Old`2 just sold for `$" + std::to_string(c.value / 2) +
                                 "`2 gold.\n"),
              std::string::npos);
  }
}

// A row of a purchase table: the goods' number and name, their price in
// gold and what they add.
struct PurchaseCase {
  uint8_t number;
  const char* name;
  int32_t price;
  int bonus;
};

// With 0 as the current number nothing is sold, so gold and strength move by the purchase alone.
// TradeArmor's table below has the same prices and bonuses for the same numbers.
TEST(TradeWeapon, ThePurchaseTable) {
  const PurchaseCase cases[] = {
      {2, "Sling Shot", 1500, 15},       {5, "Dagger of Pain", 50000, 50},
      {8, "Lick of Flame", 300000, 150}, {10, "Kiss of Death", 2000000, 300},
      {13, "Joust", 75000000, 1000},     {15, "Touch of Light", 1000000000, 2800},
  };
  for (const PurchaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketVisit v("k");
    v.caller().Strength = 20;
    TradeWeapon(v.visit, 0, c.number, c.name);
    EXPECT_EQ(v.caller().Gold, -c.price);
    EXPECT_EQ(v.caller().Strength, 20 + c.bonus);
    EXPECT_EQ(v.caller().WeaponNumber, c.number);
    EXPECT_EQ(v.caller().WeaponName, c.name);
  }
}

TEST(TradeWeapon, SellingABlackMarketWeaponValuesItByItsNumber) {
  // The Sling Shot gave 15 but is sold as number 2: 500 gold, 10 strength.
  MarketVisit v("k");
  v.caller().WeaponNumber = 2;
  v.caller().WeaponName = "Sling Shot";
  v.caller().Strength = 40;
  // Bought for 1500 and sold for 500, the Sling Shot costs 1000 in the end and leaves 15 - 10 = 5
  // strength behind.
  TradeWeapon(v.visit, 2, 5, "Dagger of Pain");
  EXPECT_EQ(v.caller().Strength, 40 - 10 + 50);
  EXPECT_EQ(v.caller().Gold, 500 - 50000);
}

TEST(TradeWeapon, StrengthBelowZeroBecomesOne) {
  struct Case {
    int16_t strength;
    int16_t expected;  // after a weapon of bonus 5 and the Sling Shot's 15
  };
  // The floor applies between the sale and the purchase: 3 - 5 = -2 becomes 1, then 16. Applied
  // only at the end, it would give 13. Exactly zero is left alone, so 5 ends at 15.
  for (const Case& c : {Case{3, 1 + 15}, Case{5, 0 + 15}, Case{-200, 1 + 15}}) {
    MarketVisit v("k");
    v.caller().Strength = c.strength;
    TradeWeapon(v.visit, 1, 2, "Sling Shot");
    EXPECT_EQ(v.caller().Strength, c.expected) << c.strength;
  }
}

TEST(TradeWeapon, NoWeaponNoSale) {
  MarketVisit v("k");
  v.caller().WeaponName = "Nothing";
  v.caller().Strength = 7;
  v.caller().Gold = 2000;
  // The current number decides, not the name: "Nothing" is neither shown nor sold, and no bonus is
  // taken off.
  TradeWeapon(v.visit, 0, 2, "Sling Shot");
  EXPECT_EQ(v.term.output, std::string("\n`0Sling Shot`2 is now in your possession.\n") + kMore);
  EXPECT_EQ(v.caller().Strength, 22);
  EXPECT_EQ(v.caller().Gold, 500);
}

TEST(TradeWeapon, StrengthIsHeldAtItsLargestValue) {
  MarketVisit v("k");
  // 32000 + 2800 = 34800 would not fit the 16-bit field, whose largest value is 32767.
  v.caller().Strength = 32000;
  TradeWeapon(v.visit, 0, 15, "Touch of Light");
  EXPECT_EQ(v.caller().Strength, 32767);
}

TEST(TradeWeapon, GoldPastTheBoundGoesToTheBankAndIsNeverLost) {
  struct Case {
    const char* what;
    int32_t gold, bank;
    uint8_t current;
    int32_t gold_after, bank_after;
  };
  // The bound applies to the net result, not to each half. In the last row the sale alone would
  // pass INT32_MAX by 1500, but 50,000 - 1500 lands exactly on it and the bank stays at 0. In the
  // first, 2,100,000,000 + 200,000,000 - 1500 is 152,514,853 too much, and that goes to the bank.
  // A debt below INT32_MIN is moved the same way and can leave the bank negative.
  const Case cases[] = {
      {"an Heirloom sold for 200,000,000 on 2,100,000,000", 2'100'000'000, 5, 15, INT32_MAX,
       5 + 152'514'853},
      {"a debt past the bound", INT32_MIN + 10, 1000, 0, INT32_MIN, 1000 - 999'999'990},
      {"just fits on hand", INT32_MAX - 48'500, 0, 6, INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarketVisit v("k");
    v.caller().WeaponName = "Heirloom";
    v.caller().Gold = c.gold;
    v.caller().Bank = c.bank;
    // Buying number 15 for 1,000,000,000 is what drives the debt row past the bound; the other
    // rows buy the Sling Shot.
    TradeWeapon(v.visit, c.current, c.current == 0 ? 15 : 2, "New");
    EXPECT_EQ(v.caller().Gold, c.gold_after);
    EXPECT_EQ(v.caller().Bank, c.bank_after);
    EXPECT_EQ(v.caller().WeaponName, "New");
  }
}

TEST(TradeWeapon, GoldThatFitsNeitherOnHandNorInTheBankRefusesTheTrade) {
  // The trade nets 199,998,500 gold with the purse already full, and the bank has room for 0 or
  // 100.
  for (int32_t bank : {INT32_MAX, INT32_MAX - 100}) {
    MarketVisit v("k");
    v.caller().WeaponNumber = 15;
    v.caller().WeaponName = "Heirloom";
    v.caller().Strength = 2000;
    v.caller().Gold = INT32_MAX;
    v.caller().Bank = bank;
    // A copy taken before the call. Comparing the encoded records shows that a refusal leaves no
    // half-done trade: strength, weapon and bank are as they were.
    const lord::PlayerRecord before = v.caller();
    TradeWeapon(v.visit, 15, 2, "Sling Shot");
    EXPECT_EQ(v.term.output, std::string("\n`%The old man shakes his head.  `0\"`2That won't fit "
                                         "in your purse or bank.`0\"\n") +
                                 kMore);
    EXPECT_EQ(lord::EncodePlayerRecord(v.caller()), lord::EncodePlayerRecord(before)) << bank;
  }
}

TEST(TradeWeapon, TheOldNameIsShownWithoutControlBytes) {
  MarketVisit v("k");
  v.caller().WeaponNumber = 1;
  // Sent raw, this sequence would clear the caller's screen. Only the escape byte becomes a dot;
  // the printable "[2J" stays.
  v.caller().WeaponName = "Evil\x1b[2JBlade";
  TradeWeapon(v.visit, 1, 2, "Sling Shot");
  EXPECT_NE(v.term.output.find("`2Your `0Evil.[2JBlade`2 just sold"), std::string::npos);
}

TEST(TradeArmor, ChangesDefenseAndTheArmourOnly) {
  MarketVisit v("k");
  v.caller().ArmorNumber = 4;
  v.caller().ArmorName = "Leather";
  v.caller().Defense = 10;  // 10 - 30 is below zero: 1
  v.caller().Strength = 30;
  v.caller().WeaponNumber = 3;
  v.caller().WeaponName = "Axe";
  v.caller().Gold = 100;
  // Armour 4 is worth 10000 and takes off 30, by the same sale table as weapons, but from defense.
  // The weapon and strength set above would show a write to the wrong fields.
  TradeArmor(v.visit, 4, 8, "Weld Suit");
  EXPECT_EQ(v.term.output, std::string("\n"
                                       "`2Your `0Leather`2 just sold for `$5000`2 gold.\n"
                                       "\n"
                                       "`0Weld Suit`2 is now in your possession.\n") +
                               kMore);
  EXPECT_EQ(v.caller().Defense, 1 + 150);
  EXPECT_EQ(v.caller().ArmorNumber, 8);
  EXPECT_EQ(v.caller().ArmorName, "Weld Suit");
  EXPECT_EQ(v.caller().Gold, 100 + 5000 - 300000);
  EXPECT_EQ(v.caller().Strength, 30);
  EXPECT_EQ(v.caller().WeaponNumber, 3);
  EXPECT_EQ(v.caller().WeaponName, "Axe");
}

TEST(TradeWeapon, ALongNameIsCutToTwentyCharacters) {
  MarketVisit v("k");
  TradeWeapon(v.visit, 0, 2, "A name far longer than twenty");
  EXPECT_EQ(v.caller().WeaponName, "A name far longer th");
}

TEST(TradeArmor, ThePurchaseTable) {
  const PurchaseCase cases[] = {
      {2, "Lead Pan", 1500, 15},
      {5, "Porcupine Skin", 50000, 50},
      {8, "Weld Suit", 300000, 150},
      {10, "Ghod Armor", 2000000, 300},
      {13, "Hand of Chance", 75000000, 1000},
      {15, "Fairy's Light", 1000000000, 2800},
  };
  for (const PurchaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketVisit v("k");
    v.caller().Defense = 20;
    TradeArmor(v.visit, 0, c.number, c.name);
    EXPECT_EQ(v.caller().Gold, -c.price);
    EXPECT_EQ(v.caller().Defense, 20 + c.bonus);
    // Still the fixture's 100: armour adds to defense alone.
    EXPECT_EQ(v.caller().Strength, 100);
    EXPECT_EQ(v.caller().ArmorName, c.name);
  }
}

TEST(PurchaseValue, OnlyTheCataloguesNumbersOfEachKind) {
  EXPECT_EQ(PurchaseValue(Goods::kWeapon, 8).Gold, 300000);
  EXPECT_EQ(PurchaseValue(Goods::kArmor, 8).Bonus, 150);
  // Numbers 1, 3 and 14 have a value when sold but none here, because they are not for purchase.
  // An unlisted number gives zeros rather than an error, so a zero price must not be read as free
  // goods.
  for (uint8_t number : {0, 1, 3, 14, 16, 255}) {
    SCOPED_TRACE(static_cast<int>(number));
    EXPECT_EQ(PurchaseValue(Goods::kWeapon, number).Gold, 0);
    EXPECT_EQ(PurchaseValue(Goods::kArmor, number).Bonus, 0);
  }
  // Number 2 is listed for weapons and armour, yet a kind without a catalogue still gives zero.
  EXPECT_EQ(PurchaseValue(Goods::kHorse, 2).Gold, 0);
}

}  // namespace
}  // namespace tusk::market

// The black market's catalogue: every item the old man sells, one row each,
// in menu order. The market's menus read it (black_market.cc), and so does
// the weapon and armour trade for the gold and bonus of what it hands over
// (trade.cc). A new item is one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "lord/player_record.h"
#include "prices/cost_formula.h"

namespace tusk::market {

// How an item is sold.
enum class Kind {
  kCounted,      // asks how many
  kOneOff,       // one at a time
  kClassChange,  // asks for the class
  kTrade,        // the weapon or armour trade, paid in gold
};

// What a one-off item or a trade is; a counted item is its Points field.
enum class Goods {
  kPoints,
  kNameChange,
  kSexChange,
  kFlirtAgain,
  kSeeMaster,
  kHearBard,
  kClassChange,
  kFairy,
  kHorse,
  kWeapon,
  kArmor,
};

// The field of the caller's record that a counted item's points go into.
// Its bound is the largest value of the field's type: the old man sells no
// more than that leaves room for, so no purchase wraps a field.
using PointsField = std::variant<int16_t lord::PlayerRecord::*, int32_t lord::PlayerRecord::*,
                                 uint8_t lord::PlayerRecord::*>;

struct Item {
  char Menu;         // the main-menu key of its sub-menu
  const char* Line;  // its menu line, up to the price; its key stands there (KeyOf)
  Kind How;
  Goods What = Goods::kPoints;
  size_t PriceSlot = 0;  // in VisitPrices; not for trades
  PointsField Points{};  // counted: where the points go
  // Counted: a day's counter that every purchase raises by one (never
  // wrapping to 0); nullptr: none.
  uint8_t lord::PlayerRecord::*DayCount = nullptr;
  int32_t Gold = 0;            // trades: in gold; the BarCoin price is this over the rate
  int16_t Bonus = 0;           // trades: added to Strength (a weapon) or Defense (an armour)
  uint8_t Number = 0;          // trades: its item number in LORD
  const char* Name = nullptr;  // trades: its name in LORD
};

using lord::PlayerRecord;
using prices::VisitPrices;

// Every item in menu order: a sub-menu shows its items in this order.
inline constexpr Item kItems[] = {
    {.Menu = 'C',
     .Line = "            `0(`2H`0)`2it points `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kHitPoint,
     .Points = &PlayerRecord::HitPoints},
    {.Menu = 'C',
     .Line = "            `0(`2S`0)`2trength   `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kStrengthPoint,
     .Points = &PlayerRecord::Strength},
    {.Menu = 'C',
     .Line = "            `0(`2D`0)`2efense    `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kDefensePoint,
     .Points = &PlayerRecord::Defense},
    {.Menu = 'C',
     .Line = "            `0(`2C`0)`2harm      `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kCharmPoint,
     .Points = &PlayerRecord::Charm},

    {.Menu = 'L',
     .Line = "            `!(`$N`!)`2ame Change `5- `%",
     .How = Kind::kOneOff,
     .What = Goods::kNameChange,
     .PriceSlot = VisitPrices::kNameChange},
    {.Menu = 'L',
     .Line = "            `!(`$S`!)`2ex Change  `5- `%",
     .How = Kind::kOneOff,
     .What = Goods::kSexChange,
     .PriceSlot = VisitPrices::kSexChange},

    {.Menu = 'A',
     .Line = "            `0(`2F`0)`%lirt Again      `5- `2",
     .How = Kind::kOneOff,
     .What = Goods::kFlirtAgain,
     .PriceSlot = VisitPrices::kFlirtAgain},
    {.Menu = 'A',
     .Line = "            `0(`2S`0)`%ee Master Again `5- `2",
     .How = Kind::kOneOff,
     .What = Goods::kSeeMaster,
     .PriceSlot = VisitPrices::kSeeMaster},
    {.Menu = 'A',
     .Line = "            `0(`2H`0)`%ear Bard Again `5- `2",
     .How = Kind::kOneOff,
     .What = Goods::kHearBard,
     .PriceSlot = VisitPrices::kHearBard},

    {.Menu = 'D',
     .Line = "            `0(`2F`0)`2orest Fights `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kForestFight,
     .Points = &PlayerRecord::ForestFights},
    {.Menu = 'D',
     .Line = "            `0(`2U`0)`2ser Fights   `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kUserFight,
     .Points = &PlayerRecord::UserFights},

    {.Menu = 'E',
     .Line = "            `0(`2E`0)`2xperience `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kExperiencePoint,
     .Points = &PlayerRecord::Experience},

    {.Menu = 'G',
     .Line = "            `0(`2G`0)`2ems `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kGem,
     .Points = &PlayerRecord::Gems},

    {.Menu = 'S',
     .Line = "            `0(`2S`0)`2kill Change `5- `%",
     .How = Kind::kClassChange,
     .What = Goods::kClassChange,
     .PriceSlot = VisitPrices::kClassChange},
    // The design's purchase, as the original module made it: Death Knight
    // points count the day on MysticalToday (218), the Mystical byte; byte
    // 217 is never touched and rides along in Raw.
    {.Menu = 'S',
     .Line = "            `0(`2D`0)`2eathknights `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kSkillPoint,
     .Points = &PlayerRecord::DeathKnightSkill,
     .DayCount = &PlayerRecord::MysticalToday},
    {.Menu = 'S',
     .Line = "            `0(`2M`0)`2ystical     `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kSkillPoint,
     .Points = &PlayerRecord::MysticalSkill,
     .DayCount = &PlayerRecord::MysticalToday},
    {.Menu = 'S',
     .Line = "            `0(`2T`0)`2heiving     `5- `%",
     .How = Kind::kCounted,
     .PriceSlot = VisitPrices::kSkillPoint,
     .Points = &PlayerRecord::ThievingSkill,
     .DayCount = &PlayerRecord::ThievingToday},

    {.Menu = 'W',
     .Line = "            `0(`2S`0)`2ling Shot      `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 1500,
     .Bonus = 15,
     .Number = 2,
     .Name = "Sling Shot"},
    {.Menu = 'W',
     .Line = "            `0(`2D`0)`2agger of Pain  `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 50000,
     .Bonus = 50,
     .Number = 5,
     .Name = "Dagger of Pain"},
    {.Menu = 'W',
     .Line = "            `0(`2L`0)`2ick of Flame   `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 300000,
     .Bonus = 150,
     .Number = 8,
     .Name = "Lick of Flame"},
    {.Menu = 'W',
     .Line = "            `0(`2K`0)`2iss of Death   `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 2000000,
     .Bonus = 300,
     .Number = 10,
     .Name = "Kiss of Death"},
    {.Menu = 'W',
     .Line = "            `0(`2J`0)`2oust           `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 75000000,
     .Bonus = 1000,
     .Number = 13,
     .Name = "Joust"},
    {.Menu = 'W',
     .Line = "            `0(`2T`0)`2ouch of Light  `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kWeapon,
     .Gold = 1000000000,
     .Bonus = 2800,
     .Number = 15,
     .Name = "Touch of Light"},

    {.Menu = 'N',
     .Line = "            `0(`2L`0)`2ead Pan        `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 1500,
     .Bonus = 15,
     .Number = 2,
     .Name = "Lead Pan"},
    {.Menu = 'N',
     .Line = "            `0(`2P`0)`2orcupine Skin  `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 50000,
     .Bonus = 50,
     .Number = 5,
     .Name = "Porcupine Skin"},
    {.Menu = 'N',
     .Line = "            `0(`2W`0)`2eld Suit       `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 300000,
     .Bonus = 150,
     .Number = 8,
     .Name = "Weld Suit"},
    {.Menu = 'N',
     .Line = "            `0(`2G`0)`2hod Armor      `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 2000000,
     .Bonus = 300,
     .Number = 10,
     .Name = "Ghod Armor"},
    {.Menu = 'N',
     .Line = "            `0(`2H`0)`2and of Chance  `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 75000000,
     .Bonus = 1000,
     .Number = 13,
     .Name = "Hand of Chance"},
    {.Menu = 'N',
     .Line = "            `0(`2F`0)`2airy's Light   `5- `%",
     .How = Kind::kTrade,
     .What = Goods::kArmor,
     .Gold = 1000000000,
     .Bonus = 2800,
     .Number = 15,
     .Name = "Fairy's Light"},

    {.Menu = 'F',
     .Line = "            `0(`2F`0)`%airies       `5- `%",
     .How = Kind::kOneOff,
     .What = Goods::kFairy,
     .PriceSlot = VisitPrices::kFairy},
    {.Menu = 'F',
     .Line = "            `0(`2H`0)`%orsies       `5- `%",
     .How = Kind::kOneOff,
     .What = Goods::kHorse,
     .PriceSlot = VisitPrices::kHorse},
};

// A menu line's key: the letter inside its first bracket, after the
// bracket's colour code ("`0(`2H`0)`2it points" is H); 0 for a line
// without one. The line is the one place an item's key is written.
constexpr char KeyOf(std::string_view line) {
  const size_t open = line.find_first_of("([");
  if (open == std::string_view::npos || line.size() < open + 7) return 0;
  const std::string_view key = line.substr(open, 7);  // "(`2H`0)"
  const char close = key[0] == '(' ? ')' : ']';
  if (key[1] != '`' || key[4] != '`' || key[6] != close) return 0;
  return key[3] >= 'A' && key[3] <= 'Z' ? key[3] : 0;
}
constexpr char KeyOf(const Item& item) { return KeyOf(item.Line); }

// Every item's line shows a key, and no two items of a sub-menu share one.
constexpr bool ItemKeysFit() {
  for (const Item& item : kItems) {
    if (KeyOf(item) == 0) return false;
    for (const Item& other : kItems) {
      if (&other != &item && other.Menu == item.Menu && KeyOf(other) == KeyOf(item)) return false;
    }
  }
  return true;
}
static_assert(ItemKeysFit(), "kItems: each line shows its key, unique in its sub-menu");

// The trade row of `what` (kWeapon or kArmor) sold under item number
// `number`; nullptr when the black market sells none.
constexpr const Item* TradeItem(Goods what, uint8_t number) {
  for (const Item& item : kItems) {
    if (item.How == Kind::kTrade && item.What == what && item.Number == number) return &item;
  }
  return nullptr;
}

}  // namespace tusk::market

// The lines of "tuskden.cfg", one row each: where the line's value goes,
// what a new file holds there, and how the setup program's editor shows it.
// ParseConfig, ConfigLines, DefaultConfigLines (bar_config.h) and the editor
// read this table and nothing else, so a new price is one row here and one
// slot in VisitPrices.
#pragma once

#include <cstddef>
#include <iterator>

#include "prices/cost_formula.h"

namespace tusk::visit {

// What a line of the file holds.
enum class Setting {
  kLordPath,  // the LORD directory
  kFormula,   // a price formula, for its slot of VisitPrices
  kReserved,  // kept as read and written back
};

struct ConfigLine {
  int Line;  // its line of the file, from 1
  Setting What;
  size_t Slot = 0;           // kFormula: the slot of VisitPrices; kReserved: 0 or 1
  const char* Default = "";  // what a newly created file holds
  char Key = '\0';           // the editor's key; '\0': not on the editor's screen
  const char* Label = "";    // the editor's text before the value, 32 characters on screen
  const char* Help = "";     // the editor's line when the setting is chosen
};

// In the order of the editor's screen, which is not the order of the file.
inline constexpr ConfigLine kConfigTable[] = {
    {.Line = 1,
     .What = Setting::kLordPath,
     .Default = "c:\\lord\\",
     .Key = '1',
     .Label = "`91] `$Path to LORD files`!         : `%",
     .Help = "`0This is the path to your LORD directory!"},
    {.Line = 2,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kNameChange,
     .Default = "L*L*300",
     .Key = '2',
     .Label = "`92] `%BarCoin Cost of Name Change`!: `0",
     .Help = "`2This is the cost of changing your name in LORD in BarCoins!"},
    {.Line = 3,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kHitPoint,
     .Default = "L*L*L*L*300",
     .Key = '3',
     .Label = "`93] `%BarCoin Cost per Hit Point `!: `0",
     .Help = "`2This is the cost of one hit point in BarCoins!"},
    {.Line = 4,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kSeeMaster,
     .Default = "L*L*300",
     .Key = '4',
     .Label = "`94] `%BarCoin Cost to See Master `!: `0",
     .Help = "`2This is the cost to see the master again in BarCoins!"},
    {.Line = 5,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kForestFight,
     .Default = "L*L*L*L*500",
     .Key = '5',
     .Label = "`95] `%BarCoin Cost / Forest Fight`!: `0",
     .Help = "`2This is the cost of one forest fight in BarCoins!"},
    {.Line = 6,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kUserFight,
     .Default = "L*L*L*L*1000",
     .Key = '6',
     .Label = "`96] `%BarCoin Cost / User Fight  `!: `0",
     .Help = "`2This is the cost of one user fight in BarCoins!"},
    {.Line = 7,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kExchangeRate,
     .Default = "10",
     .Key = '7',
     .Label = "`97] `%BarCoins per Gold Piece    `!: `0",
     .Help = "`2This is the Exchange Rate - How Many Gold Pieces to a BarCoin?"},
    {.Line = 8,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kDefensePoint,
     .Default = "L*L*L*L*300",
     .Key = '8',
     .Label = "`98] `%BarCoin Cost / Defense     `!: `0",
     .Help = "`2This is the cost of one Defense Point in BarCoins"},
    {.Line = 9,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kStrengthPoint,
     .Default = "L*L*L*L*300",
     .Key = '9',
     .Label = "`99] `%BarCoin Cost / Strength    `!: `0",
     .Help = "`2This is the cost of one Strength Point in BarCoins!"},
    {.Line = 10,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kCharmPoint,
     .Default = "L*L*300",
     .Key = '0',
     .Label = "`90] `%BarCoin Cost / Charm       `!: `0",
     .Help = "`2This is the cost of one Charm Point in BarCoins!"},
    {.Line = 11,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kFlirtAgain,
     .Default = "L*L*L*L*100",
     .Key = 'A',
     .Label = "`9A] `%BarCoin Cost to Flirt Again`!: `0",
     .Help = "`2This is the cost to flirt with Violet again in BarCoins!"},
    {.Line = 21,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kDieWithoutPenalty,
     .Default = "L*L*L*L*10000",
     .Key = 'B',
     .Label = "`9B] `%BarCoins to Die            `!: `0",
     .Help = "`2This is the cost to Die without penalty in BarCoins!"},
    {.Line = 12,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kGem,
     .Default = "L*L*300",
     .Key = 'C',
     .Label = "`9C] `%BarCoin Cost / Gem         `!: `0",
     .Help = "`2This is the cost of one Gem in BarCoins!"},
    // Two lines, one setting: a read takes line 13, then line 14, which is
    // in force; every save writes the formula on both. Only a new file's
    // defaults tell them apart, and the editor shows the setting once.
    {.Line = 13,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kExperiencePoint,
     .Default = "L*L*L*L*10"},
    {.Line = 14,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kExperiencePoint,
     .Default = "L*L*L*L*3000",
     .Key = 'D',
     .Label = "`9D] `%BarCoin Cost / Exp Point   `!: `0",
     .Help = "`2This is the cost of one Experience Point in BarCoins!"},
    {.Line = 15,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kSexChange,
     .Default = "L*L*L*L*700",
     .Key = 'E',
     .Label = "`9E] `%BarCoin Cost For Sex Change`!: `0",
     .Help = "`2This is the cost to change your sex in BarCoins!"},
    {.Line = 17,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kHearBard,
     .Default = "L*L*L*L*900",
     .Key = 'F',
     .Label = "`9F] `%BarCoin Cost / Hear Bard   `!: `0",
     .Help = "`2This is the cost to hear the Bard Again in BarCoins!"},
    {.Line = 16,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kClassChange,
     .Default = "L*L*L*L*L*1000",
     .Key = 'G',
     .Label = "`9G] `%BarCoin Cost / Class Change`!: `0",
     .Help = "`2This is the cost to change your class in BarCoins!"},
    {.Line = 18,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kSkillPoint,
     .Default = "L*L*L*L*1000",
     .Key = 'H',
     .Label = "`9H] `%BarCoin Cost / Skill Point `!: `0",
     .Help = "`2This is the cost of a Skill Point!"},
    {.Line = 19,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kFairy,
     .Default = "L*L*L*L*L*10000",
     .Key = 'I',
     .Label = "`9I] `%BarCoin Cost / Fairy       `!: `0",
     .Help = "`2This is the cost of a fairy in BarCoins!"},
    {.Line = 20,
     .What = Setting::kFormula,
     .Slot = prices::VisitPrices::kHorse,
     .Default = "L*L*L*L*10000",
     .Key = 'J',
     .Label = "`9J] `%BarCoin Cost / Horse       `!: `0",
     .Help = "`2This is the cost of a horse in BarCoins!"},
    {.Line = 22, .What = Setting::kReserved, .Slot = 0},
    {.Line = 23, .What = Setting::kReserved, .Slot = 1},
};

inline constexpr int kConfigLines = static_cast<int>(std::size(kConfigTable));
inline constexpr size_t kReservedLines = 2;

// The row of file line `line` (1..kConfigLines).
constexpr const ConfigLine& RowOfLine(int line) {
  for (const ConfigLine& row : kConfigTable) {
    if (row.Line == line) return row;
  }
  return kConfigTable[0];  // not reached: the check below holds for every line
}

// Every line of the file has exactly one row, every slot of VisitPrices and
// every reserved line at least one, and no two rows share an editor key.
constexpr bool TableIsWhole() {
  for (int line = 1; line <= kConfigLines; ++line) {
    int rows = 0;
    for (const ConfigLine& row : kConfigTable) rows += row.Line == line;
    if (rows != 1) return false;
  }
  for (size_t slot = 0; slot < prices::kPriceCount; ++slot) {
    bool filled = false;
    for (const ConfigLine& row : kConfigTable) {
      filled = filled || (row.What == Setting::kFormula && row.Slot == slot);
    }
    if (!filled) return false;
  }
  for (const ConfigLine& row : kConfigTable) {
    if (row.What == Setting::kFormula && row.Slot >= prices::kPriceCount) return false;
    if (row.What == Setting::kReserved && row.Slot >= kReservedLines) return false;
    if (row.Key == '\0') continue;
    for (const ConfigLine& other : kConfigTable) {
      if (&other != &row && other.Key == row.Key) return false;
    }
  }
  return true;
}
static_assert(TableIsWhole(), "kConfigTable: one row per line, every slot filled, keys unique");

}  // namespace tusk::visit

#include "bartender/drinks.h"

#include <array>
#include <string>
#include <string_view>

#include "terminal/text.h"

namespace tusk::bartender {
namespace {

using terminal::WriteCodedLine;

struct Drink {
  int key;              // the key that orders it, in capitals
  int32_t price;        // in BarCoins
  DrinkLevel level;     // what the glass holds after it
  std::string_view line;  // as the waitress lists it
};

constexpr std::array<Drink, 6> kDrinks = {{
    {'P', 3, 5, "                 `0(`#P`0)`2hlegm Nog `!- `2   3 `#BarCoins"},
    {'N', 10, 11, "                 `0(`#N`0)`2yte-Quill `!- `2  10 `#BarCoins"},
    {'S', 25, 15, "                 `0(`#S`0)`2ake       `!- `2  25 `#BarCoins"},
    {'R', 50, 29, "                 `0(`#R`0)`2ed Dawg   `!- `2  50 `#BarCoins"},
    {'H', 100, 49, "                 `0(`#H`0)`2urricane  `!- `2 100 `#BarCoins"},
    {'E', 1000, 79, "                 `0(`#E`0)`2verClear  `!- `21000 `#BarCoins"},
}};

constexpr int kBuyKey = 'B';
constexpr int kLeaveAloneKey = 'A';

// Blank lines of this scene are empty lines (no space), unlike the
// conversation's.
using terminal::EmptyLine;

// Reads keys until one of `keys` (in either case); the others are ignored
// without a word.
int ReadOneOf(terminal::Terminal& term, std::string_view keys) {
  for (;;) {
    int key = terminal::ReadUpperKey(term);
    if (key > 0 && key < 128 && keys.find(static_cast<char>(key)) != std::string_view::npos) {
      return key;
    }
  }
}

void ShowEmptyGlass(terminal::Terminal& term) {
  EmptyLine(term);
  WriteCodedLine(term, "`2Tuskgrave looks sadly at his empty beer glass.");
  EmptyLine(term);
  WriteCodedLine(term, "`2Now he's looking at you...  What will you do?");
  EmptyLine(term);
  WriteCodedLine(term, "`0[`2B`0]`2uy the man another beer!");
  WriteCodedLine(term, "`0[`2S`0]`2tand up and leave the table.");
}

void ShowWaitress(terminal::Terminal& term, int32_t balance) {
  EmptyLine(term);
  WriteCodedLine(term, "`2A good-looking waitress comes over to your table.");
  WriteCodedLine(term, "She takes one glance at Tuskgrave, and then at you.");
  WriteCodedLine(term, "`0\"`2Buying a drink for the boss?`0\"");
  EmptyLine(term);
  WriteCodedLine(term, "`2  We got...");
  for (const Drink& drink : kDrinks) WriteCodedLine(term, drink.line);
  EmptyLine(term);
  WriteCodedLine(term, "`2Or if you wish to leave the boss `#[`0A`#]`2lone, I understand.");
  EmptyLine(term);
  WriteCodedLine(term, "`2You have `%" + std::to_string(balance) + "`2 BarCoins.");
}

// The waitress's round: the level of the drink bought, or kLeaveTable.
DrinkLevel OrderFromWaitress(terminal::Terminal& term, int32_t& balance) {
  ShowWaitress(term, balance);
  int key = ReadOneOf(term, "AEHNPRS");
  if (key == kLeaveAloneKey) return kLeaveTable;
  for (const Drink& drink : kDrinks) {
    if (drink.key != key) continue;
    if (balance < drink.price) {
      WriteCodedLine(term, "`2You can't afford to pay this!");
      return kLeaveTable;
    }
    balance -= drink.price;
    return drink.level;
  }
  return kLeaveTable;  // not reached: every other key is a drink
}

}  // namespace

DrinkLevel CheckGlass(terminal::Terminal& term, DrinkLevel level, int32_t& balance) {
  if (level > 0) return level;
  ShowEmptyGlass(term);
  int key = ReadOneOf(term, "BS");
  EmptyLine(term);
  DrinkLevel result = key == kBuyKey ? OrderFromWaitress(term, balance) : kLeaveTable;
  terminal::WaitMoreLine(term);
  return result;
}

}  // namespace tusk::bartender

#include "bartender/drinks.h"

#include <array>
#include <string>
#include <string_view>

#include "terminal/text.h"
#include "visit/safe_answers.h"

namespace tusk::bartender {
namespace {

using terminal::WriteCodedLine;

// A drink of the waitress's list. Its line is the design's text, and the
// only place that states the drink's key (inside "(`#P`0)") and its price
// (the number before " `#BarCoins"): the waitress's keys and what a drink
// costs are read out of it.
struct Drink {
  DrinkLevel level;       // what the glass holds after it
  std::string_view line;  // as the waitress lists it
};

constexpr std::array kDrinks = {
    Drink{.level = 5, .line = "                 `0(`#P`0)`2hlegm Nog `!- `2   3 `#BarCoins"},
    Drink{.level = 11, .line = "                 `0(`#N`0)`2yte-Quill `!- `2  10 `#BarCoins"},
    Drink{.level = 15, .line = "                 `0(`#S`0)`2ake       `!- `2  25 `#BarCoins"},
    Drink{.level = 29, .line = "                 `0(`#R`0)`2ed Dawg   `!- `2  50 `#BarCoins"},
    Drink{.level = 49, .line = "                 `0(`#H`0)`2urricane  `!- `2 100 `#BarCoins"},
    Drink{.level = 79, .line = "                 `0(`#E`0)`2verClear  `!- `21000 `#BarCoins"},
};

constexpr std::string_view kKeyOpening = "(`#";
constexpr std::string_view kPriceOpening = "`!- `2";
constexpr std::string_view kPriceEnd = " `#BarCoins";

// The key that orders the drink of `line`, in capitals; 0 for a line
// without one.
constexpr char KeyOf(std::string_view line) {
  const size_t at = line.find(kKeyOpening);
  return at == std::string_view::npos || at + kKeyOpening.size() >= line.size()
             ? '\0'
             : line[at + kKeyOpening.size()];
}

// The price in BarCoins that `line` shows, right-aligned between "`!- `2"
// and " `#BarCoins"; 0 for a line without one.
constexpr int32_t PriceOf(std::string_view line) {
  const size_t opening = line.find(kPriceOpening);
  if (opening == std::string_view::npos || !line.ends_with(kPriceEnd)) return 0;
  const size_t end = line.size() - kPriceEnd.size();
  int32_t price = 0;
  for (size_t i = opening + kPriceOpening.size(); i < end; ++i) {
    if (line[i] == ' ') continue;
    if (line[i] < '0' || line[i] > '9') return 0;
    price = price * 10 + (line[i] - '0');
  }
  return price;
}

constexpr int kBuyKey = 'B';
constexpr int kStandUpKey = 'S';
constexpr int kLeaveAloneKey = 'A';
static_assert(visit::SafeKey(visit::Prompt::kEmptyGlass) == kStandUpKey);
static_assert(visit::SafeKey(visit::Prompt::kWaitress) == kLeaveAloneKey);

// Every drink's key, then the key that leaves the boss alone.
constexpr std::array<char, kDrinks.size() + 1> WaitressKeys() {
  std::array<char, kDrinks.size() + 1> keys{};
  for (size_t i = 0; i < kDrinks.size(); ++i) keys[i] = KeyOf(kDrinks[i].line);
  keys.back() = kLeaveAloneKey;
  return keys;
}
constexpr std::array<char, kDrinks.size() + 1> kWaitressKeys = WaitressKeys();

// Each drink has a capital key of its own, other than the waitress's A, a
// price, and a level that a glass can hold and CheckGlass can return.
constexpr bool DrinksAreWhole() {
  for (size_t i = 0; i < kWaitressKeys.size(); ++i) {
    if (kWaitressKeys[i] < 'A' || kWaitressKeys[i] > 'Z') return false;
    for (size_t j = 0; j < i; ++j) {
      if (kWaitressKeys[j] == kWaitressKeys[i]) return false;
    }
  }
  for (const Drink& drink : kDrinks) {
    if (PriceOf(drink.line) <= 0 || drink.level == 0 || drink.level >= kLeaveTable) return false;
  }
  return true;
}
static_assert(DrinksAreWhole(), "kDrinks: a key of its own, a price and a level on every row");

// Blank lines of this scene are empty lines (no space), unlike the
// conversation's.
using terminal::EmptyLine;

// Reads keys until one of `keys` (in either case); the others are ignored
// without a word.
int ReadOneOf(terminal::Terminal& term, std::string_view keys, visit::Prompt safe) {
  for (;;) {
    int key = terminal::ReadUpperKey(term, visit::SafeKey(safe));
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
  int key = ReadOneOf(term, std::string_view(kWaitressKeys.data(), kWaitressKeys.size()),
                      visit::Prompt::kWaitress);
  if (key == kLeaveAloneKey) return kLeaveTable;
  for (const Drink& drink : kDrinks) {
    if (KeyOf(drink.line) != key) continue;
    const int32_t price = PriceOf(drink.line);
    if (balance < price) {
      WriteCodedLine(term, "`2You can't afford to pay this!");
      return kLeaveTable;
    }
    balance -= price;
    return drink.level;
  }
  return kLeaveTable;  // not reached: every other key is a drink
}

}  // namespace

DrinkLevel CheckGlass(terminal::Terminal& term, DrinkLevel level, int32_t& balance) {
  if (level > 0) return level;
  ShowEmptyGlass(term);
  constexpr char kEmptyGlassKeys[] = {kBuyKey, kStandUpKey};
  int key = ReadOneOf(term, std::string_view(kEmptyGlassKeys, std::size(kEmptyGlassKeys)),
                      visit::Prompt::kEmptyGlass);
  EmptyLine(term);
  DrinkLevel result = key == kBuyKey ? OrderFromWaitress(term, balance) : kLeaveTable;
  terminal::WaitMoreLine(term);
  return result;
}

}  // namespace tusk::bartender

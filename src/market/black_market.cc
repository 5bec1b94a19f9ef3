#include "market/black_market.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "lord/locked_player_file.h"
#include "lord/rename_record.h"
#include "market/goods.h"
#include "market/trade.h"
#include "platform/files.h"
#include "platform/number_rule.h"
#include "prices/cost_formula.h"
#include "terminal/text.h"
#include "visit/leaving.h"
#include "visit/player_name.h"
#include "visit/safe_answers.h"

namespace tusk::market {
namespace {

using lord::PlayerRecord;
using prices::VisitPrices;
using terminal::BlankLine;
using terminal::Terminal;
using terminal::WaitMore;
using terminal::WriteCoded;
using terminal::WriteCodedLine;
using visit::Prompt;
using visit::SafeKey;
using visit::ShownName;
using visit::Visit;

constexpr char kFairyFlag[] = "FAIRY YES";
constexpr size_t kNameWidth = 20;
constexpr char kNameTakenLine[] =
    "`%The old man shakes his head.  Somebody already goes by that name.";

constexpr char kOldManAtSupply[] = "`%The old man looks back at his supply.";
constexpr char kOldManAtYou[] = "`%The old man looks back at you.";
constexpr char kExpectantly[] = "`%The Old Man looks at you expectantly.";
constexpr char kTwiddling[] = "`%The Old Man is twiddling his thumbs.";
constexpr char kReturnGreen[] = "            `0(`2R`0)`2eturn to the Bar";
constexpr char kReturnCyan[] = "            `!(`$R`!)`2eturn to the Bar";
constexpr char kReturnCyanWhite[] = "            `!(`$R`!)`%eturn to the Bar";

struct SubMenu {
  char Key;  // its key in the old man's main menu
  const char* Header;
  const char* ReturnLine;
  const char* Prompt;
  // The old man's line before a purchase: every counted one, and the
  // one-off ones of the sub-menu that has it; nullptr: none.
  const char* Opening;
};

constexpr SubMenu kSubMenus[] = {
    {'C', "`0\"`2Ahh... You are interested in General Warez...`0\"", kReturnGreen, kExpectantly,
     kOldManAtSupply},
    {'L', "`0\"`2Ahh... You are interested in Changing...`0\"", kReturnCyan, kExpectantly, nullptr},
    {'A', "`0\"`2Ahh... You are interested in doing things again...`0\"", kReturnCyanWhite,
     kExpectantly, nullptr},
    {'D', "`0\"`2Ahh... You are interested in Dailies...", kReturnGreen, kExpectantly,
     kOldManAtYou},
    {'E', "`0\"`2Ahh... You are interested in Experience...", kReturnGreen, kExpectantly,
     kOldManAtYou},
    {'G', "`0\"`2Ahh... You are interested in Gems...", kReturnGreen, kExpectantly, kOldManAtYou},
    {'S', "`0\"`2Ahh... You are interested in Skills...", kReturnGreen,
     "`%The Old Man says that you'll also get an extra pt for that day.", kOldManAtYou},
    {'W', "`0\"`2Ahh... You are interested in Weapons...", kReturnGreen, kTwiddling, nullptr},
    {'N', "`0\"`2Ahh... You are interested in Armor...", kReturnGreen, kTwiddling, nullptr},
    {'F', "`0\"`2Ahh... You are interested in Forest Specialities...`0\"", kReturnCyanWhite,
     kExpectantly, kOldManAtYou},
};

// The main menu, with both kinds of free line.
constexpr const char* kMainMenu[] = {
    "`2You look at the old man, but he seems too tired to say anything.",
    "`2He guestures to the list on the table.  It is apparent that you",
    "`2must push down one of the lumps.",
    terminal::kBlankLine,
    "      `2[`5C`2]haracter Enhancements       `2[`5L`2]ooks",
    "      `2[`5A`2]gain - Deja Vu              `2[`5D`2]ailies",
    "      `2[`5E`2]xperience                   `2[`5G`2]ems",
    "      `2[`5S`2]kills                       `2[`5F`2]orest Specialities",
    "      `2[`5W`2]eapon Market                `2[`5N`2]ew Armor Market",
    terminal::kEmptyLine,
    "                         `2[`5R`2]eturn to Bar",
    terminal::kBlankLine,
};
constexpr char kMainPrompt[] = "`2The old man looks up at you inquiringly: ";
constexpr char kReturnKey = 'R';
static_assert(SafeKey(Prompt::kMarketMenu) == kReturnKey);

struct ClassChoice {
  uint8_t SkillClass;
  const char* Line;  // its key stands there (KeyOf)
};

constexpr ClassChoice kClasses[] = {
    {1, "`0[`2D`0]`2eathknights"},
    {2, "`0[`2M`0]`2ystical    "},
    {3, "`0[`2T`0]`2hieving"},
};
static_assert(
    [] {
      for (const ClassChoice& choice : kClasses) {
        if (KeyOf(choice.Line) == 0) return false;
      }
      return true;
    }(),
    "kClasses: each line shows its key");

// A price that is not positive cannot be divided by: its item is not sold.
constexpr char kNotForSale[] =
    "`%The old man shakes his head.  `0\"`2That one is not for sale.`0\"";

const SubMenu* FindSubMenu(int key) {
  for (const SubMenu& menu : kSubMenus) {
    if (menu.Key == key) return &menu;
  }
  return nullptr;
}

const Item* FindItem(char menu, int key) {
  for (const Item& item : kItems) {
    if (item.Menu == menu && KeyOf(item) == key) return &item;
  }
  return nullptr;
}

int32_t PriceOf(const Visit& visit, const Item& item) {
  if (item.How == Kind::kTrade) {
    const int32_t rate = visit.ExchangeRate();
    return rate > 0 ? item.Gold / rate : 0;
  }
  return visit.Prices.Prices[item.PriceSlot];
}

// Lines of items already owned or not open to the caller stay off the menu;
// their keys still work.
bool IsShown(Visit& visit, Goods goods) {
  const PlayerRecord& caller = visit.Caller();
  switch (goods) {
    case Goods::kFlirtAgain:
      return caller.Flirted == 5;
    case Goods::kSeeMaster:
      return caller.MasterSeen == 5;
    case Goods::kHearBard:
      return caller.BardHeard == 5;
    case Goods::kFairy:
      return visit.NodeInfo[platform::kNodeInfoFairy] != kFairyFlag;
    case Goods::kHorse:
      return caller.HasHorse != 1;
    default:
      return true;
  }
}

// The points a counted item's field can still take before its largest
// value, so that no purchase wraps a field.
int64_t RoomLeft(const PlayerRecord& caller, const Item& item) {
  return std::visit(
      [&](auto field) -> int64_t {
        using Field = std::remove_cvref_t<decltype(caller.*field)>;
        return int64_t{std::numeric_limits<Field>::max()} - caller.*field;
      },
      item.Points);
}

template <typename Field>
void AddTo(Field& field, int32_t n) {
  field = static_cast<Field>(field + n);
}

// A day's counter goes up by one but never wraps to 0.
void CountOneMore(uint8_t& counter) {
  if (counter < std::numeric_limits<uint8_t>::max()) ++counter;
}

// `n` points of a counted item; n is within RoomLeft.
void AddPoints(PlayerRecord& caller, const Item& item, int32_t n) {
  std::visit([&](auto field) { AddTo(caller.*field, n); }, item.Points);
  if (item.DayCount != nullptr) CountOneMore(caller.*item.DayCount);
}

void ApplyOneOff(Visit& visit, Goods goods) {
  PlayerRecord& caller = visit.Caller();
  switch (goods) {
    case Goods::kSexChange:
      caller.Sex = caller.Sex == 5 ? 0 : 5;
      return;
    case Goods::kFlirtAgain:
      caller.Flirted = 0;
      return;
    case Goods::kSeeMaster:
      caller.MasterSeen = 0;
      return;
    case Goods::kHearBard:
      caller.BardHeard = 0;
      return;
    case Goods::kFairy:
      visit.NodeInfo[platform::kNodeInfoFairy] = kFairyFlag;
      return;
    case Goods::kHorse:
      caller.HasHorse = 1;
      return;
    default:
      return;
  }
}

void RefuseNotForSale(Terminal& term) {
  BlankLine(term);
  BlankLine(term);
  WriteCodedLine(term, kNotForSale);
  WaitMore(term);
}

void BuyCounted(Visit& visit, const SubMenu& menu, const Item& item, int32_t price) {
  Terminal& term = visit.term;
  BlankLine(term);
  BlankLine(term);
  WriteCodedLine(term, menu.Opening);
  const int64_t affordable =
      std::min<int64_t>(visit.CoinBalance / price, RoomLeft(visit.Caller(), item));
  WriteCodedLine(term,
                 "`0\"`2You can afford to buy `#" + std::to_string(affordable) + "`2 of 'em.`0\"");
  WriteCoded(term, "`%How Many? ");
  // Anything that is not a number reads 0, which is refused like any count
  // outside 1..affordable.
  const int32_t n = platform::NumberOf(terminal::ReadLine(term, visit::SafeLine(Prompt::kHowMany)));
  if (n <= 0 || n > affordable) return;
  // What is bought and its price together, before a word to the caller.
  AddPoints(visit.Caller(), item, n);
  visit.CoinBalance -= n * price;  // n <= CoinBalance / price
  visit::LogEvent<visit::Event::kPurchase>(visit, n, LoggedName(item), int64_t{n} * price);
  BlankLine(term);
  WriteCodedLine(term, "`0Sold!");
  WaitMore(term);
}

// Whether another record in the table read at the start carries `name`.
bool TakenInTable(const Visit& visit, std::string_view wanted) {
  for (size_t i = 0; i < visit.PlayerTable.size(); ++i) {
    if (static_cast<int>(i) + 1 == visit.CurrentPlayer) continue;
    if (ShownName(visit.PlayerTable[i].Name) == wanted) return true;
  }
  return false;
}

// Gives the caller `name` for `price` BarCoins unless another record
// carries it; whether it did. With a player file the check and the write
// are one step under its lock, so two nodes cannot both take one name, and
// the name is on disk at once, with its price paid (the caller's record as
// leaving now would save it).
bool TakeName(Visit& visit, const std::string& name, int32_t price) {
  const std::string wanted = ShownName(name);
  // No player file on disk: the names read at the start are all there are.
  if (!platform::FileExists(visit.fs, lord::PlayerFileName(visit.Config.LordPath))) {
    if (TakenInTable(visit, wanted)) return false;
    visit.Caller().Name = name;
    visit.CoinBalance -= price;
    return true;
  }
  lord::PlayerRecord changed = visit::RecordAsLeaving(visit, visit.CoinBalance - price);
  changed.Name = name;
  platform::PreparedRewrite node_info(visit.fs, visit::NodeInfoPath(visit),
                                      visit::NodeInfoAsLeaving(visit));
  // A record gone from the file is refused like a taken name: the end of
  // the visit tells the caller and the sysop.
  if (visit.CallerRecord.Rename(
          visit.fs, visit.Config.LordPath, changed,
          [&wanted](std::string_view other) { return ShownName(other) == wanted; },
          visit.CallerWatch()) != lord::RenameOutcome::kRenamed) {
    return false;
  }
  // What the write saved, first: the ledger counts a visit killed after it.
  visit::LogEvent<visit::Event::kSavedWith>(visit, "a name change", changed.Bank, changed.Gold);
  node_info.Finish();
  visit.Caller().Name = name;
  visit.CoinBalance -= price;
  return true;
}

void BuyOneOff(Visit& visit, const SubMenu& menu, const Item& item, int32_t price) {
  Terminal& term = visit.term;
  BlankLine(term);
  BlankLine(term);
  if (menu.Opening != nullptr) WriteCodedLine(term, menu.Opening);
  if (visit.CoinBalance / price < 1) {
    WriteCodedLine(term, "`2You cannot afford this!");
    WaitMore(term);
    return;
  }
  if (item.What == Goods::kNameChange) {
    BlankLine(term);
    WriteCoded(term, "`2What would you like to change it to? ");
    const std::string name = NewLordName(terminal::ReadLine(term, ""));
    BlankLine(term);
    if (term.Cut()) return;  // declined: an empty name would rename and pay
    if (!TakeName(visit, name, price)) {
      // Two records of one name: the next visit of either could load the other.
      WriteCodedLine(term, kNameTakenLine);
      WaitMore(term);
      return;
    }
    visit::LogEvent<visit::Event::kNameChange>(visit, 1, LoggedName(item), price,
                                               visit.Caller().Name);
    WriteCodedLine(term, "`0Done!");
  } else {
    // What is bought and its price together, before a word to the caller.
    ApplyOneOff(visit, item.What);
    visit.CoinBalance -= price;
    visit::LogEvent<visit::Event::kPurchase>(visit, 1, LoggedName(item), price);
    BlankLine(term);
    const bool sold = item.What == Goods::kFairy || item.What == Goods::kHorse;
    WriteCodedLine(term, sold ? "`0Sold!" : "`0Done!");
  }
  WaitMore(term);
}

void ChangeClass(Visit& visit, const Item& item, int32_t price) {
  Terminal& term = visit.term;
  BlankLine(term);
  BlankLine(term);
  WriteCodedLine(term, "`%The old man at you.");
  if (visit.CoinBalance / price < 1) return;
  PlayerRecord& caller = visit.Caller();
  WriteCodedLine(term, "`2What skill you want?");
  for (const ClassChoice& choice : kClasses) {
    if (choice.SkillClass != caller.SkillClass) WriteCodedLine(term, choice.Line);
  }
  for (;;) {
    const int key = terminal::ReadUpperKey(term, SafeKey(Prompt::kSkillChoice));
    if (key == terminal::kNoAnswer) return;  // declined: the class stays
    for (const ClassChoice& choice : kClasses) {
      if (KeyOf(choice.Line) == key) {
        caller.SkillClass = choice.SkillClass;
        visit.CoinBalance -= price;
        visit::LogEvent<visit::Event::kClassChange>(visit, 1, LoggedName(item), price,
                                                    choice.SkillClass);
        return;
      }
    }
  }
}

void BuyTraded(Visit& visit, const Item& item, int32_t price) {
  Terminal& term = visit.term;
  if (price > visit.CoinBalance) {
    WriteCodedLine(term, "");
    WriteCodedLine(term, "`2You can't afford this!");
    WaitMore(term);
    return;
  }
  PlayerRecord& caller = visit.Caller();
  if (item.What == Goods::kWeapon) {
    TradeWeapon(visit, static_cast<uint8_t>(caller.WeaponNumber & 0xff), item.Number, item.Name);
  } else {
    TradeArmor(visit, static_cast<uint8_t>(caller.ArmorNumber & 0xff), item.Number, item.Name);
  }
}

// A counted or one-off price divides the balance, so it must be positive.
// A trade's price is only compared with the balance and the trade is paid
// in gold: it sells at 0 too, unless the rate it comes from is no divisor.
bool ForSale(const Visit& visit, const Item& item, int32_t price) {
  if (item.How == Kind::kTrade) return visit.ExchangeRate() > 0;
  return price > 0;
}

void BuyItem(Visit& visit, const SubMenu& menu, const Item& item) {
  const int32_t price = PriceOf(visit, item);
  if (!ForSale(visit, item, price)) {
    RefuseNotForSale(visit.term);
    return;
  }
  switch (item.How) {
    case Kind::kCounted:
      return BuyCounted(visit, menu, item, price);
    case Kind::kOneOff:
      return BuyOneOff(visit, menu, item, price);
    case Kind::kClassChange:
      return ChangeClass(visit, item, price);
    case Kind::kTrade:
      return BuyTraded(visit, item, price);
  }
}

void DrawSubMenu(Visit& visit, const SubMenu& menu) {
  Terminal& term = visit.term;
  term.ClearScreen();
  WriteCodedLine(term, menu.Header);
  BlankLine(term);
  for (const Item& item : kItems) {
    if (item.Menu != menu.Key || !IsShown(visit, item.What)) continue;
    WriteCodedLine(term,
                   std::string(item.Line) + std::to_string(PriceOf(visit, item)) + " `#BarCoins");
  }
  BlankLine(term);
  WriteCodedLine(term, menu.ReturnLine);
  BlankLine(term);
  BlankLine(term);
  WriteCoded(term, menu.Prompt);
}

// Runs until the caller returns, straight to the bar.
void RunSubMenu(Visit& visit, const SubMenu& menu) {
  for (;;) {
    DrawSubMenu(visit, menu);
    const int key = terminal::ReadUpperKey(visit.term, SafeKey(Prompt::kMarketMenu));
    if (key == kReturnKey) return;
    if (const Item* item = FindItem(menu.Key, key)) BuyItem(visit, menu, *item);
  }
}

}  // namespace

std::string LoggedName(const Item& item) {
  std::string name;
  for (const terminal::CodedPiece& piece : terminal::DecodeColours(item.Line)) {
    for (char c : piece.text) {
      if (c != '(' && c != ')') name += c;
    }
  }
  name.erase(std::min(name.find(" -"), name.size()));
  // The menu pads a short name out to its column of prices.
  while (!name.empty() && name.back() == ' ') name.pop_back();
  name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
  return name;
}

std::string NewLordName(std::string_view typed) {
  std::string name;
  for (char c : typed) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) continue;
    if (name.size() == kNameWidth) break;
    name += c;
  }
  return name;
}

void BlackMarket(Visit& visit) {
  Terminal& term = visit.term;
  term.ClearScreen();
  terminal::WriteScreen(term, kMainMenu);
  WriteCoded(term, kMainPrompt);
  const SubMenu* chosen = nullptr;
  for (;;) {
    const int key = terminal::ReadUpperKey(term, SafeKey(Prompt::kMarketMenu));
    if (key == kReturnKey) break;
    chosen = FindSubMenu(key);
    if (chosen != nullptr) break;
  }
  term.ClearScreen();
  if (chosen != nullptr) RunSubMenu(visit, *chosen);
}

}  // namespace tusk::market

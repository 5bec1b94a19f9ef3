#include "market/trade.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "terminal/text.h"
#include "visit/money.h"

namespace tusk::market {
namespace {

constexpr size_t kItemNameWidth = 20;

// What LORD values its own weapons and armours at, by item number 1..15;
// the old man pays half. (What he sells is the catalogue, goods.h.)
constexpr std::array<TradeValue, 15> kSaleTable = {{
    {200, 5},
    {1000, 10},
    {3000, 20},
    {10000, 30},
    {30000, 40},
    {100000, 60},
    {150000, 80},
    {200000, 120},
    {400000, 180},
    {1000000, 250},
    {4000000, 350},
    {10000000, 500},
    {40000000, 800},
    {100000000, 1200},
    {400000000, 1800},
}};

// The caller's item fields that one trade works on.
struct ItemFields {
  int16_t& Number;
  std::string& Name;
  int16_t& BonusField;  // Strength for a weapon, Defense for an armour
};

// Past the 32-bit bound neither purse nor bank can take the trade's gold.
constexpr char kNoRoom[] =
    "`%The old man shakes his head.  `0\"`2That won't fit in your purse or bank.`0\"";

// Gold on hand and in the bank after a trade that pays `sale` and costs
// `price`: what does not fit on hand goes to the bank, so no gold is lost.
// False, and nothing set, when the bank cannot take the rest either.
bool SettleGold(int32_t& gold, int32_t& bank, int32_t sale, int32_t price) {
  const int64_t on_hand = int64_t{gold} + sale - price;
  const int32_t new_gold = visit::ClampToInt32(on_hand);
  const int64_t new_bank = int64_t{bank} + (on_hand - new_gold);
  if (new_bank != visit::ClampToInt32(new_bank)) return false;
  gold = new_gold;
  bank = static_cast<int32_t>(new_bank);
  return true;
}

void Trade(visit::Visit& visit, Goods what, ItemFields item, uint8_t current, uint8_t number,
           std::string_view name) {
  terminal::Terminal& term = visit.term;
  lord::PlayerRecord& caller = visit.Caller();

  const TradeValue old_item = SaleValue(current);
  const int32_t sale_price = current > 0 ? old_item.Gold / 2 : 0;
  const TradeValue new_item = PurchaseValue(what, number);
  int32_t gold = caller.Gold;
  int32_t bank = caller.Bank;
  if (!SettleGold(gold, bank, sale_price, new_item.Gold)) {
    terminal::WriteCodedLine(term, "");
    terminal::WriteCodedLine(term, kNoRoom);
    terminal::WaitMore(term);
    return;
  }
  if (current > 0) {
    terminal::WriteCodedLine(term, "");
    terminal::WriteCodedLine(term, "`2Your `0" + terminal::ShownText(item.Name) +
                                       "`2 just sold for `$" + std::to_string(sale_price) +
                                       "`2 gold.");
  }
  const std::string old_name = item.Name;
  int bonus = item.BonusField - old_item.Bonus;
  if (bonus < 0) bonus = 1;

  item.Number = number;
  item.Name = std::string(name.substr(0, kItemNameWidth));
  bonus = std::min<int>(bonus + new_item.Bonus, std::numeric_limits<int16_t>::max());
  item.BonusField = static_cast<int16_t>(bonus);
  caller.Gold = gold;
  caller.Bank = bank;
  if (current > 0) {
    visit::LogEvent<visit::Event::kTrade>(visit, name, new_item.Gold, old_name, sale_price);
  } else {
    visit::LogEvent<visit::Event::kTradeNoneSold>(visit, name, new_item.Gold);
  }

  terminal::WriteCodedLine(term, "");
  terminal::WriteCodedLine(term, "`0" + item.Name + "`2 is now in your possession.");
  terminal::WaitMore(term);
}

}  // namespace

TradeValue SaleValue(uint8_t number) {
  if (number < 1 || number > kSaleTable.size()) return {};
  return kSaleTable[number - 1];
}

TradeValue PurchaseValue(Goods what, uint8_t number) {
  const Item* item = TradeItem(what, number);
  if (item == nullptr) return {};
  return {.Gold = item->Gold, .Bonus = item->Bonus};
}

void TradeWeapon(visit::Visit& visit, uint8_t current, uint8_t number, std::string_view name) {
  lord::PlayerRecord& caller = visit.Caller();
  Trade(visit, Goods::kWeapon, {caller.WeaponNumber, caller.WeaponName, caller.Strength}, current,
        number, name);
}

void TradeArmor(visit::Visit& visit, uint8_t current, uint8_t number, std::string_view name) {
  lord::PlayerRecord& caller = visit.Caller();
  Trade(visit, Goods::kArmor, {caller.ArmorNumber, caller.ArmorName, caller.Defense}, current,
        number, name);
}

}  // namespace tusk::market

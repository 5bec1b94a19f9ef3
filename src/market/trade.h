// The weapon and armour trade of the black market: the old man takes the
// caller's current item in part exchange, in gold, and hands over the new
// one. Gold may go below zero here; the BarCoins were checked before.
#pragma once

#include <cstdint>
#include <string_view>

#include "market/goods.h"
#include "visit/visit.h"

namespace tusk::market {

// What an item number is worth in gold and the bonus it gives.
struct TradeValue {
  int32_t Gold = 0;
  int16_t Bonus = 0;
};

// The old item's value: numbers 1..15, weapons and armours alike; any other
// number is worth nothing and gives no bonus.
TradeValue SaleValue(uint8_t number);

// A weapon or an armour (`what`) of the black market's catalogue, by the
// number it is sold under; a number the catalogue does not sell is nothing.
TradeValue PurchaseValue(Goods what, uint8_t number);

// Sells the caller's weapon `current` (the low byte of WeaponNumber) for half
// its value and takes its bonus off Strength (a negative result becomes 1),
// then hands over weapon `number` named `name` and takes its price off Gold.
// Strength never goes past 32,767. Gold that does not fit on hand goes to
// the bank; when the bank cannot take it either, the old man refuses the
// trade and nothing changes.
void TradeWeapon(visit::Visit& visit, uint8_t current, uint8_t number, std::string_view name);

// The same for the armour, its fields and Defense; Strength is not touched.
void TradeArmor(visit::Visit& visit, uint8_t current, uint8_t number, std::string_view name);

}  // namespace tusk::market

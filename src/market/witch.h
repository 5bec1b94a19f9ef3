// The old witch of the bar: for BarCoins she curses another player of LORD.
// Three spells leave the victim mail with LORD's command lines in it; the
// fourth, Abandonment, leaves a mail without them and raises the victim's
// level, written to the player file at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "visit/visit.h"

namespace tusk::market {

enum class Spell { kCurse, kMindFry, kDwarf, kAbandonment };

// The spell's price in gold at a caller level of `level` (the low byte of
// the caller's Level): the spell's factor times level to the fourth, the
// fixed level-1 price at level 1, 0 at level 0. Computed wide and held at
// the signed 32-bit bound, so no level wraps it round.
int32_t GoldPrice(Spell spell, uint8_t level);

// The gold price in BarCoins at the exchange rate, truncated.
int32_t CoinPrice(Spell spell, uint8_t level, int32_t exchange_rate);

// The lines the spell appends to the victim's mail file, without line ends:
// its news, the rumour that names the caller, and for the first three the
// command lines worked out from the victim's level.
std::vector<std::string> MailBlock(Spell spell, std::string_view caller_name, int16_t victim_level);

// What FindVictim ends on: the last entry looked at and the last key.
struct VictimChoice {
  int entry = 0;       // 1-based entry of PlayerTable
  int last_key = 'A';  // a victim is chosen when this is Y or y
  bool Chosen() const { return last_key == 'Y' || last_key == 'y'; }
};

// Offers the players whose name holds `search` (ignoring letter case), one
// by one, until one is taken with Y or the table ends. An empty search or
// "?" offers every player. A name that equals the search exactly is passed
// over without an offer.
VictimChoice FindVictim(visit::Visit& visit, std::string_view search);

// The witch's menu, until the caller leaves with L.
void OldWitch(visit::Visit& visit);

}  // namespace tusk::market

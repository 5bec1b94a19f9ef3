// The old man's black market: improvements to the caller's LORD character
// for BarCoins, at the prices of the visit. Everything bought changes the
// caller's record in memory (the fairy: line 4 of the node information
// file), which the end of the visit writes back.
#pragma once

#include <string>
#include <string_view>

#include "market/goods.h"
#include "visit/visit.h"

namespace tusk::market {

// The old man's main menu, one of its ten sub-menus until the caller
// returns, and back to the bar.
void BlackMarket(visit::Visit& visit);

// A typed name as it may become the caller's LORD name: LORD's colour codes
// stay, control bytes (below 32, and 127) are dropped, and it is cut to 20
// characters.
std::string NewLordName(std::string_view typed);

// An item's name for the sysop's log: its menu line without colour codes,
// key brackets, the dash before the price and the blanks around it (the
// menu's padding too): "Charm", never "Charm     ".
std::string LoggedName(const Item& item);

}  // namespace tusk::market

// The visit itself: the walk to the bar with the exchange at the door, the
// bar menu, and the exchange on the way out.
#pragma once

#include "visit/visit.h"

namespace tusk::bar {

// Spends a forest fight for the walk, moves the bank gold onto the hand
// and sells BarCoins. Ends the run when the caller is too tired.
void WalkToBar(visit::Visit& visit);

// The bar's menu, until the caller leaves and the BarCoins are changed back.
void BarMenu(visit::Visit& visit);

// Changes every BarCoin back into gold at the exchange rate.
void ExitExchange(visit::Visit& visit);

}  // namespace tusk::bar

// The visit itself: the walk to the bar with the exchange at the door, the
// bar menu, and the exchange on the way out.
#pragma once

#include <cstdint>

#include "visit/visit.h"

namespace tusk::bar {

// Spends a forest fight for the walk, from which on the visit is under way
// (Visit::Underway), moves the bank gold onto the hand (as much as a 32-bit
// Gold holds; the rest stays in Bank) and sells BarCoins. Ends the run when
// the caller is too tired (no forest fight, or fewer).
void WalkToBar(visit::Visit& visit);

// The bar's menu, until the caller leaves and the BarCoins are changed back.
void BarMenu(visit::Visit& visit);

// The exchange table on the way out: visit::ChangeCoinsBack, and what the
// caller got, shown.
void ExitExchange(visit::Visit& visit);

}  // namespace tusk::bar

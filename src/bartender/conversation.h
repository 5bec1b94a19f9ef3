// A seat at Tuskgrave's table: the caller buys him drinks and asks him
// things; he answers the keywords he spots, gives two long talks while he
// drinks, and tells stories.
#pragma once

#include <cstdint>

#include "visit/visit.h"

namespace tusk::bartender {

// The whole conversation, from the approach until the caller leaves the
// table. Each drink is paid from the visit's CoinBalance as it is bought,
// so a visit cut short at the table has paid for what was drunk; what was
// spent is logged however the talk ends. Swearing costs the caller's
// record hit points.
void TalkToBartender(visit::Visit& visit);

}  // namespace tusk::bartender

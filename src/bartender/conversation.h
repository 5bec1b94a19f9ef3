// A seat at Tuskgrave's table: the caller buys him drinks and asks him
// things; he answers the keywords he spots, gives two long talks while he
// drinks, and tells stories.
#pragma once

#include <cstdint>

#include "visit/visit.h"

namespace tusk::bartender {

// The whole conversation, from the approach until the caller leaves the
// table. Drinks are paid from `balance`; the balance after the last drink
// bought comes back, whichever way the conversation ends. Swearing costs
// the caller's record hit points.
int32_t TalkToBartender(visit::Visit& visit, int32_t balance);

}  // namespace tusk::bartender

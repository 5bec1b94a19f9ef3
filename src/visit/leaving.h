// What leaving the bar at this moment would write. A visit that is cut
// short (a hang-up, the time limit, a request to stop) is saved this way,
// and so is the caller's record beside every write the visit makes at once
// (a spell, the name change): what was paid for and what it bought reach
// the disk together, whatever ends the run afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "lord/player_record.h"
#include "visit/visit.h"

namespace tusk::visit {

// The exit exchange's arithmetic: `gold` onto the caller's hand, what does
// not fit there into the bank. Returns what the record really took.
int64_t AddGoldOnHand(lord::PlayerRecord& caller, int64_t gold);

// The end of the visit's arithmetic: all gold into the bank, as far as it
// fits; the rest stays on hand.
void BankAllGold(lord::PlayerRecord& caller);

// The caller's record as leaving now would save it, with `coins` BarCoins
// in hand changed back at the visit's rate.
lord::PlayerRecord RecordAsLeaving(const Visit& visit, int32_t coins);

std::string NodeInfoPath(const Visit& visit);

// The node information file as leaving now writes it: the lines on disk
// now (lines past its end keep what start-up read), line 4 as the visit
// holds it (a fairy bought), line 5 the minutes left.
std::string NodeInfoAsLeaving(const Visit& visit);

}  // namespace tusk::visit

// Leaving the bar: the coins changed back, the arithmetic, and the save at
// the visit's end. A visit that is cut short (a hang-up, the time limit, a
// request to stop) is saved this way, and so is the caller's record beside
// every write the visit makes at once (a spell, the name change): what was
// paid for and what it bought reach the disk together, whatever ends the
// run afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "lord/player_record.h"
#include "platform/errors.h"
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

// Changes every BarCoin back into gold at the exchange rate: into Gold, and
// what does not fit there into Bank. Logs it, shows nothing; returns the
// gold the record took. A visit cut short is changed back with it too.
int64_t ChangeCoinsBack(Visit& visit);

// The end of a visit left by the exit: banks the caller's gold (what does
// not fit in Bank stays in Gold), makes the new node information file ready
// on disk (the minutes left, line 4; nothing is saved when that fails),
// writes what the visit changed in the caller's record, deletes the dorinfo
// file and puts the new node information file in place. When the caller's
// record is no longer in the player file, writes nothing, tells the caller
// and the local screen, and ends the run with RunEnd{0}. The save's lock
// wait comes after the visit's last key: a caller who hangs up meanwhile
// does not stop it; a request to stop (SIGTERM) ends it unsaved after
// terminal::kStopGrace, with IoError 5 on the player file.
void EndOfVisit(Visit& visit);

// The end of a visit under way that `end` broke off where no safe answer
// could take it on (a lock wait the caller left): saved as leaving at that
// moment would save it, every BarCoin changed back, and logged as "visit
// ends, saved after a hang-up: ...". Nothing is said to the caller.
void SaveCutVisit(Visit& visit, const platform::RunEnd& end);

}  // namespace tusk::visit

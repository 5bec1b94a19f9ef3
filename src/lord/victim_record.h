// A spell of the witch on another player (or the caller): the victim's mail
// and, for Abandonment, a raise of the victim's level, in one hold of the
// player file's lock. The victim is found again in the file as it is now
// (the victim plays on another node, LORD's maintenance packs the file),
// by the name the record carried when the visit read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "platform/file_system.h"

namespace tusk::lord {

inline constexpr int16_t kAbandonmentLevels = 2;
inline constexpr int16_t kHighestLevel = 12;

// The level after an Abandonment: two more, and above 12 it is 12.
int16_t AbandonedLevel(int16_t level);

// What a spell on a victim asks for.
struct VictimSpell {
  std::string name_as_read;       // the victim's Name when the visit read it
  int entry_hint = 0;             // the victim's 1-based entry when it was read
  bool raise_level = false;       // Abandonment
  std::vector<std::string> mail;  // the block for the victim's mail file
  // Every record's Name as the visit read it (FindShownAgain): a record
  // that took the victim's name meanwhile is not the victim.
  std::vector<std::string> names_as_read;
  // The caster's record with the spell paid for, written in the same hold
  // so that the payment and the spell land together; none: no payment.
  std::optional<RecordChange> payer;
};

// Where the spell landed.
struct VictimHit {
  int entry = 0;        // the victim's position in the file now
  int16_t level = 0;    // the victim's Level on disk after the spell
  int payer_entry = 0;  // the payer's position in the file now; 0: no payer
};

// Under one hold of the lock of lord_path + "player.dat" (taken watching
// the caller; nothing is done when `watch` throws while waiting): finds
// the victim again (LockedPlayerFile::FindShownAgain) and the payer
// (FindAgain); writes the payer's change; for Abandonment writes the
// victim's record as it is on disk with Level := AbandonedLevel(Level),
// every other byte unchanged (on a caster who is the victim, one write of
// both); appends the mail to the mail file of the victim's position now;
// releases, and then flushes. When a later step fails, the records written
// are put back before its IoError goes on: payment, level and mail land
// together or not at all. A lock taken over by another node before the
// mail starts the step again (see WithLockedPlayerFile).
// Returns nullopt, having written nothing, when the victim or the payer is
// no longer in the file. Throws IoError when the player file cannot be opened (its open
// error; also for a curse, so a spell never lands on a file it cannot
// check), read (100) or written (101), or the mail fails.
std::optional<VictimHit> CastOnVictim(platform::FileSystem& fs, std::string_view lord_path,
                                      const VictimSpell& spell, const LockWatch& watch);

}  // namespace tusk::lord

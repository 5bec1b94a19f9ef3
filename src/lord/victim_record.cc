#include "lord/victim_record.h"

#include <algorithm>

#include "lord/locked_player_file.h"
#include "lord/mail.h"
#include "platform/errors.h"

namespace tusk::lord {

int16_t AbandonedLevel(int16_t level) {
  return static_cast<int16_t>(std::min<int>(level + kAbandonmentLevels, kHighestLevel));
}

namespace {

// Puts the record back after its mail failed; a lock lost meanwhile leaves
// it to the node that holds the lock now, and the mail's error is what the
// caller is told either way.
void PutBack(LockedPlayerFile& file, int entry, const PlayerRecord& old_record,
             const PlayerRecord& written) {
  try {
    file.WriteRecord(entry, old_record, EncodePlayerRecord(written));
    file.Flush();
  } catch (const platform::IoError&) {
  }
}

}  // namespace

std::optional<VictimHit> CastOnVictim(std::string_view lord_path, const VictimSpell& spell,
                                      const LockWatch& watch) {
  std::optional<VictimHit> hit;
  const PlayerFileAccess access =
      spell.raise_level ? PlayerFileAccess::kReadWrite : PlayerFileAccess::kRead;
  WithLockedPlayerFile(lord_path, watch, access, [&](LockedPlayerFile& file) {
    hit.reset();
    const std::optional<FoundRecord> found = file.FindAgain(spell.name_as_read, spell.entry_hint);
    if (!found) return false;
    PlayerRecord victim = found->record;
    if (spell.raise_level) {
      victim.Level = AbandonedLevel(victim.Level);
      file.WriteRecord(found->entry, victim, found->record.Raw);
    }
    try {
      AppendMail(file, found->entry, spell.mail);
    } catch (const platform::IoError&) {
      if (spell.raise_level) PutBack(file, found->entry, found->record, victim);
      throw;
    }
    hit = VictimHit{found->entry, victim.Level};
    // Once the mail is out the step is never done twice: a second raise
    // and a second mail would be a second spell.
    return false;
  });
  return hit;
}

}  // namespace tusk::lord

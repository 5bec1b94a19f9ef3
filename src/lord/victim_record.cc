#include "lord/victim_record.h"

#include <algorithm>
#include <vector>

#include "lord/locked_player_file.h"
#include "lord/mail.h"
#include "platform/errors.h"

namespace tusk::lord {

int16_t AbandonedLevel(int16_t level) {
  return static_cast<int16_t>(std::min<int>(level + kAbandonmentLevels, kHighestLevel));
}

namespace {

// A record written in this hold, and what it held before.
struct Written {
  int entry = 0;
  PlayerRecord before;
  PlayerRecord after;
};

// Puts the records back after a later step failed; a lock lost meanwhile
// leaves them to the node that holds the lock now, and the first error is
// what the caller is told either way.
void PutBack(LockedPlayerFile& file, const std::vector<Written>& written) {
  try {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      file.WriteRecord(it->entry, it->before, EncodePlayerRecord(it->after));
    }
    file.Flush();
  } catch (const platform::IoError&) {
  }
}

}  // namespace

std::optional<VictimHit> CastOnVictim(platform::FileSystem& fs, std::string_view lord_path,
                                      const VictimSpell& spell, const LockWatch& watch) {
  std::optional<VictimHit> hit;
  const PlayerFileAccess access =
      spell.raise_level || spell.payer ? PlayerFileAccess::kReadWrite : PlayerFileAccess::kRead;
  WithLockedPlayerFile(fs, lord_path, watch, access, [&](LockedPlayerFile& file) {
    hit.reset();
    const std::optional<FoundRecord> found =
        file.FindShownAgain(spell.name_as_read, spell.entry_hint, spell.names_as_read);
    if (!found) return StepResult::kNothingWritten;
    std::optional<FoundRecord> payer;
    if (spell.payer) {
      payer = file.FindAgain(spell.payer->as_loaded.Name, spell.payer->entry_hint);
      if (!payer) return StepResult::kNothingWritten;
    }
    std::vector<Written> written;
    auto write = [&](int entry, const PlayerRecord& before, const PlayerRecord& after) {
      file.WriteRecord(entry, after, before.Raw);
      written.push_back({entry, before, after});
    };
    PlayerRecord victim = found->record;
    try {
      if (payer) {
        PlayerRecord paid =
            MergeRecordChanges(payer->record, spell.payer->as_loaded, spell.payer->changed);
        if (payer->entry == found->entry) {
          if (spell.raise_level) paid.Level = AbandonedLevel(paid.Level);
          victim = paid;
        }
        write(payer->entry, payer->record, paid);
      }
      if (spell.raise_level && (!payer || payer->entry != found->entry)) {
        victim.Level = AbandonedLevel(victim.Level);
        write(found->entry, found->record, victim);
      }
    } catch (const platform::IoError&) {
      PutBack(file, written);
      throw;
    }
    try {
      AppendMail(file, found->entry, spell.mail);
    } catch (const platform::IoError&) {
      PutBack(file, written);
      throw;
    }
    hit = VictimHit{found->entry, victim.Level, payer ? payer->entry : 0};
    // Once the mail is out the step is never done twice: a second raise
    // and a second mail would be a second spell.
    return StepResult::kWrittenOnce;
  });
  return hit;
}

}  // namespace tusk::lord

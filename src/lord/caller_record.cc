/*
 * Writes the caller's record in three ways, each passing the twin as the old state and moving it
 * only after the write has succeeded. A write that fails or throws leaves the twin alone, so its
 * changes still count as unwritten.
 */
#include "lord/caller_record.h"

#include <utility>

#include "lord/player_file.h"

namespace tusk::lord {

bool CallerRecord::Save(platform::FileSystem& fs, std::string_view lord_path,
                        const LockWatch& watch) {
  if (!SavePlayerRecord(fs, lord_path, on_disk_, Now(), entry_, watch)) return false;
  on_disk_ = Now();
  return true;
}

RenameOutcome CallerRecord::Rename(platform::FileSystem& fs, std::string_view lord_path,
                                   const PlayerRecord& changed,
                                   std::function<bool(std::string_view other_name)> clashes,
                                   const LockWatch& watch) {
  const RenameRequest request{.caller = {on_disk_, changed, entry_}, .clashes = std::move(clashes)};
  const RenameOutcome outcome = RenameRecord(fs, lord_path, request, watch);
  // Written: a later write finds the record by its new name and merges its
  // own changes over this.
  if (outcome == RenameOutcome::kRenamed) on_disk_ = changed;
  return outcome;
}

std::optional<VictimHit> CallerRecord::Cast(platform::FileSystem& fs, std::string_view lord_path,
                                            VictimSpell spell, const PlayerRecord& paid,
                                            const LockWatch& watch) {
  // Holds only for a level-raising spell aimed at the caller's own entry.
  const bool on_self = spell.raise_level && spell.entry_hint == entry_;
  spell.payer = RecordChange{on_disk_, paid, entry_};
  const std::optional<VictimHit> hit = CastOnVictim(fs, lord_path, spell, watch);
  if (!hit) return hit;
  on_disk_ = paid;
  // The spell raised the level on disk beyond the one in `paid`; a twin with the old level would
  // make a later save see a difference already written.
  if (on_self) on_disk_.Level = hit->level;
  return hit;
}

}  // namespace tusk::lord

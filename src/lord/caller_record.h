// The caller's record for one visit, with its twin: the record as the
// visit changes it and the record as it stands on disk by the visit's own
// writes. Every write of the caller's record goes through here, and each
// one that lands moves the twin, so the next write merges only what
// changed since (MergeRecordChanges) and no room keeps the twin by hand.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "lord/rename_record.h"
#include "lord/victim_record.h"
#include "platform/file_system.h"

namespace tusk::lord {

class CallerRecord {
 public:
  // The caller is `entry` (1-based) of `table`: both the visit's, read at
  // its start, and followed as they change.
  CallerRecord(std::vector<PlayerRecord>& table, const int& entry) : table_(table), entry_(entry) {}
  CallerRecord(const CallerRecord&) = delete;
  CallerRecord& operator=(const CallerRecord&) = delete;

  // The record as the visit changes it.
  PlayerRecord& Now() const { return table_[static_cast<size_t>(entry_ - 1)]; }
  // The record as it stands on disk: as read, or as last written at once.
  const PlayerRecord& OnDisk() const { return on_disk_; }

  // The table was just read: the caller's record stands on disk as it is.
  void Loaded() { on_disk_ = Now(); }

  // The end of the visit: SavePlayerRecord of what changed since the twin.
  // False, having written nothing, when no record carries its name any more.
  bool Save(platform::FileSystem& fs, std::string_view lord_path, const LockWatch& watch);

  // The name change, paid: RenameRecord of `changed` (the new Name and the
  // rest of what leaving now would write) over the twin, which it becomes
  // once renamed. The record the visit changes is the room's to update.
  RenameOutcome Rename(platform::FileSystem& fs, std::string_view lord_path,
                       const PlayerRecord& changed,
                       std::function<bool(std::string_view other_name)> clashes,
                       const LockWatch& watch);

  // A spell paid with `paid` (what leaving now would write), cast in the
  // same hold: CastOnVictim with the caller as its payer. Once it lands
  // `paid` is the twin, with the victim's new Level when the caller is the
  // victim.
  std::optional<VictimHit> Cast(platform::FileSystem& fs, std::string_view lord_path,
                                VictimSpell spell, const PlayerRecord& paid,
                                const LockWatch& watch);

 private:
  std::vector<PlayerRecord>& table_;
  const int& entry_;
  PlayerRecord on_disk_;
};

}  // namespace tusk::lord

// The one write of another player's record during a visit: the witch's
// Abandonment raises the victim's level at once. The record on disk may
// have changed since the visit read it (the victim plays on another node),
// so the write starts from the record as it is on disk now and changes
// nothing but its level.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "lord/player_record.h"

namespace tusk::lord {

inline constexpr int16_t kAbandonmentLevels = 2;
inline constexpr int16_t kHighestLevel = 12;

// The level after an Abandonment: two more, and above 12 it is 12.
int16_t AbandonedLevel(int16_t level);

// Under the lock of lord_path + "player.dat": reads the record at `entry`
// (1-based) of the file afresh; when it no longer carries the Name of
// table entry `entry`, takes the last record of the file that does. Sets
// that record's Level to AbandonedLevel of its value on disk, writes its
// 236 bytes back in place (every other byte as it was on disk) and flushes.
// The table entry's Level takes the new value, so a later save of it keeps
// the raise; nothing else of the table changes.
// Returns the new level, or nullopt when no record of the file carries the
// name any more; then the file is not written and the table entry's Level
// is raised from its own value. Throws IoError when the file cannot be
// opened (its open error), read (100) or written (101), and std::out_of_range
// when `entry` is not an entry of the table.
// `watch` runs at every step of a wait for the lock, so a caller who hangs
// up meanwhile ends the run there.
std::optional<int16_t> RaiseVictimLevel(std::string_view lord_path,
                                        std::vector<PlayerRecord>& table, int entry,
                                        const LockWatch& watch = {});

}  // namespace tusk::lord

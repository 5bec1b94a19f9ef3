// The name change of the black market, as one step under the player
// file's lock: two nodes renaming to one name at once must not both land,
// so the check and the write cannot be apart.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "platform/file_system.h"

namespace tusk::lord {

enum class RenameOutcome {
  kRenamed,     // the new Name is in the caller's record on disk
  kNameTaken,   // another record carries the name; nothing written
  kRecordGone,  // no record carries name_as_read any more; nothing written
};

struct RenameRequest {
  // The caller's record: as_loaded.Name finds it again; changed carries the
  // new Name and the rest of what leaving now would write (the price paid),
  // so that the name and its payment land together.
  RecordChange caller;
  // Whether another record's Name stands for the same name as new_name
  // (readers see past letter case and colour codes).
  std::function<bool(std::string_view other_name)> clashes;
};

// Under one hold of the lock of lord_path + "player.dat" (taken watching
// the caller; nothing is done when `watch` throws while waiting): finds the
// caller's record again (LockedPlayerFile::FindAgain), checks every other
// record with `clashes` against caller.changed.Name, and when none clashes
// writes MergeRecordChanges(the record on disk, caller.as_loaded,
// caller.changed); releases, and then flushes it. Throws IoError when the file cannot be opened,
// read (100) or written (101).
RenameOutcome RenameRecord(platform::FileSystem& fs, std::string_view lord_path,
                           const RenameRequest& request, const LockWatch& watch);

}  // namespace tusk::lord

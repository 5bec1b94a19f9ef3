// The name change of the black market, as one step under the player
// file's lock: two nodes renaming to one name at once must not both land,
// so the check and the write cannot be apart.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lord/lock_file.h"

namespace tusk::lord {

enum class RenameOutcome {
  kRenamed,     // the new Name is in the caller's record on disk
  kNameTaken,   // another record carries the name; nothing written
  kRecordGone,  // no record carries name_as_read any more; nothing written
};

struct RenameRequest {
  std::string name_as_read;  // the caller's Name as it is on disk now
  int entry_hint = 0;        // the caller's 1-based entry when it was read
  std::string new_name;
  // Whether another record's Name stands for the same name as new_name
  // (readers see past letter case and colour codes).
  std::function<bool(std::string_view other_name)> clashes;
};

// Under one hold of the lock of lord_path + "player.dat" (taken watching
// the caller; nothing is done when `watch` throws while waiting): finds the
// caller's record again (LockedPlayerFile::FindAgain), checks every other
// record with `clashes`, and when none clashes writes the record as it is
// on disk with Name := new_name, every other byte unchanged; releases, and
// then flushes it. Throws IoError when the file cannot be opened, read
// (100) or written (101).
RenameOutcome RenameRecord(std::string_view lord_path, const RenameRequest& request,
                           const LockWatch& watch = {});

}  // namespace tusk::lord
